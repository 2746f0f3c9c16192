#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Vornek::Platform
{
    // Receives the body piece by piece; false stops the transfer, which then fails.
    using TransferSink = std::function<bool(const char* data, std::size_t size)>;
    // Called as the transfer goes on (also while connecting or redirecting) with the bytes received and the total
    // expected (0 while unknown); false cancels the transfer.
    using TransferProgress = std::function<bool(uint64_t received, uint64_t total)>;

    struct WebSettings
    {
        // A PEM file of the certificate authorities to trust instead of the system's (tests trust their own CA).
        std::string certificateAuthorities;
        // The proxy to use ("http://host:port"); empty: connect directly (the environment is not consulted).
        std::string proxy;
        // Hosts reached without the proxy, comma-separated.
        std::string noProxy = "localhost,127.0.0.1,::1";
        long maxRedirects = 10;
        long connectSeconds = 30;
        // A transfer that receives nothing for this long fails.
        long stallSeconds = 60;
    };

    WebSettings GetWebSettings();
    void SetWebSettings(const WebSettings& settings);

    // Fetches an http, https or ftp URL. Certificates are verified, redirects followed up to the limit as
    // JudgeRedirect allows (never from https to http, never from plain http on this machine to another). True only when the whole body arrived: a status of 400 or above, an unfollowed redirect, a
    // body shorter than announced, a cancel or any network failure is a failure. Safe on any thread.
    bool FetchWeb(const std::string& url, const TransferSink& sink, const TransferProgress& progress = {});

    // One request whose reply is wanted whatever its status (a site's error replies carry a body worth reading).
    struct WebRequest
    {
        std::string url;
        // Sent as a form-encoded POST when `post` is set.
        bool post = false;
        std::string postFields;
        // Whole header lines ("Name: value").
        std::vector<std::string> headers;
        // Whether a redirect is followed (as JudgeRedirect allows; "Authorization" and "Cookie" lines stay behind
        // when it leaves the origin). When not, a redirect is the reply.
        bool followRedirects = false;
        // The whole exchange must end within this time; 0: only the connect and stall limits apply.
        long timeoutSeconds = 0;
    };

    struct WebResponse
    {
        // True when a reply arrived whole; the status may still be an error.
        bool transferred = false;
        long status = 0;
        std::string body;
        // The transfer library's description of what went wrong; empty when transferred.
        std::string failure;
    };

    // Sends the request with the same certificate and proxy rules as FetchWeb. A redirect that is refused is a
    // failure whose text says why. Safe on any thread.
    WebResponse SendWebRequest(const WebRequest& request);

    // Percent-escapes every byte of a text except unreserved ones, for a query value or a form field.
    std::string EscapeUrlText(const std::string& text);

    // Prepares the transfer library for the process; false when it cannot be used. Idempotent.
    bool InitialiseWebTransfers();
}
