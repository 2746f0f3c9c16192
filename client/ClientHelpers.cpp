/*
 * Answers whether the site can be reached and takes web addresses, file paths and dates apart for
 * the rest of the client. SplitOrigin is the common parser: IsLoopbackOrigin judges the host it
 * yields, and both InternetConnected and PhotoAddress rest on that judgement. The replaceable
 * connection check is the one state kept here, guarded by a mutex.
 */
#include "client/ClientHelpers.h"

#include "client/ClientState.h"
#include "platform/NetworkState.h"
#include "platform/WebRedirects.h"

#include <algorithm>
#include <clocale>
#include <iomanip>
#include <locale>
#include <mutex>
#include <sstream>

namespace Vornek::Client
{
    namespace
    {
        struct CheckSlot
        {
            std::mutex mutex;
            std::function<bool()> check;
        };

        CheckSlot& Slot()
        {
            // Made at the first call, so a check can be set even while other files' statics are
            // still being initialised.
            static CheckSlot slot;
            return slot;
        }

        std::locale CurrentCLocale()
        {
            const char* name = std::setlocale(LC_ALL, nullptr);
            try
            {
                return std::locale(name ? name : "C");
            }
            catch (const std::runtime_error&)
            {
                // A mixed locale ("LC_CTYPE=...;LC_NUMERIC=...") has no single name the library accepts.
                return std::locale::classic();
            }
        }
    }

    bool InternetConnected()
    {
        std::function<bool()> check;
        {
            // The check is copied under the lock and called after its release, so one that itself
            // calls SetConnectionCheck does not deadlock.
            std::lock_guard lock(Slot().mutex);
            check = Slot().check;
        }
        if (check)
            return check();
        return Platform::HasNetworkConnection(IsLoopbackOrigin(static_cast<const std::string&>(siteAddress)));
    }

    bool SplitOrigin(const std::string& text, std::string_view& host, std::string_view& port)
    {
        // The views handed back point into `text`, which must outlive them; they may already be
        // set when false is returned.
        std::string_view rest = text;
        if (rest.starts_with("https://"))
            rest.remove_prefix(8);
        else if (rest.starts_with("http://"))
            rest.remove_prefix(7);
        else
            return false;
        if (rest.ends_with('/'))
            rest.remove_suffix(1);
        const size_t colon = rest.starts_with("[::1]") ? 5 : rest.find(':');
        if (colon < rest.size() && rest[colon] != ':')
            return false;
        host = rest.substr(0, colon);
        port = colon < rest.size() ? rest.substr(colon + 1) : std::string_view();
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        if (colon < rest.size() && (port.empty() || !std::all_of(port.begin(), port.end(), digit)))
            return false;
        return !host.empty() && host.find('/') == std::string_view::npos;
    }

    bool IsLoopbackOrigin(const std::string& origin)
    {
        std::string_view host, port;
        if (!SplitOrigin(origin, host, port))
            return false;
        return Platform::IsLoopbackHost(host);
    }

    std::string PhotoAddress(const std::string& relative)
    {
        const std::string& site = siteAddress;
        const std::string scheme = site.substr(0, site.find("//"));
        const std::string whole = scheme + relative;
        if (scheme == "http:" && !IsLoopbackOrigin(whole.substr(0, whole.find('/', whole.find("//") + 2))))
            return "https:" + relative;
        return whole;
    }

    void SetConnectionCheck(std::function<bool()> check)
    {
        std::lock_guard lock(Slot().mutex);
        Slot().check = std::move(check);
    }

    WString PathBelow(const WString& folder, const WString& rest)
    {
        return folder.empty() ? WString() : folder + rest;
    }

    WString RelativePath(const WString& path, const WString& folder)
    {
        // With the slash in the prefix, "/data/mapsold" is not taken to lie below "/data/maps".
        const std::u16string prefix = folder + WString("/");
        if (path.size() >= prefix.size() && path.compare(0, prefix.size(), prefix) == 0)
            return WString(path.substr(prefix.size()));
        return path;
    }

    const char* strptime(const char* text, const char* format, std::tm* out)
    {
        if (!text || !format || !out)
            return nullptr;
        std::istringstream input(text);
        input.imbue(CurrentCLocale());
        input >> std::get_time(out, format);
        if (input.fail())
            return nullptr;
        // At the end of the input tellg would fail and give -1, a pointer before the text, so the
        // end is worked out from the length.
        if (input.eof())
            return text + std::char_traits<char>::length(text);
        return text + static_cast<std::ptrdiff_t>(input.tellg());
    }
}
