#pragma once

#include <string>
#include <string_view>

namespace Vornek::Platform
{
    // The scheme, host and port of a web address, the parts that decide where a request goes. The port is the
    // scheme's own (80, 443) when the address names none; hosts are kept as written, "[::1]" with its brackets.
    struct WebOrigin
    {
        std::string scheme;
        std::string host;
        int port = 0;

        bool operator==(const WebOrigin&) const = default;
    };

    // The origin of an "http://" or "https://" address; false for any other scheme or a malformed authority.
    bool ParseWebOrigin(std::string_view url, WebOrigin& origin);

    // This machine, as a host name can say it without asking a resolver: "localhost", "[::1]", or an IPv4 address
    // of 127.0.0.0/8 written as four decimal parts ("127.999.9.9" and "127.1" are not).
    bool IsLoopbackHost(std::string_view host);

    enum class RedirectVerdict
    {
        Follow,
        // To another origin: request headers that carry credentials are not sent there.
        FollowWithoutCredentials,
        Refuse,
    };

    struct RedirectJudgement
    {
        RedirectVerdict verdict = RedirectVerdict::Refuse;
        // Why a redirect is refused, for the transfer's failure text.
        std::string reason;
    };

    // Whether a request to `from` may follow a redirect to `to`: never from https to plain http, never from plain
    // http on this machine to another, never to a scheme other than http and https, and never to another origin
    // when the next request would carry a body (a 307 or 308 resends it).
    RedirectJudgement JudgeRedirect(std::string_view from, std::string_view to, bool resendsBody);
}
