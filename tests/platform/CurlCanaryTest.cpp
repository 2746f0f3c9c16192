/*
 * Fetches a short text over HTTP with libcurl from a server inside the test, so no outside network
 * is needed. The server listens on a port the system chooses and answers one client on its own
 * thread, keeping the request it read. The test then checks both directions: the body curl
 * received and the request line it sent.
 */
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace
{
    // Serves one HTTP request on 127.0.0.1 with a fixed body, then closes.
    class OneShotHttpServer
    {
    public:
        explicit OneShotHttpServer(std::string body) : body(std::move(body))
        {
            listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // sin_port is still zero from the initialiser, so the system picks a free port;
            // getsockname then reads back which one.
            bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            socklen_t length = sizeof(address);
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
            port = ntohs(address.sin_port);
            listen(listener, 1);
            // Started last, as the thread uses the listener; the socket already listens, so a
            // client may connect before accept is reached.
            worker = std::thread([this] { ServeOne(); });
        }

        ~OneShotHttpServer()
        {
            // ServeOne must be done with the listener before it is closed.
            worker.join();
            close(listener);
        }

        int Port() const { return port; }
        const std::string& Request() const { return request; }

    private:
        void ServeOne()
        {
            const int client = accept(listener, nullptr, nullptr);
            if (client < 0)
                return;
            char chunk[1024];
            // The headers may arrive in several pieces; a blank line ends them, and a GET has no
            // body after it.
            while (request.find("\r\n\r\n") == std::string::npos)
            {
                const ssize_t n = recv(client, chunk, sizeof(chunk), 0);
                if (n <= 0)
                    break;
                request.append(chunk, static_cast<size_t>(n));
            }
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(client);
        }

        std::string body;
        std::string request;
        int listener = -1;
        int port = 0;
        std::thread worker;
    };

    size_t AppendToString(char* data, size_t size, size_t count, void* target)
    {
        static_cast<std::string*>(target)->append(data, size * count);
        // curl takes any count other than the one it passed as a write error and stops the
        // transfer.
        return size * count;
    }
}

TEST(CurlCanary, FetchesABodyFromALocalServer)
{
    OneShotHttpServer server("engine canary body");
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/appinfo.json";
    std::string received;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendToString);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    // Proxy settings in the environment could otherwise send the request away from the loopback
    // server.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);

    ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    EXPECT_EQ(status, 200);
    EXPECT_EQ(received, "engine canary body");
    EXPECT_EQ(server.Request().rfind("GET /appinfo.json HTTP/1.1\r\n", 0), 0u);
}
