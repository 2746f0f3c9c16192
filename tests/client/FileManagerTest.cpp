// The file manager's properties view asked for over a private session bus: true only when the file manager answers
// that it took the request.

#include "ClientFixture.h"
#include "PrivateSessionBus.h"

#include "client/ShellHelpers.h"
#include "platform/FileManagerRequest.h"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Vornek;
using namespace Vornek::Client;

namespace
{
    // A file manager of the test's own on the bus at `address`, answering every properties request as told.
    class FakeFileManager
    {
    public:
        enum class Answer
        {
            Accept,
            Refuse,
            Never,
        };

        // Returns only after the worker has finished setting up, whether that worked or not.
        // Callers must therefore check Ready() before they send a request.
        FakeFileManager(const std::string& address, Answer answer) : address(address), answer(answer)
        {
            worker = std::thread([this] { Serve(); });
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return started; });
        }

        // The quit is posted to the worker's context instead of being called from this thread. If
        // the worker has not entered its loop yet, the posted call waits there and runs once the
        // loop does, whereas a direct quit at that moment would have no effect and join would wait
        // forever.
        ~FakeFileManager()
        {
            if (context)
                g_main_context_invoke(context, [](gpointer loop) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(loop));
                    return G_SOURCE_REMOVE;
                }, loop);
            worker.join();
        }

        FakeFileManager(const FakeFileManager&) = delete;
        FakeFileManager& operator=(const FakeFileManager&) = delete;

        // Read without the lock: the worker sets it before it announces the start under the mutex,
        // and the constructor waits for that announcement.
        bool Ready() const { return ready; }

        // The items of every request so far, in order.
        std::vector<std::string> Items()
        {
            const std::lock_guard lock(mutex);
            return items;
        }

    private:
        // Runs on the worker thread, because the object is registered while the worker's own
        // context is the thread's default.
        static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
        {
            auto& manager = *static_cast<FakeFileManager*>(self);
            if (std::string(method) != "ShowItemProperties")
            {
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "");
                return;
            }
            GVariantIter* uris = nullptr;
            const gchar* startup = nullptr;
            // The array comes back as an iterator that has to be freed, while strings read with &
            // still belong to the parameters and are not freed.
            g_variant_get(parameters, "(as&s)", &uris, &startup);
            const gchar* uri = nullptr;
            {
                // The items are stored before any answer goes out, so a caller that has its reply
                // already finds them in Items(). The lock ends with this block and is not held
                // while answering.
                const std::lock_guard lock(manager.mutex);
                while (g_variant_iter_next(uris, "&s", &uri))
                    manager.items.emplace_back(uri);
            }
            g_variant_iter_free(uris);
            // Accepting returns an empty reply, as the method has no output. For Never the
            // invocation is kept with an extra reference and no reply is sent, which leaves the
            // caller to its own time limit.
            if (manager.answer == Answer::Accept)
                g_dbus_method_invocation_return_value(invocation, nullptr);
            else if (manager.answer == Answer::Refuse)
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                           "cannot show it");
            else
                manager.unanswered.push_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));
        }

        // The worker's whole life: connect, publish the object, take the name, report the start,
        // serve until told to quit, then release everything on the same thread.
        void Serve()
        {
            GMainContext* own = g_main_context_new();
            // Has to come before the connection and the registration, since GDBus delivers calls
            // to the context that is the thread's default at registration. With the global context
            // nobody would run them.
            g_main_context_push_thread_default(own);
            GMainLoop* running = g_main_loop_new(own, FALSE);
            // The second flag makes GDBus greet the bus, without which the connection gets no name
            // and cannot send bus calls.
            const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
            GDBusConnection* bus =
                g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
                "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItemProperties'>"
                "<arg type='as' name='URIs' direction='in'/><arg type='s' name='StartupId' direction='in'/>"
                "</method></interface></node>",
                nullptr);
            static const GDBusInterfaceVTable vtable = {&OnCall, nullptr, nullptr, {}};
            if (bus && node)
            {
                // Losing the bus must not end the test process.
                g_dbus_connection_set_exit_on_close(bus, FALSE);
                // The object is registered before the name is requested, so a call that arrives as
                // soon as the name is taken already finds it.
                const guint id = g_dbus_connection_register_object(
                    bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this, nullptr, nullptr);
                GVariant* owned = g_dbus_connection_call_sync(
                    bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                    g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"),
                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
                ready = id != 0 && owned;
                if (owned)
                    g_variant_unref(owned);
            }
            {
                // Announced even when the connection or the registration failed, since the
                // constructor would otherwise wait forever.
                const std::lock_guard lock(mutex);
                context = own;
                loop = running;
                started = true;
            }
            changed.notify_all();
            if (ready)
                g_main_loop_run(running);
            // The loop has ended, so no further call can add to the list. This drops the
            // references taken in OnCall.
            for (GDBusMethodInvocation* invocation : unanswered)
                g_object_unref(invocation);
            if (node)
                g_dbus_node_info_unref(node);
            if (bus)
            {
                // Closing gives the bus name up, and it happens before the destructor's join
                // returns, so the next manager on the same bus can take the name.
                g_dbus_connection_close_sync(bus, nullptr, nullptr);
                g_object_unref(bus);
            }
            g_main_loop_unref(running);
            g_main_context_pop_thread_default(own);
            g_main_context_unref(own);
        }

        std::string address;
        Answer answer;
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false;
        bool ready = false;
        // Both belong to Serve, which also frees them; the destructor only borrows them to stop
        // the loop.
        GMainContext* context = nullptr;
        GMainLoop* loop = nullptr;
        std::vector<std::string> items;
        // Used on the worker thread alone, by OnCall and the end of Serve, and so not covered by
        // the mutex.
        std::vector<GDBusMethodInvocation*> unanswered;
        std::thread worker;
    };

    class FileManager : public Testing::ClientFixture
    {
    };
}

TEST_F(FileManager, PropertiesAreShownOnlyWhenTheFileManagerTakesTheRequest)
{
    const std::string file = temp.Write("My Files/report #1.txt", "text");
    // The space must arrive as %20 and the # as %23, which would otherwise begin a fragment; the
    // slashes stay as they are.
    const std::string uri = "file://" + temp.Path("My%20Files/report%20%231.txt");
    EXPECT_FALSE(ShowFileProperties(WString(file), nullptr)) << "no session bus";

    Testing::PrivateSessionBus bus(temp);
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
    EXPECT_FALSE(ShowFileProperties(WString(file), nullptr)) << "a bus without a file manager";

    struct Case
    {
        const char* name;
        FakeFileManager::Answer answer;
        bool shown;
    };
    for (const Case& c : {Case{"accepted", FakeFileManager::Answer::Accept, true},
                          Case{"refused", FakeFileManager::Answer::Refuse, false}})
    {
        // Lives for one case only: its destructor frees the name before the next case claims it.
        FakeFileManager manager(bus.Address(), c.answer);
        ASSERT_TRUE(manager.Ready()) << c.name;
        EXPECT_EQ(ShowFileProperties(WString(file), nullptr), c.shown) << c.name;
        // A refused request is recorded too, which shows that the false came from the answer and
        // not from a request that was never sent.
        EXPECT_EQ(manager.Items(), std::vector<std::string>{uri}) << c.name;
    }
}

TEST_F(FileManager, AFileManagerThatNeverAnswersIsGivenUpOnInTime)
{
    Testing::PrivateSessionBus bus(temp);
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
    FakeFileManager manager(bus.Address(), FakeFileManager::Answer::Never);
    ASSERT_TRUE(manager.Ready());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Platform::ShowItemProperties({"file:///tmp/a", "file:///tmp/b"}, 300));
    // Far below the 25 seconds GDBus waits by default, so a limit that is not passed on would fail
    // here, while a slow machine still has room.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(manager.Items(), (std::vector<std::string>{"file:///tmp/a", "file:///tmp/b"}));
}
