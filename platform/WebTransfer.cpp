/*
 * Runs web and FTP transfers through the libcurl functions that CurlLibrary provides. FetchWeb
 * streams a body to a sink and SendWebRequest collects it in a string; both install Receive on an
 * easy handle, describe the request as an Exchange and hand it to Perform. Perform sends one hop
 * at a time on that handle, asks JudgeRedirect about a redirect it is to follow, and rewrites the
 * Exchange for the next hop. The settings sit in one slot behind a mutex and are copied when
 * Perform starts, so a change affects later transfers only.
 */
#include "platform/WebTransfer.h"

#include "platform/CurlLibrary.h"
#include "platform/WebRedirects.h"

#include <algorithm>
#include <string_view>

#include <memory>
#include <mutex>

namespace Vornek::Platform
{
    namespace
    {
        struct SettingsSlot
        {
            std::mutex mutex;
            WebSettings settings;
        };

        // The local static is built on first use, and the language makes that construction safe
        // against concurrent first calls.
        SettingsSlot& Slot()
        {
            static SettingsSlot slot;
            return slot;
        }

        // The request as it stands on one hop of a chain of redirects.
        struct Exchange
        {
            WebRequest request;
            const char* protocols = "http,https";
            // A reply below 200 or from 400 up ends the transfer as a failure.
            bool failOnError = false;
        };

        // A refused redirect leaves code at CURLE_OK, so callers must test refusal as well as
        // code.
        struct Outcome
        {
            CURLcode code = CURLE_OK;
            long status = 0;
            // Why a redirect was not followed; empty when none was refused.
            std::string refusal;
        };

        // Other codes in the 300s, such as 304, count as final replies.
        bool IsRedirect(long status)
        {
            return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        }

        bool StartsWithIgnoringCase(const std::string& text, std::string_view prefix)
        {
            // The size test must come first: std::equal reads as many characters of text as the
            // prefix has.
            return text.size() >= prefix.size() &&
                   std::equal(prefix.begin(), prefix.end(), text.begin(),
                              [](char a, char b) { return (a | 0x20) == (b | 0x20); });
        }

        // Header lines that speak for the user, which a redirect to another origin must not take along.
        bool CarriesCredentials(const std::string& line)
        {
            return StartsWithIgnoringCase(line, "authorization:") || StartsWithIgnoringCase(line, "cookie:");
        }

        // What the body callbacks need: where the bytes go, and whether the reply under way is a redirect that
        // will be followed (its body is nobody's).
        struct Transfer
        {
            const CurlLibrary* curl = nullptr;
            CURL* handle = nullptr;
            // Points at Perform's own copy of the exchange, so it is valid only while Perform
            // runs.
            const Exchange* exchange = nullptr;
            const TransferSink* sink = nullptr;
            // When set, the body is appended here; when null, Receive needs a sink.
            std::string* buffer = nullptr;
            const TransferProgress* progress = nullptr;

            bool SkipsBody() const
            {
                // The headers precede the body, so curl already knows the status when Receive asks
                // for it.
                long status = 0;
                curl->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
                return exchange->request.followRedirects && IsRedirect(status);
            }
        };

        size_t Receive(char* data, size_t size, size_t count, void* context)
        {
            const auto* transfer = static_cast<Transfer*>(context);
            const size_t bytes = size * count;
            // Claiming the bytes as handled lets curl finish the redirect reply; a smaller count
            // would fail the transfer.
            if (transfer->SkipsBody())
                return bytes;
            if (transfer->buffer)
            {
                transfer->buffer->append(data, bytes);
                return bytes;
            }
            // Returning 0 for a piece that had bytes makes curl stop with a write error, which is
            // how a sink's false ends the transfer.
            return (*transfer->sink)(data, bytes) ? bytes : 0;
        }

        // curl passes the total before the received count, while the progress function takes
        // received first. A result other than 0 makes curl abort.
        int Report(void* context, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
        {
            const auto* transfer = static_cast<Transfer*>(context);
            const auto cast = [](curl_off_t value) { return value > 0 ? static_cast<uint64_t>(value) : 0; };
            return (*transfer->progress)(cast(received), cast(total)) ? 0 : 1;
        }

        using Handle = std::unique_ptr<CURL, void (*)(CURL*)>;
        using HeaderList = std::unique_ptr<curl_slist, void (*)(curl_slist*)>;

        // Certificates, proxy and time limits every transfer shares. Redirects are not left to the library: each
        // hop is judged before it is taken (see Perform).
        void ApplySettings(const CurlLibrary& curl, CURL* handle, const Exchange& exchange, const WebSettings& current)
        {
            // Perform calls this before each hop, since the handle is reused and the address and
            // method may have changed.
            curl.easy_setopt(handle, CURLOPT_URL, exchange.request.url.c_str());
            curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, exchange.protocols);
            curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
            curl.easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
            // The value 2 makes curl match the certificate's name against the host; VERIFYPEER
            // alone checks only the chain of trust.
            curl.easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
            if (!current.certificateAuthorities.empty())
                curl.easy_setopt(handle, CURLOPT_CAINFO, current.certificateAuthorities.c_str());
            // An empty string tells curl to use no proxy, whereas an unset option would let
            // variables such as http_proxy apply.
            curl.easy_setopt(handle, CURLOPT_PROXY, current.proxy.c_str());
            curl.easy_setopt(handle, CURLOPT_NOPROXY, current.noProxy.c_str());
            // Signals belong to the whole process, so curl must not use them for timeouts when
            // transfers run on several threads.
            curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
            curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, current.connectSeconds);
            // Together with the next option: an average below 1 byte per second for stallSeconds
            // fails the transfer.
            curl.easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl.easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, current.stallSeconds);
            curl.easy_setopt(handle, CURLOPT_FAILONERROR, exchange.failOnError ? 1L : 0L);
            if (exchange.request.timeoutSeconds > 0)
                curl.easy_setopt(handle, CURLOPT_TIMEOUT, exchange.request.timeoutSeconds);
            // The GET branch is needed even though GET is curl's default, because the previous hop
            // may have left the handle set to POST.
            if (exchange.request.post)
            {
                // The explicit size lets a body contain zero bytes. curl does not copy POSTFIELDS,
                // so the string must stay unchanged until the hop has ended.
                curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange.request.postFields.size()));
                curl.easy_setopt(handle, CURLOPT_POSTFIELDS, exchange.request.postFields.c_str());
            }
            else
                curl.easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        }

        HeaderList MakeHeaders(const CurlLibrary& curl, const std::vector<std::string>& lines)
        {
            HeaderList headers(nullptr, curl.slist_free_all);
            for (const std::string& line : lines)
            {
                if (curl_slist* extended = curl.slist_append(headers.get(), line.c_str()))
                {
                    // slist_append returns the head of the list, which is the old pointer once the
                    // list has an entry. Without the release, reset would free the list that was
                    // just extended.
                    headers.release();
                    headers.reset(extended);
                }
            }
            return headers;
        }

        // Turns the exchange into the request a followed redirect asks for: 303, and 301 or 302 after a POST, go
        // on as a GET without the body (as browsers do); 307 and 308 repeat the request. Credentials stay behind
        // when the redirect leaves the origin.
        void FollowRedirect(Exchange& exchange, long status, const std::string& location, RedirectVerdict verdict)
        {
            const bool keepsMethod = status == 307 || status == 308;
            if (!keepsMethod && (status == 303 || exchange.request.post))
            {
                exchange.request.post = false;
                exchange.request.postFields.clear();
            }
            // The lines are erased from the exchange itself, so they stay gone for the rest of the
            // chain, even if it returns to the first origin.
            if (verdict == RedirectVerdict::FollowWithoutCredentials)
                std::erase_if(exchange.request.headers, CarriesCredentials);
            exchange.request.url = location;
        }

        // Sends the exchange, following redirects up to the settings' limit when it asks to, each one only when
        // JudgeRedirect allows it.
        Outcome Perform(const CurlLibrary& curl, CURL* handle, Exchange exchange, Transfer& transfer)
        {
            // One copy serves all hops, and the settings lock is not held during network traffic.
            const WebSettings current = GetWebSettings();
            transfer.curl = &curl;
            transfer.handle = handle;
            transfer.exchange = &exchange;
            for (long hop = 0;; ++hop)
            {
                ApplySettings(curl, handle, exchange, current);
                // curl keeps only the pointer to this list, so it must outlive easy_perform; the
                // option is cleared afterwards, before the list is freed at the end of the
                // iteration.
                const HeaderList headers = MakeHeaders(curl, exchange.request.headers);
                curl.easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
                Outcome outcome;
                outcome.code = curl.easy_perform(handle);
                curl.easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
                if (outcome.code != CURLE_OK)
                    return outcome;
                curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &outcome.status);
                char* location = nullptr;
                // curl gives the absolute address it would have gone to, with a relative Location
                // already resolved, or null when there is none.
                curl.easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
                if (!exchange.request.followRedirects || !IsRedirect(outcome.status) || !location)
                    return outcome;
                // hop counts the redirects already followed: with a limit of 10, hops 0 to 9 may
                // each lead on, and a redirect on hop 10 fails, after 11 requests.
                if (hop >= current.maxRedirects)
                {
                    outcome.code = CURLE_TOO_MANY_REDIRECTS;
                    return outcome;
                }
                // The string behind location belongs to the handle and may not survive the next
                // transfer, so it is copied.
                const std::string next = location;
                const bool resendsBody = exchange.request.post && (outcome.status == 307 || outcome.status == 308);
                const RedirectJudgement judgement = JudgeRedirect(exchange.request.url, next, resendsBody);
                if (judgement.verdict == RedirectVerdict::Refuse)
                {
                    outcome.refusal = judgement.reason;
                    return outcome;
                }
                FollowRedirect(exchange, outcome.status, next, judgement.verdict);
            }
        }

        bool IsHttp(const std::string& url)
        {
            return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
        }
    }

    WebSettings GetWebSettings()
    {
        std::lock_guard lock(Slot().mutex);
        // The returned copy is made before the lock is released.
        return Slot().settings;
    }

    void SetWebSettings(const WebSettings& replacement)
    {
        std::lock_guard lock(Slot().mutex);
        Slot().settings = replacement;
    }

    bool FetchWeb(const std::string& url, const TransferSink& sink, const TransferProgress& progress)
    {
        const CurlLibrary* const library = CurlLibrary::Get();
        if (!library)
            return false;
        const CurlLibrary& curl = *library;
        const Handle owned(curl.easy_init(), curl.easy_cleanup);
        if (!owned)
            return false;
        CURL* handle = owned.get();
        Transfer transfer;
        transfer.sink = &sink;
        transfer.progress = &progress;
        curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, Receive);
        curl.easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        // curl calls the progress function only once NOPROGRESS is 0, so an empty one is never
        // reached.
        if (progress)
        {
            curl.easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, Report);
            curl.easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
            curl.easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        }
        Exchange exchange;
        exchange.request.url = url;
        exchange.request.followRedirects = true;
        // FTP can only be the starting address, since JudgeRedirect refuses it as a target.
        exchange.protocols = "http,https,ftp";
        exchange.failOnError = true;
        const Outcome outcome = Perform(curl, handle, std::move(exchange), transfer);
        if (outcome.code != CURLE_OK || !outcome.refusal.empty())
            return false;
        // An FTP transfer reports FTP reply codes, so the 2xx test below does not apply and curl's
        // own result decides.
        if (!IsHttp(url))
            return true;
        // curl already fails from 400 up; this also rejects replies such as a 304 or a redirect
        // without a Location.
        return outcome.status >= 200 && outcome.status < 300;
    }

    WebResponse SendWebRequest(const WebRequest& request)
    {
        WebResponse response;
        const CurlLibrary* const library = CurlLibrary::Get();
        if (!library)
        {
            response.failure = "the transfer library cannot be initialised";
            return response;
        }
        const CurlLibrary& curl = *library;
        const Handle owned(curl.easy_init(), curl.easy_cleanup);
        if (!owned)
        {
            response.failure = "no transfer handle";
            return response;
        }
        CURL* handle = owned.get();
        Transfer transfer;
        transfer.buffer = &response.body;
        curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, Receive);
        curl.easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        Exchange exchange;
        // failOnError stays false, so a 404 comes back as a transferred reply with its body.
        exchange.request = request;
        const Outcome outcome = Perform(curl, handle, std::move(exchange), transfer);
        if (outcome.code != CURLE_OK || !outcome.refusal.empty())
        {
            // After a refusal the code is still CURLE_OK, whose text would describe no error, so
            // the refusal's own text is used.
            response.failure = outcome.refusal.empty() ? curl.easy_strerror(outcome.code) : outcome.refusal;
            // Receive wrote straight into the response, so a failed transfer may have left part of
            // a body there.
            response.body.clear();
            return response;
        }
        response.transferred = true;
        response.status = outcome.status;
        return response;
    }

    std::string EscapeUrlText(const std::string& text)
    {
        static const char digits[] = "0123456789ABCDEF";
        std::string escaped;
        escaped.reserve(text.size());
        // Taking the bytes as unsigned keeps the table index below from going negative for bytes
        // from 0x80 up.
        for (const unsigned char byte : text)
        {
            // Bit 0x20 folds upper case onto lower. The neighbours stay outside the range: '@'
            // becomes 0x60, just below 'a', and '[' becomes 0x7B, just above 'z'.
            const bool letter = (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z';
            const bool digit = byte >= '0' && byte <= '9';
            if (letter || digit || byte == '-' || byte == '.' || byte == '_' || byte == '~')
            {
                escaped += static_cast<char>(byte);
                continue;
            }
            // The high four bits come first: a space, 0x20, becomes "%20", and the two UTF-8 bytes
            // C3 A9 become "%C3%A9".
            escaped += '%';
            escaped += digits[byte >> 4];
            escaped += digits[byte & 15];
        }
        return escaped;
    }

    bool InitialiseWebTransfers()
    {
        return CurlLibrary::Get() != nullptr;
    }
}
