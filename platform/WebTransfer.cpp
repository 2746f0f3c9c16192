#include "platform/WebTransfer.h"

#include "platform/CurlLibrary.h"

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

        SettingsSlot& Slot()
        {
            static SettingsSlot slot;
            return slot;
        }

        struct Transfer
        {
            const TransferSink* sink;
            const TransferProgress* progress;
        };

        size_t Receive(char* data, size_t size, size_t count, void* context)
        {
            const auto* transfer = static_cast<Transfer*>(context);
            const size_t bytes = size * count;
            return (*transfer->sink)(data, bytes) ? bytes : 0;
        }

        int Report(void* context, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
        {
            const auto* transfer = static_cast<Transfer*>(context);
            const auto cast = [](curl_off_t value) { return value > 0 ? static_cast<uint64_t>(value) : 0; };
            return (*transfer->progress)(cast(received), cast(total)) ? 0 : 1;
        }

        using Handle = std::unique_ptr<CURL, void (*)(CURL*)>;

        // Certificates, proxy, redirects and time limits every transfer shares.
        void ApplySettings(const CurlLibrary& curl, CURL* handle, const std::string& url, const WebSettings& current)
        {
            curl.easy_setopt(handle, CURLOPT_URL, url.c_str());
            curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
            curl.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
            curl.easy_setopt(handle, CURLOPT_MAXREDIRS, current.maxRedirects);
            curl.easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
            curl.easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
            if (!current.certificateAuthorities.empty())
                curl.easy_setopt(handle, CURLOPT_CAINFO, current.certificateAuthorities.c_str());
            curl.easy_setopt(handle, CURLOPT_PROXY, current.proxy.c_str());
            curl.easy_setopt(handle, CURLOPT_NOPROXY, current.noProxy.c_str());
            curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
            curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, current.connectSeconds);
            curl.easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl.easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, current.stallSeconds);
        }

        size_t Append(char* data, size_t size, size_t count, void* context)
        {
            static_cast<std::string*>(context)->append(data, size * count);
            return size * count;
        }

        bool IsHttp(const std::string& url)
        {
            return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
        }
    }

    WebSettings GetWebSettings()
    {
        std::lock_guard lock(Slot().mutex);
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
        Transfer transfer{&sink, &progress};
        CURL* handle = owned.get();
        ApplySettings(curl, handle, url, GetWebSettings());
        curl.easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
        curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, Receive);
        curl.easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        if (progress)
        {
            curl.easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, Report);
            curl.easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
            curl.easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        }
        if (curl.easy_perform(handle) != CURLE_OK)
            return false;
        if (!IsHttp(url))
            return true;
        long status = 0;
        curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        return status >= 200 && status < 300;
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
        ApplySettings(curl, handle, request.url, GetWebSettings());
        curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        if (request.timeoutSeconds > 0)
            curl.easy_setopt(handle, CURLOPT_TIMEOUT, request.timeoutSeconds);
        if (request.post)
        {
            curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.postFields.size()));
            curl.easy_setopt(handle, CURLOPT_POSTFIELDS, request.postFields.c_str());
        }
        std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl.slist_free_all);
        for (const std::string& line : request.headers)
        {
            if (curl_slist* extended = curl.slist_append(headers.get(), line.c_str()))
            {
                headers.release();
                headers.reset(extended);
            }
        }
        if (headers)
            curl.easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, Append);
        curl.easy_setopt(handle, CURLOPT_WRITEDATA, &response.body);
        const CURLcode result = curl.easy_perform(handle);
        if (result != CURLE_OK)
        {
            response.failure = curl.easy_strerror(result);
            response.body.clear();
            return response;
        }
        response.transferred = true;
        curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
        return response;
    }

    std::string EscapeUrlText(const std::string& text)
    {
        static const char digits[] = "0123456789ABCDEF";
        std::string escaped;
        escaped.reserve(text.size());
        for (const unsigned char byte : text)
        {
            const bool letter = (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z';
            const bool digit = byte >= '0' && byte <= '9';
            if (letter || digit || byte == '-' || byte == '.' || byte == '_' || byte == '~')
            {
                escaped += static_cast<char>(byte);
                continue;
            }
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
