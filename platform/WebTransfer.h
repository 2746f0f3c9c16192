#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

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

    // Fetches an http, https or ftp URL. Certificates are verified, redirects followed up to the limit (to http
    // and https only). True only when the whole body arrived: a status of 400 or above, an unfollowed redirect, a
    // body shorter than announced, a cancel or any network failure is a failure. Safe on any thread.
    bool FetchWeb(const std::string& url, const TransferSink& sink, const TransferProgress& progress = {});
}
