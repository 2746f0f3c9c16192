/*
 * Links a fuzz target to the client's real network code over loopback. PrepareClient sets up the
 * process once; WithReply then stores the input as the peer's reply, runs the target's calls and
 * resets the client. The peer answers on its own thread and shares the reply text with the fuzzing
 * thread under a mutex. Code that changes client state outside WithReply has to call ResetClient
 * itself.
 */
#pragma once

// What the client fuzz targets share: the client's user folders inside the private project folder (no desktop
// secret store, message boxes answered at once), a web peer on 127.0.0.1 whose every reply is the current input
// (its first byte picks the status, the rest is the body), and the client's state put back after each input.

#include "tests/support/FuzzTarget.h"

#include "client/ClientHelpers.h"
#include "client/ClientState.h"
#include "client/CommunityClient.h"
#include "core/Thread.h"
#include "platform/MessageBox.h"
#include "platform/SpecialFolders.h"
#include "platform/WebTransfer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace Vornek::Fuzzing
{
    // One connection at a time: reads a request (its head and the body its length announces), sends the reply and
    // closes.
    class ReplyPeer
    {
    public:
        ReplyPeer()
        {
            listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            // The zeroed address asks for port 0, so the system picks a free port and getsockname,
            // after bind, tells which. Targets running side by side therefore do not collide.
            if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
                listen(listener, 16) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
                std::abort();
            port = ntohs(address.sin_port);
            server = std::thread([this] { Serve(); });
        }

        ~ReplyPeer()
        {
            // Order matters: shutdown makes the blocked accept4 fail, and Serve then has to find
            // `stopping` set. The descriptor is closed only after the join, when the thread no
            // longer uses it.
            stopping = true;
            shutdown(listener, SHUT_RDWR);
            server.join();
            close(listener);
        }

        void SetReply(const std::string& input)
        {
            static const int statuses[] = {200, 200, 200, 200, 201, 301, 400, 401, 403, 404, 500};
            // The cast keeps bytes above 127 from giving a negative index. '{' is 123, and 123 %
            // 11 = 2 picks 200; 'a' is 97, and 97 % 11 = 9 picks 404.
            const int status = input.empty() ? 200 : statuses[uint8_t(input[0]) % std::size(statuses)];
            const std::string body = input.empty() ? std::string() : input.substr(1);
            std::lock_guard lock(mutex);
            reply = "HTTP/1.1 " + std::to_string(status) + " Reply\r\nContent-Type: application/json\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        }

        std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port); }

    private:
        void Serve()
        {
            while (!stopping)
            {
                const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;
                Answer(client);
                close(client);
            }
        }

        void Answer(int client)
        {
            std::string request;
            char piece[4096];
            size_t headEnd = std::string::npos;
            // Reads the whole request, as closing a socket with unread data can reset the
            // connection and lose the reply. The 4 is the length of the \r\n\r\n that ends the
            // head: with headEnd at 100 and a body of 20, 124 bytes are awaited.
            while (headEnd == std::string::npos || request.size() < headEnd + 4 + BodyLength(request, headEnd))
            {
                const ssize_t got = recv(client, piece, sizeof piece, 0);
                if (got <= 0)
                    return;
                request.append(piece, size_t(got));
                headEnd = request.find("\r\n\r\n");
            }
            std::string answer;
            {
                // Copied so that the lock is not held while sending.
                std::lock_guard lock(mutex);
                answer = reply;
            }
            for (size_t sent = 0; sent < answer.size();)
            {
                // May send only a part, hence the loop; MSG_NOSIGNAL turns a client that hung up
                // into an error instead of a fatal SIGPIPE.
                const ssize_t wrote = send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (wrote <= 0)
                    return;
                sent += size_t(wrote);
            }
            shutdown(client, SHUT_WR);
        }

        static size_t BodyLength(const std::string& request, size_t headEnd)
        {
            if (headEnd == std::string::npos)
                return 0;
            for (const char* name : {"\r\nContent-Length:", "\r\ncontent-length:"})
                if (const size_t at = request.find(name); at != std::string::npos && at < headEnd)
                    return size_t(std::strtoul(request.c_str() + at + std::strlen(name), nullptr, 10));
            return 0;
        }

        int listener = -1;
        int port = 0;
        std::atomic<bool> stopping{false};
        std::mutex mutex;
        std::string reply = "HTTP/1.1 404 None\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        std::thread server;
    };

    inline ReplyPeer& Peer()
    {
        // Never deleted, so no join happens at exit; the static pointer keeps it reachable for the
        // leak checker.
        static ReplyPeer* peer = new ReplyPeer;
        return *peer;
    }

    inline std::string UserFolders() { return (ProjectFolder() / "user").string(); }

    // The client's state as a fresh client has it, talking to the peer.
    inline void ResetClient()
    {
        // A check still running could otherwise write to the state reset below or fetch the next
        // input's reply.
        if (Client::sessionCheckThread)
            Client::sessionCheckThread->Wait();
        Client::sessionCheckThread.reset();
        Client::lastSessionCheck = 0;
        Client::SetSessionId(String());
        Client::ReplaceUserRecord(nullptr);
        Client::settings = nullptr;
        Client::defaultChannel.clear();
        Client::siteAddress = Peer().Origin();
        Client::serviceTimeoutSeconds = 2;
        Client::SetCommunitySite(Client::siteAddress + "/community/", Client::oauthClientId);
        std::error_code ignored;
        // A failed removal is ignored, but create_directories throws if the folder cannot be made.
        std::filesystem::remove_all(UserFolders(), ignored);
        std::filesystem::create_directories(UserFolders());
    }

    // Call once from PrepareTarget.
    inline void PrepareClient()
    {
        DropRenderCommands();
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (ProjectFolder() / "no-session-bus").string()).c_str(), 1);
        Platform::SetMessageBoxHandler(
            [](const Platform::MessageBoxRequest&) { return Platform::MessageBoxAnswer::Cancel; });
        Platform::SetSpecialFolderRoot(UserFolders());
        Client::SetConnectionCheck([] { return true; });
        if (!Platform::InitialiseWebTransfers())
            std::abort();
        // Its first Peer() call opens the listener and starts the server thread.
        ResetClient();
    }

    // Serves the input as every reply, runs `read`, then puts the client back.
    template <class Read>
    void WithReply(const Input& input, Read read)
    {
        // Must come before `read`, whose requests all get this one reply. A return inside `read`
        // leaves only the lambda, so the reset still runs.
        Peer().SetReply(input.Text());
        read();
        ResetClient();
    }
}
