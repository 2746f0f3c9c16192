#include "platform/WebTransfer.h"

#include <curl/curl.h>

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

        bool InitialiseOnce()
        {
            static std::once_flag once;
            static bool ready = false;
            std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK; });
            return ready;
        }

        using Handle = std::unique_ptr<CURL, void (*)(CURL*)>;

        // Certificates, proxy, redirects and time limits every transfer shares.
        void ApplySettings(CURL* handle, const std::string& url, const WebSettings& current)
        {
            curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
            curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
            curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(handle, CURLOPT_MAXREDIRS, current.maxRedirects);
            curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
            if (!current.certificateAuthorities.empty())
                curl_easy_setopt(handle, CURLOPT_CAINFO, current.certificateAuthorities.c_str());
            curl_easy_setopt(handle, CURLOPT_PROXY, current.proxy.c_str());
            curl_easy_setopt(handle, CURLOPT_NOPROXY, current.noProxy.c_str());
            curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, current.connectSeconds);
            curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, current.stallSeconds);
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
        InitialiseOnce();
        Handle curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl)
            return false;
        Transfer transfer{&sink, &progress};
        CURL* handle = curl.get();
        ApplySettings(handle, url, GetWebSettings());
        curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Receive);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        if (progress)
        {
            curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, Report);
            curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
            curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        }
        if (curl_easy_perform(handle) != CURLE_OK)
            return false;
        if (!IsHttp(url))
            return true;
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        return status >= 200 && status < 300;
    }

    WebResponse SendWebRequest(const WebRequest& request)
    {
        WebResponse response;
        if (!InitialiseOnce())
        {
            response.failure = "the transfer library cannot be initialised";
            return response;
        }
        Handle curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl)
        {
            response.failure = "no transfer handle";
            return response;
        }
        CURL* handle = curl.get();
        ApplySettings(handle, request.url, GetWebSettings());
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        if (request.timeoutSeconds > 0)
            curl_easy_setopt(handle, CURLOPT_TIMEOUT, request.timeoutSeconds);
        if (request.post)
        {
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.postFields.size()));
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.postFields.c_str());
        }
        std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
        for (const std::string& line : request.headers)
        {
            if (curl_slist* extended = curl_slist_append(headers.get(), line.c_str()))
            {
                headers.release();
                headers.reset(extended);
            }
        }
        if (headers)
            curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Append);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.body);
        const CURLcode result = curl_easy_perform(handle);
        if (result != CURLE_OK)
        {
            response.failure = curl_easy_strerror(result);
            response.body.clear();
            return response;
        }
        response.transferred = true;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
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
        return InitialiseOnce();
    }
}
