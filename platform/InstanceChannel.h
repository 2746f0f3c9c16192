#pragma once

// A same-user local channel by which a second instance of a program hands over to the first: a Unix socket in the
// user's private runtime folder. Only processes of the same user are heard, and a sender only talks to a holder
// of the same user.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Vornek::Platform
{
    struct InstanceMessage
    {
        int32_t id = 0;
        std::string data;
    };

    class InstanceChannel
    {
    public:
        InstanceChannel() = default;
        ~InstanceChannel();
        InstanceChannel(const InstanceChannel&) = delete;
        InstanceChannel& operator=(const InstanceChannel&) = delete;

        // Claims the channel `name` for this process; false when a live process of this user holds it (a channel
        // left behind by a process that ended is taken over) or the runtime folder cannot be used.
        bool Claim(const std::string& name);
        // Called on the channel's own thread after each message arrives (to wake the main thread).
        void SetArrivalCallback(std::function<void()> callback);
        // The messages received since the last call, oldest first.
        std::vector<InstanceMessage> TakeMessages();

    private:
        void Serve();
        void Receive(int connection);

        int listener = -1;
        int wakePipe[2] = {-1, -1};
        std::string socketPath;
        std::thread server;
        std::mutex mutex;
        std::vector<InstanceMessage> messages;
        std::function<void()> arrival;
    };

    // Sends a message to the holder of the channel `name` and waits until it has taken it. With a `program`, only
    // a holder running that program file (its full path) is sent to. True when delivered.
    bool SendToInstance(const std::string& name, const std::string& program, int32_t id, const std::string& data);

    // The private folder of the channels: the user's runtime folder (XDG_RUNTIME_DIR), else a folder of the user's
    // own under the temporary folder; empty when neither is safe to use.
    std::string InstanceChannelFolder();
    // Test seam: the folder to use instead (empty restores the real one).
    void SetInstanceChannelFolder(const std::string& folder);
}
