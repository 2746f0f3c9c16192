#pragma once

// A small HTTP/1.1 server on 127.0.0.1 (or another loopback address) for tests, plain or over TLS, serving fixed replies by request path: whole
// bodies, bodies sent slowly in pieces, bodies cut short of their announced length, errors and redirects. It records
// every request it receives, head and body.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Vornek::Testing
{
    struct WebReply
    {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        // Only this many bytes of the body are sent before the connection closes (the length announced stays
        // the body's).
        std::size_t sendOnly = std::string::npos;
        // Sends the body in pieces of this size with a pause after each (0: all at once).
        std::size_t pieceSize = 0;
        std::chrono::milliseconds pause{0};

        static WebReply Body(std::string body, int status = 200);
        static WebReply Redirect(const std::string& location, int status = 302);
        // Sends only the first bytes of the body, then closes.
        WebReply CutAfter(std::size_t bytes) const;
        // Sends the body in pieces with a pause after each.
        WebReply InPieces(std::size_t size, std::chrono::milliseconds wait) const;
    };

    // The certificate files of a TLS server: its own certificate and key, and the authority that signed it.
    struct TestCertificates
    {
        std::string authority;
        std::string certificate;
        std::string key;
    };

    // Makes a test certificate authority and a server certificate it signs, for the address 127.0.0.1 only (no
    // host names), with the openssl command, in `folder`. Empty paths when openssl fails.
    TestCertificates MakeTestCertificates(const std::string& folder);

    // One request as it arrived: its head (request line and header lines) and its body.
    struct ReceivedRequest
    {
        std::string method;
        std::string target;
        std::string head;
        std::string body;
    };

    class LocalWebServer
    {
    public:
        // Plain HTTP.
        LocalWebServer();
        // Plain HTTP on another loopback address ("127.0.0.2").
        explicit LocalWebServer(const std::string& address);
        // HTTPS with the given certificate and key.
        explicit LocalWebServer(const TestCertificates& certificates);
        ~LocalWebServer();
        LocalWebServer(const LocalWebServer&) = delete;
        LocalWebServer& operator=(const LocalWebServer&) = delete;

        // The reply to a request target (path and query, exactly as requested). Unrouted targets get 404.
        void Route(const std::string& target, WebReply reply);
        // "http://127.0.0.1:port" (or https, or the server's own address) followed by the target.
        std::string Url(const std::string& target) const;
        int Port() const { return port; }
        std::vector<std::string> Requests() const;
        int CountRequests(const std::string& target) const;
        std::vector<ReceivedRequest> Received() const;

    private:
        struct Tls;
        void Start();
        void AcceptLoop();
        void Serve(int client);
        WebReply ReplyFor(const ReceivedRequest& request);

        std::unique_ptr<Tls> tls;
        std::string address = "127.0.0.1";
        int listener = -1;
        int port = 0;
        std::atomic<bool> stopping{false};
        mutable std::mutex mutex;
        std::map<std::string, WebReply> routes;
        std::vector<std::string> requests;
        std::vector<ReceivedRequest> received;
        std::vector<std::thread> handlers;
        std::thread acceptor;
    };
}
