#include "ClientFixture.h"

#include "core/SystemServices.h"
#include "tests/support/CommandRun.h"
#include "tests/support/ProgramGroup.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Vornek;

namespace
{
    long WindowPid(Display* display, Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                               &type, &format, &count, &after, &data) == Success &&
            data && count == 1 && format == 32)
            pid = long(*reinterpret_cast<unsigned long*>(data));
        if (data)
            XFree(data);
        return pid;
    }

    // A window's title as UTF-8: the desktop's _NET_WM_NAME when it has one (what a UTF-8 locale sets), else the
    // WM_NAME the X server holds, converted from its own encoding.
    std::string WindowTitle(Display* display, Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                               XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 8)
            title.assign(reinterpret_cast<const char*>(data), count);
        if (data)
            XFree(data);
        if (!title.empty())
            return title;
        XTextProperty property{};
        if (XGetWMName(display, window, &property) && property.value)
        {
            char** list = nullptr;
            int pieces = 0;
            if (Xutf8TextPropertyToTextList(display, &property, &list, &pieces) >= Success && list)
            {
                for (int i = 0; i < pieces; ++i)
                    title += list[i];
                XFreeStringList(list);
            }
            XFree(property.value);
        }
        return title;
    }

    // The process group of a process; -1 when it has ended.
    long GroupOf(long pid)
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (pid <= 0 || !std::getline(stat, line))
            return -1;
        // The fields after the command name (which may hold spaces) in its parentheses: state, parent, group.
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        std::string state;
        long parent = 0, group = -1;
        rest >> state >> parent >> group;
        return group;
    }

    struct ShownWindow
    {
        Window id;
        long pid; // -1 for a window that does not name its process
        long group; // the process group of that process; -1 when unknown
        std::string title;
        int width, height;
    };

    // The top-level windows the X server shows.
    std::vector<ShownWindow> ShownWindows()
    {
        std::vector<ShownWindow> shown;
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return shown;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
            for (unsigned int i = 0; i < count; ++i)
            {
                XWindowAttributes attributes;
                if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
                    continue;
                const long pid = WindowPid(display, children[i]);
                shown.push_back({children[i], pid, GroupOf(pid), WindowTitle(display, children[i]), attributes.width,
                                 attributes.height});
            }
        if (children)
            XFree(children);
        XCloseDisplay(display);
        return shown;
    }

    // The client program run as a user would, with its folders inside the test's temporary folder and its site
    // set to the local service.
    class ClientProgramDisplay : public Testing::ClientFixture
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(ClientFixture::SetUp());
            std::filesystem::create_directories(temp.Path("Data/Vornek"));
            std::ofstream(temp.Path("Data/Vornek/clientsettings.json"))
                << nlohmann::json{{"siteAddress", service->Origin()}}.dump();
            runtime = temp.MakeFolder("runtime");
            chmod(runtime.c_str(), 0700);
        }

        void TearDown() override
        {
            for (const pid_t pid : started)
                Testing::EndGroup(pid);
            ClientFixture::TearDown();
        }

        // The build puts the program in client/ beside the tests' folder.
        static std::string Program()
        {
            return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "client/vornek")
                .string();
        }

        pid_t Start()
        {
            const pid_t pid = Testing::StartInOwnGroup(
                Program(), Testing::EnvironmentWith({"XDG_DATA_HOME=" + temp.Path("Data"), "XDG_RUNTIME_DIR=" + runtime,
                                                   "HOME=" + temp.Path()}));
            EXPECT_GT(pid, 0);
            if (pid > 0)
                started.push_back(pid);
            return pid;
        }

        // The exit status of a process once it ended within the time; -2 when it still runs.
        int ExitOf(pid_t pid, int milliseconds)
        {
            const uint64_t deadline = Millisecs() + static_cast<uint64_t>(milliseconds);
            do
            {
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid)
                {
                    std::erase(started, pid);
                    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                }
                Sleep(20);
            } while (Millisecs() < deadline);
            return -2;
        }

        // A local service that no longer lists this client's version, named in the client's settings.
        void StartRetiringService()
        {
            DevService::Options retired;
            retired.clientVersions = {"25"};
            StartService(retired);
            std::ofstream(temp.Path("Data/Vornek/clientsettings.json"))
                << nlohmann::json{{"siteAddress", service->Origin()}}.dump();
        }

        // Waits until the local service has been asked for `path`; the number of requests for it.
        std::size_t RequestsOnceAsked(const std::string& path)
        {
            const uint64_t deadline = Millisecs() + 20000;
            while (service->RequestsFor(path).empty() && Millisecs() < deadline)
                Sleep(20);
            return service->RequestsFor(path).size();
        }

        std::string runtime;
        std::vector<pid_t> started;
    };
}

// "--help" prints the usage on the standard output and ends at once with 0: no window, no question to the site and
// no claim on the single-instance channel.
TEST_F(ClientProgramDisplay, HelpPrintsTheUsageAndEndsWithoutStarting)
{
    for (const char* argument : {"--help", "-h"})
    {
        const std::string command = "env XDG_DATA_HOME='" + temp.Path("Data") + "' XDG_RUNTIME_DIR='" + runtime +
                                    "' HOME='" + temp.Path() + "' timeout 20 '" + Program() + "' " + argument +
                                    " 2>/dev/null </dev/null";
        const Testing::CommandRun run = Testing::RunCommand(command);
        EXPECT_EQ(run.status, 0) << argument << ": " << run.output;
        EXPECT_EQ(run.output.rfind("Usage: vornek\n", 0), 0u) << argument << ": " << run.output;
        EXPECT_NE(run.output.find("vornek-console --help"), std::string::npos) << run.output;
    }
    EXPECT_TRUE(service->Requests().empty()) << "the site was asked";
    EXPECT_FALSE(std::filesystem::exists(runtime + "/vornek-Vornek-Client.socket"));
}

TEST_F(ClientProgramDisplay, SecondClientHandsOverToTheFirstAndEndsWithOne)
{
    const pid_t first = Start();
    const std::string channel = runtime + "/vornek-Vornek-Client.socket";
    const uint64_t deadline = Millisecs() + 20000;
    while (!std::filesystem::exists(channel) && Millisecs() < deadline)
        Sleep(20);
    ASSERT_TRUE(std::filesystem::exists(channel)) << "the first client did not start";
    // The version check runs once the window is up.
    EXPECT_EQ(RequestsOnceAsked("/appdata/vornek/appinfo.json"), 1u) << "the version check";

    const pid_t second = Start();
    EXPECT_EQ(ExitOf(second, 20000), 1);
    EXPECT_EQ(ExitOf(first, 500), -2) << "the first client runs on";
}

TEST_F(ClientProgramDisplay, RetiredClientVersionStopsAtItsMessage)
{
    StartRetiringService();
    // Windows shown before the client starts belong to other runs (or to this test program).
    std::vector<Window> before;
    for (const ShownWindow& window : ShownWindows())
        before.push_back(window.id);
    const pid_t client = Start();
    ASSERT_EQ(RequestsOnceAsked("/appdata/vornek/appinfo.json"), 1u);
    // It hides its window and waits in its message box ("no longer supported"), asking the site nothing more.
    const auto clientShown = [client](const ShownWindow& window) { return window.pid == client; };
    // The box is drawn by a process of its own (which names no process on its window) under the client's title; a
    // window that names a process outside the client's group is another run's.
    const auto messageBox = [client, &before](const ShownWindow& window) {
        const bool ours = window.pid == -1 || (window.pid != client && window.group == client);
        return ours && std::ranges::find(before, window.id) == before.end() && window.title == "Vornek Client";
    };
    std::vector<ShownWindow> shown;
    const uint64_t deadline = Millisecs() + 20000;
    do
    {
        Sleep(20);
        shown = ShownWindows();
    } while ((std::ranges::any_of(shown, clientShown) || !std::ranges::any_of(shown, messageBox)) &&
             Millisecs() < deadline);
    EXPECT_FALSE(std::ranges::any_of(shown, clientShown)) << "the client's window is hidden";
    EXPECT_EQ(std::ranges::count_if(shown, messageBox), 1) << "its message box is up";
    EXPECT_EQ(ExitOf(client, 500), -2) << "the message box waits for the user";
    EXPECT_EQ(service->Requests().size(), 1u) << "nothing after the version check";
}

TEST_F(ClientProgramDisplay, SavedSignInChecksTheVersionBeforeTheWindow)
{
    // A saved sign-in builds its pages with the site's release channels, which follow the version check: a
    // retired client stops at its message before claiming the channel or opening its window.
    StartRetiringService();
    // A record from before the desktop's secret store kept tokens.
    std::ofstream(temp.Path("Data/Vornek/userdata.json"))
        << nlohmann::json{{"authenticationToken", "saved-token"}}.dump();
    const pid_t client = Start();
    ASSERT_EQ(RequestsOnceAsked("/appdata/vornek/appinfo.json"), 1u);
    EXPECT_EQ(ExitOf(client, 1000), -2) << "the message box is up";
    EXPECT_FALSE(std::filesystem::exists(runtime + "/vornek-Vornek-Client.socket"));
    EXPECT_EQ(service->Requests().size(), 1u) << "nothing after the version check";
}
