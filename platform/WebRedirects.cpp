/*
 * Splits web addresses into origins and decides from two of them whether a redirect may be taken.
 * JudgeRedirect parses both addresses, applies the scheme and loopback refusals, and only then
 * compares origins to settle what happens to the body and the credentials. The functions keep no
 * state and look up no names.
 */
#include "platform/WebRedirects.h"

#include <algorithm>
#include <charconv>

namespace Vornek::Platform
{
    namespace
    {
        bool IsDigits(std::string_view text)
        {
            // all_of is true for an empty range, so the empty text needs its own test.
            return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        }

        // One part of a dotted IPv4 address: 0 to 255 in decimal, without leading zeros (which some readers take
        // as octal).
        bool IsAddressPart(std::string_view part, int& value)
        {
            // Three digits hold at most 999, so from_chars cannot overflow and its result needs no
            // check.
            if (!IsDigits(part) || part.size() > 3 || (part.size() > 1 && part[0] == '0'))
                return false;
            std::from_chars(part.data(), part.data() + part.size(), value);
            return value <= 255;
        }

        bool EqualsIgnoringCase(std::string_view a, std::string_view b)
        {
            return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                       return (x | 0x20) == (y | 0x20);
                   });
        }
    }

    bool ParseWebOrigin(std::string_view url, WebOrigin& origin)
    {
        const size_t schemeEnd = url.find("://");
        if (schemeEnd == std::string_view::npos)
            return false;
        std::string scheme(url.substr(0, schemeEnd));
        std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](char c) { return char(c | 0x20); });
        if (scheme != "http" && scheme != "https")
            return false;
        std::string_view authority = url.substr(schemeEnd + 3);
        authority = authority.substr(0, authority.find_first_of("/?#"));
        // Credentials in the address itself.
        if (authority.find('@') != std::string_view::npos)
            return false;
        std::string_view host = authority, port;
        // An IPv6 host has colons of its own, so a port is looked for only after the closing
        // bracket.
        if (authority.starts_with('['))
        {
            const size_t close = authority.find(']');
            if (close == std::string_view::npos)
                return false;
            host = authority.substr(0, close + 1);
            const std::string_view rest = authority.substr(close + 1);
            if (!rest.empty() && (!rest.starts_with(':') || !IsDigits(rest.substr(1))))
                return false;
            port = rest.empty() ? rest : rest.substr(1);
        }
        else if (const size_t colon = authority.find(':'); colon != std::string_view::npos)
        {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            if (!IsDigits(port))
                return false;
        }
        // Five digits fit an int, which leaves the upper bound of 65535 to the last line.
        if (host.empty() || port.size() > 5)
            return false;
        origin.scheme = scheme;
        origin.host = std::string(host);
        std::transform(origin.host.begin(), origin.host.end(), origin.host.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? char(c | 0x20) : c; });
        origin.port = scheme == "https" ? 443 : 80;
        if (!port.empty())
            std::from_chars(port.data(), port.data() + port.size(), origin.port);
        // The fields are already written when the port is out of range, so origin counts only
        // after a true result.
        return origin.port > 0 && origin.port <= 65535;
    }

    bool IsLoopbackHost(std::string_view host)
    {
        if (EqualsIgnoringCase(host, "localhost") || host == "[::1]")
            return true;
        int parts = 0, value = 0;
        int first = -1;
        while (true)
        {
            // For the last part dot is npos, and substr then takes all that remains.
            const size_t dot = host.find('.');
            if (!IsAddressPart(host.substr(0, dot), value))
                return false;
            if (first < 0)
                first = value;
            ++parts;
            if (dot == std::string_view::npos)
                break;
            host.remove_prefix(dot + 1);
        }
        return parts == 4 && first == 127;
    }

    RedirectJudgement JudgeRedirect(std::string_view from, std::string_view to, bool resendsBody)
    {
        WebOrigin source, target;
        if (!ParseWebOrigin(from, source))
            return {RedirectVerdict::Refuse, "the request's own address is not an http or https address"};
        if (!ParseWebOrigin(to, target))
            return {RedirectVerdict::Refuse, "a redirect to an address that is not http or https was not followed"};
        if (source.scheme == "https" && target.scheme != "https")
            return {RedirectVerdict::Refuse, "a redirect from https to plain http was not followed"};
        if (source.scheme == "http" && IsLoopbackHost(source.host) && !IsLoopbackHost(target.host))
            return {RedirectVerdict::Refuse, "a redirect from this machine to another was not followed"};
        // This comes before the body test, so a 307 within one origin may resend its body. A step
        // from http to https on the same host is a change of origin, because scheme and port
        // differ.
        if (source == target)
            return {RedirectVerdict::Follow, {}};
        if (resendsBody)
            return {RedirectVerdict::Refuse, "a redirect that would send the request's body to another address was "
                                             "not followed"};
        return {RedirectVerdict::FollowWithoutCredentials, {}};
    }
}
