/*
 * Lets one process claim a name and receive messages from other processes of the same user over a
 * Unix socket. Claim binds the socket and starts a thread that runs Serve, which hands each
 * accepted connection to Receive; messages wait in a queue until TakeMessages. SendToInstance is
 * the other end: it sends the id, the size and the data, then waits for one byte of confirmation.
 * Both ends must agree on that order, on the folder and on the size limit. The mutex guards the
 * queue and the callback, which the server thread shares with callers.
 */
#include "platform/InstanceChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Vornek::Platform
{
    namespace
    {
        // One MiB. The sender refuses more, and the receiver checks the announced size before it
        // allocates.
        const uint32_t maxMessageSize = 1 << 20;

        // The folder set by SetInstanceChannelFolder, empty for the default, with the lock that
        // guards it.
        struct FolderSlot
        {
            std::mutex mutex;
            std::string folder;
        };

        FolderSlot& Slot()
        {
            static FolderSlot slot;
            return slot;
        }

        // A real folder (not a link) owned by this user that nobody else can enter.
        bool IsPrivateFolder(const std::string& folder)
        {
            struct stat status{};
            // lstat looks at a link itself, so a link to a folder fails here. Any permission bit
            // for group or others fails too: 0700 passes, 0750 does not.
            return lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == getuid() &&
                   (status.st_mode & 077) == 0;
        }

        std::string SocketName(const std::string& name)
        {
            std::string safe;
            // Other characters become "-", so no slash in a name can lead to another folder:
            // "my/app" gives "vornek-my-app.socket". The cast is needed because isalnum is
            // undefined for negative values.
            for (const char c : name)
                safe += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '-';
            return "vornek-" + safe + ".socket";
        }

        bool FillAddress(sockaddr_un& address, const std::string& path)
        {
            std::memset(&address, 0, sizeof address);
            address.sun_family = AF_UNIX;
            // The path needs room for its closing zero, so a length equal to the array's size is
            // already too long.
            if (path.size() >= sizeof address.sun_path)
                return false;
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            return true;
        }

        bool PeerIsSameUser(int socket, pid_t* pid = nullptr)
        {
            // The kernel fills in these credentials, so they do not depend on anything the peer
            // sends.
            ucred credentials{};
            socklen_t size = sizeof credentials;
            if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
                return false;
            if (pid)
                *pid = credentials.pid;
            return credentials.uid == getuid();
        }

        bool SendAll(int socket, const void* data, std::size_t size)
        {
            const auto* bytes = static_cast<const char*>(data);
            while (size > 0)
            {
                // MSG_NOSIGNAL turns a closed connection into an error return; otherwise SIGPIPE
                // would by default end the process. One call may send just a part, hence the loop.
                const ssize_t sent = send(socket, bytes, size, MSG_NOSIGNAL);
                if (sent < 0 && errno == EINTR)
                    continue;
                if (sent <= 0)
                    return false;
                bytes += sent;
                size -= static_cast<std::size_t>(sent);
            }
            return true;
        }

        bool ReceiveAll(int socket, void* data, std::size_t size)
        {
            auto* bytes = static_cast<char*>(data);
            while (size > 0)
            {
                const ssize_t received = recv(socket, bytes, size, 0);
                if (received < 0 && errno == EINTR)
                    continue;
                // 0 means the peer closed before all bytes came. A receive timeout also ends here,
                // as a negative result.
                if (received <= 0)
                    return false;
                bytes += received;
                size -= static_cast<std::size_t>(received);
            }
            return true;
        }

        int Connect(const std::string& path)
        {
            sockaddr_un address{};
            if (!FillAddress(address, path))
                return -1;
            const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (socket < 0)
                return -1;
            if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            {
                // close may change errno, and Claim needs the error of connect to recognise an
                // abandoned socket.
                const int error = errno;
                close(socket);
                errno = error;
                return -1;
            }
            return socket;
        }

        std::string ProgramOf(pid_t pid)
        {
            char target[4096];
            const std::string link = "/proc/" + std::to_string(pid) + "/exe";
            // readlink adds no closing zero, so the string is built from the returned length. An
            // unreadable link gives an empty string.
            const ssize_t size = readlink(link.c_str(), target, sizeof target - 1);
            return size > 0 ? std::string(target, static_cast<std::size_t>(size)) : std::string();
        }
    }

    std::string InstanceChannelFolder()
    {
        {
            std::lock_guard lock(Slot().mutex);
            // A folder that was set is the only candidate: if it is not private the result is
            // empty, with no fallback to the defaults.
            if (!Slot().folder.empty())
                return IsPrivateFolder(Slot().folder) ? Slot().folder : std::string();
        }
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/' && IsPrivateFolder(runtime))
            return runtime;
        const std::string own = "/tmp/vornek-" + std::to_string(getuid());
        // The result is ignored because the folder may exist from an earlier run. The check that
        // follows decides in either case, so a folder made by another user is refused.
        mkdir(own.c_str(), 0700);
        return IsPrivateFolder(own) ? own : std::string();
    }

    void SetInstanceChannelFolder(const std::string& folder)
    {
        std::lock_guard lock(Slot().mutex);
        Slot().folder = folder;
    }

    // Stops the server thread before closing what it polls. A message being received is finished
    // or timed out first, so this can take a while. It must not run inside the arrival callback,
    // because that runs on the server thread, which cannot join itself.
    InstanceChannel::~InstanceChannel()
    {
        if (wakePipe[1] >= 0)
        {
            const char stop = 0;
            [[maybe_unused]] const ssize_t ignored = write(wakePipe[1], &stop, 1);
        }
        if (server.joinable())
            server.join();
        if (listener >= 0)
        {
            close(listener);
            unlink(socketPath.c_str());
        }
        for (const int end : wakePipe)
            if (end >= 0)
                close(end);
    }

    bool InstanceChannel::Claim(const std::string& name)
    {
        // A channel that already listens keeps its name, and a new one is not looked at.
        if (listener >= 0)
            return true;
        const std::string folder = InstanceChannelFolder();
        sockaddr_un address{};
        if (folder.empty() || !FillAddress(address, folder + "/" + SocketName(name)))
            return false;
        const std::string path = address.sun_path;
        // The second attempt is for the case where the first finds an abandoned socket file and
        // removes it.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (socket < 0)
                return false;
            if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(socket, 8) == 0)
            {
                listener = socket;
                break;
            }
            close(socket);
            // bind also fails on a file nobody serves, so connecting tells whether the holder is
            // alive. The probe sends nothing, and the holder's Receive gives up at its first read.
            const int holder = Connect(path);
            if (holder >= 0)
            {
                close(holder);
                return false;
            }
            // Nobody listens: a channel left behind by a process that ended.
            if (errno != ECONNREFUSED || unlink(path.c_str()) != 0)
                return false;
        }
        if (listener < 0 || pipe2(wakePipe, O_CLOEXEC) != 0)
            return false;
        socketPath = path;
        // Started last, since Serve uses the listener and the pipe without a lock.
        server = std::thread([this] { Serve(); });
        return true;
    }

    // The callback runs on the server thread. One being replaced may still run once more, as
    // Receive calls a copy. Messages that came earlier do not trigger the new one, so take those
    // separately.
    void InstanceChannel::SetArrivalCallback(std::function<void()> callback)
    {
        std::lock_guard lock(mutex);
        arrival = std::move(callback);
    }

    std::vector<InstanceMessage> InstanceChannel::TakeMessages()
    {
        std::lock_guard lock(mutex);
        // Leaves an empty queue behind, so each message is handed out once.
        return std::exchange(messages, {});
    }

    void InstanceChannel::Serve()
    {
        for (;;)
        {
            // The pipe is there so that the destructor can end a wait that has no time limit. It
            // is looked at first, so stopping wins over a waiting connection.
            pollfd watched[2] = {{listener, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
            if (poll(watched, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (watched[1].revents)
                return;
            const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            // Connections are handled one at a time, and one from another user is closed unread.
            if (PeerIsSameUser(connection))
                Receive(connection);
            close(connection);
        }
    }

    void InstanceChannel::Receive(int connection)
    {
        // Two seconds for each recv, not for the whole message, so that a silent sender cannot
        // hold up the thread for good.
        timeval wait{2, 0};
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        int32_t id = 0;
        uint32_t size = 0;
        if (!ReceiveAll(connection, &id, sizeof id) || !ReceiveAll(connection, &size, sizeof size) ||
            size > maxMessageSize)
            return;
        InstanceMessage message{id, std::string(size, '\0')};
        if (!ReceiveAll(connection, message.data.data(), size))
            return;
        std::function<void()> callback;
        {
            std::lock_guard lock(mutex);
            messages.push_back(std::move(message));
            // Copied so that it can be called without the lock, which lets it call TakeMessages
            // itself.
            callback = arrival;
        }
        // Sent once the message is in the queue and before the callback, so the sender does not
        // wait for the callback's work. If this send fails, the message stays queued.
        const char taken = 1;
        SendAll(connection, &taken, 1);
        if (callback)
            callback();
    }

    bool SendToInstance(const std::string& name, const std::string& program, int32_t id, const std::string& data)
    {
        const std::string folder = InstanceChannelFolder();
        if (folder.empty() || data.size() > maxMessageSize)
            return false;
        const int socket = Connect(folder + "/" + SocketName(name));
        if (socket < 0)
            return false;
        pid_t holder = 0;
        // The holder is checked before any data leaves. An empty `program` accepts any program of
        // this user; otherwise its path must match exactly, and an unreadable one does not.
        bool delivered = PeerIsSameUser(socket, &holder) && (program.empty() || ProgramOf(holder) == program);
        const auto size = static_cast<uint32_t>(data.size());
        char taken = 0;
        // Each step runs only if those before it succeeded. False does not prove that the message
        // was not taken, since the confirmation alone may have been lost.
        delivered = delivered && SendAll(socket, &id, sizeof id) && SendAll(socket, &size, sizeof size) &&
                    SendAll(socket, data.data(), data.size()) && ReceiveAll(socket, &taken, 1) && taken == 1;
        close(socket);
        return delivered;
    }
}
