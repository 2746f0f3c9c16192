/*
 * Serves canned HTTP replies from a listening socket that the constructor opens, and makes the
 * throwaway certificates that its TLS mode can use. One thread accepts connections and gives each
 * to a handler thread, which reads one request, records it, looks up the reply by exact target and
 * sends it, whole, in pieces or cut short. The routes, the recorded requests and the list of
 * handlers are guarded by one mutex, which is not held while a reply is sent. Destruction stops
 * the accepting thread first, then joins the handlers, and closes the listening socket last.
 */
#include "tests/support/LocalWebServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace Vornek::Testing
{
    // Owns the OpenSSL context. Handlers use the raw pointer, so it must outlive them; the
    // server's destructor joins them before its members are destroyed.
    struct LocalWebServer::Tls
    {
        SSL_CTX* context = nullptr;
        ~Tls()
        {
            if (context)
                SSL_CTX_free(context);
        }
    };

    namespace
    {
        // One accepted connection, plain or TLS.
        class Connection
        {
        public:
            // Takes ownership of the socket. With a context the TLS handshake runs here, on the
            // handler's thread, so a slow client does not hold up accepting others.
            Connection(int socket, SSL_CTX* context) : socket(socket)
            {
                if (!context)
                    return;
                ssl = SSL_new(context);
                SSL_set_fd(ssl, socket);
                if (SSL_accept(ssl) != 1)
                {
                    // A session whose handshake failed must not go through SSL_shutdown, so it is
                    // freed and cleared here; the destructor then only closes the socket.
                    SSL_free(ssl);
                    ssl = nullptr;
                    failed = true;
                }
            }
            ~Connection()
            {
                if (ssl)
                {
                    SSL_shutdown(ssl);
                    SSL_free(ssl);
                }
                close(socket);
            }
            // A copy would close the same socket and free the same session twice.
            Connection(const Connection&) = delete;
            Connection& operator=(const Connection&) = delete;

            bool Ok() const { return !failed; }

            // Returns the number of bytes read, which may be fewer than `size`; zero or less means
            // that the client closed or the read failed.
            long Receive(char* data, int size)
            {
                return ssl ? SSL_read(ssl, data, size) : recv(socket, data, static_cast<size_t>(size), 0);
            }

            // Loops because one write may take only part of the data: if the first of 5000 bytes
            // takes 3000, the next starts at offset 3000 with 2000 left. MSG_NOSIGNAL covers plain
            // sockets only; TLS writes rely on the signal mask set in AcceptLoop.
            bool Send(const std::string& data)
            {
                std::size_t sent = 0;
                while (sent < data.size())
                {
                    const long n = ssl ? SSL_write(ssl, data.data() + sent, static_cast<int>(data.size() - sent))
                                       : send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0)
                        return false;
                    sent += static_cast<std::size_t>(n);
                }
                return true;
            }

        private:
            int socket;
            SSL* ssl = nullptr;
            bool failed = false;
        };

        const char* Reason(int status)
        {
            switch (status)
            {
            case 200:
                return "OK";
            case 301:
                return "Moved Permanently";
            case 302:
                return "Found";
            case 303:
                return "See Other";
            case 307:
                return "Temporary Redirect";
            case 308:
                return "Permanent Redirect";
            case 404:
                return "Not Found";
            case 500:
                return "Internal Server Error";
            default:
                return "Status";
            }
        }

        // True only when the command exits with 0; a missing program also counts as failure, since
        // the shell then returns a nonzero status.
        bool RunQuietly(const std::string& command)
        {
            return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
        }
    }

    WebReply WebReply::Body(std::string body, int status)
    {
        WebReply reply;
        reply.status = status;
        reply.body = std::move(body);
        return reply;
    }

    // Works on a copy, so calls can be chained. A 100-byte body with CutAfter(10) is still
    // announced as 100 bytes, but 10 are sent; adding InPieces(4, wait) sends those as 4, 4 and 2.
    WebReply WebReply::CutAfter(std::size_t bytes) const
    {
        WebReply reply = *this;
        reply.sendOnly = bytes;
        return reply;
    }

    WebReply WebReply::InPieces(std::size_t size, std::chrono::milliseconds wait) const
    {
        WebReply reply = *this;
        reply.pieceSize = size;
        reply.pause = wait;
        return reply;
    }

    WebReply WebReply::Redirect(const std::string& location, int status)
    {
        WebReply reply;
        reply.status = status;
        reply.body = "moved";
        reply.headers.emplace_back("Location", location);
        return reply;
    }

    // The folder must exist and its path must hold no single quote, since the paths are quoted
    // that way for the shell.
    TestCertificates MakeTestCertificates(const std::string& folder)
    {
        const std::string ca = folder + "/ca";
        const std::string server = folder + "/server";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the signing command reads it.
        std::ofstream(server + ".ext") << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                          "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n";
        const std::string newKey = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        // The order matters: the authority signs the server's request, so both must exist before
        // the third command. The chain stops at the first failure.
        const bool made =
            RunQuietly("openssl req -x509" + newKey + " -keyout '" + ca + ".key' -out '" + ca +
                       ".pem' -days 2 -subj '/CN=Vornek Test Authority' -addext basicConstraints=critical,CA:TRUE"
                       " -addext keyUsage=critical,keyCertSign,cRLSign") &&
            RunQuietly("openssl req" + newKey + " -keyout '" + server + ".key' -out '" + server +
                       ".csr' -subj '/CN=127.0.0.1'") &&
            RunQuietly("openssl x509 -req -in '" + server + ".csr' -CA '" + ca + ".pem' -CAkey '" + ca +
                       ".key' -CAcreateserial -out '" + server + ".pem' -days 2 -extfile '" + server + ".ext'");
        if (!made)
            return {};
        return {ca + ".pem", server + ".pem", server + ".key"};
    }

    LocalWebServer::LocalWebServer()
    {
        Start();
    }

    LocalWebServer::LocalWebServer(const std::string& listenAddress) : address(listenAddress)
    {
        Start();
    }

    LocalWebServer::LocalWebServer(const TestCertificates& certificates) : tls(std::make_unique<Tls>())
    {
        tls->context = SSL_CTX_new(TLS_server_method());
        if (tls->context &&
            (SSL_CTX_use_certificate_chain_file(tls->context, certificates.certificate.c_str()) != 1 ||
             SSL_CTX_use_PrivateKey_file(tls->context, certificates.key.c_str(), SSL_FILETYPE_PEM) != 1))
        {
            SSL_CTX_free(tls->context);
            // Cleared so that the destructor of Tls does not free the context again.
            tls->context = nullptr;
        }
        Start();
    }

    void LocalWebServer::Start()
    {
        // TLS writes to a client that hung up (one that refused the certificate) must not end the test program.
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in socketAddress{};
        socketAddress.sin_family = AF_INET;
        inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr);
        // The port is still zero here, so the system picks a free one; getsockname then tells
        // which.
        bind(listener, reinterpret_cast<sockaddr*>(&socketAddress), sizeof(socketAddress));
        socklen_t length = sizeof(socketAddress);
        getsockname(listener, reinterpret_cast<sockaddr*>(&socketAddress), &length);
        port = ntohs(socketAddress.sin_port);
        listen(listener, 16);
        // Started last, once the port is known and the socket listens: a client may connect as
        // soon as the constructor returns.
        acceptor = std::thread([this] { AcceptLoop(); });
    }

    LocalWebServer::~LocalWebServer()
    {
        // Set before the shutdown, because the failing accept it causes makes AcceptLoop check
        // this flag.
        stopping = true;
        shutdown(listener, SHUT_RDWR);
        acceptor.join();
        // No lock is needed, as the joined acceptor was the only thread adding handlers. Holding
        // it would deadlock with a handler waiting for the mutex in ReplyFor.
        for (std::thread& handler : handlers)
            handler.join();
        close(listener);
    }

    // May be called while the server runs; a second call for the same target replaces the reply
    // for later requests.
    void LocalWebServer::Route(const std::string& target, WebReply reply)
    {
        std::lock_guard lock(mutex);
        routes[target] = std::move(reply);
    }

    std::string LocalWebServer::Url(const std::string& target) const
    {
        return std::string(tls ? "https" : "http") + "://" + address + ":" + std::to_string(port) + target;
    }

    std::vector<std::string> LocalWebServer::Requests() const
    {
        std::lock_guard lock(mutex);
        return requests;
    }

    int LocalWebServer::CountRequests(const std::string& target) const
    {
        std::lock_guard lock(mutex);
        int count = 0;
        // Compares whole targets, so "/a?x=1" does not count towards "/a".
        for (const std::string& request : requests)
            count += request == target;
        return count;
    }

    std::vector<ReceivedRequest> LocalWebServer::Received() const
    {
        std::lock_guard lock(mutex);
        return received;
    }

    // Records the request before the lookup, so unrouted targets are recorded too, and a client
    // that has its reply will find its request listed. Returns a copy, so Serve can send slowly
    // without the lock.
    WebReply LocalWebServer::ReplyFor(const ReceivedRequest& request)
    {
        std::lock_guard lock(mutex);
        const std::string& target = request.target;
        requests.push_back(target);
        received.push_back(request);
        const auto found = routes.find(target);
        if (found != routes.end())
            return found->second;
        WebReply missing;
        missing.status = 404;
        missing.body = "not found";
        return missing;
    }

    void LocalWebServer::AcceptLoop()
    {
        // TLS writes to a client that hung up (one that refused the certificate) must not end the test program:
        // the server's threads (the handlers inherit this mask) never take SIGPIPE.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        for (;;)
        {
            // Close-on-exec keeps child processes of the test from inheriting the connection and
            // holding it open.
            const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
            {
                if (stopping)
                    return;
                continue;
            }
            std::lock_guard lock(mutex);
            // The socket is captured by value, as each handler needs its own. Finished threads
            // stay in the list until the destructor joins them.
            handlers.emplace_back([this, client] { Serve(client); });
        }
    }

    // Handles one request and then closes; `connection` owns the socket, so every return closes
    // it.
    void LocalWebServer::Serve(int client)
    {
        Connection connection(client, tls ? tls->context : nullptr);
        if (!connection.Ok())
            return;
        std::string request;
        char chunk[2048];
        while (request.find("\r\n\r\n") == std::string::npos)
        {
            const long n = connection.Receive(chunk, sizeof(chunk));
            // A client that leaves before the blank line ending the head gets no reply and is not
            // recorded.
            if (n <= 0)
                return;
            request.append(chunk, static_cast<std::size_t>(n));
        }
        ReceivedRequest arrived;
        const std::size_t headEnd = request.find("\r\n\r\n") + 4;
        arrived.head = request.substr(0, headEnd);
        // The last chunk may have run past the head, so the body starts with whatever came along.
        arrived.body = request.substr(headEnd);
        arrived.method = request.substr(0, request.find(' '));
        // For "POST /a?b=1 HTTP/1.1" the first space is at 4, so the target starts at 5 and runs
        // to the space at 11: "/a?b=1".
        const auto targetStart = request.find(' ') + 1;
        arrived.target = request.substr(targetStart, request.find(' ', targetStart) - targetStart);
        std::size_t length = 0;
        // The leading line break ties the match to the start of a header line. Only these two
        // spellings are recognised; without either, the length stays 0 and no more body is read.
        for (const char* name : {"\r\nContent-Length: ", "\r\ncontent-length: "})
            if (const auto at = arrived.head.find(name); at != std::string::npos)
                length = std::strtoul(arrived.head.c_str() + at + std::strlen(name), nullptr, 10);
        while (arrived.body.size() < length)
        {
            const long n = connection.Receive(chunk, sizeof(chunk));
            // Unlike a broken head, a body that ends early is still recorded and answered with
            // what arrived.
            if (n <= 0)
                break;
            arrived.body.append(chunk, static_cast<std::size_t>(n));
        }
        const WebReply reply = ReplyFor(arrived);

        // The length announced is that of the full body, even when sendOnly cuts what follows.
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
                           "\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
        for (const auto& [name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        if (!connection.Send(head + "\r\n"))
            return;
        const std::string body = reply.body.substr(0, reply.sendOnly);
        // With a pieceSize of 0 the whole body is one piece.
        const std::size_t piece = reply.pieceSize ? reply.pieceSize : std::max<std::size_t>(body.size(), 1);
        // Checking `stopping` between pieces lets the destructor end a slow reply without waiting
        // for the rest of it.
        for (std::size_t at = 0; at < body.size() && !stopping; at += piece)
        {
            if (!connection.Send(body.substr(at, piece)))
                return;
            // The pause also follows the last piece, which delays the close.
            if (reply.pause.count() > 0)
                std::this_thread::sleep_for(reply.pause);
        }
    }
}
