// Start-up to a mapped window: the client program, started as a user starts it (its folders in a temporary folder,
// its site the local service on 127.0.0.1), beside a bare SDL2 program that opens a window of the same size on the
// same X server. Each iteration spawns the program, waits for the X server to map a window of that process
// (_NET_WM_PID) and ends the program. Needs an X server: run under xvfb-run.
//   time: spawn to MapNotify; cpu_ms: CPU time of the program's threads at that moment.

#include "DevService.h"
#include "tests/support/ProgramGroup.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/stat.h>

namespace
{
    using Clock = std::chrono::steady_clock;

    // The temporary folder the client lives in and the local service it asks.
    class Setting
    {
    public:
        Setting()
        {
            char pattern[] = "/tmp/vornek-bench-startup-XXXXXX";
            root = mkdtemp(pattern);
            std::filesystem::create_directories(root + "/Data/Vornek");
            std::filesystem::create_directories(root + "/runtime");
            chmod((root + "/runtime").c_str(), 0700);
            Vornek::DevService::Options options;
            options.dataFolder = root + "/service";
            service = std::make_unique<Vornek::DevService::Service>(options);
            started = service->Start();
            std::ofstream(root + "/Data/Vornek/clientsettings.json")
                << nlohmann::json{{"siteAddress", service->Origin()}}.dump();
        }
        ~Setting()
        {
            service.reset();
            std::filesystem::remove_all(root);
        }

        // This process's environment with the client's folders in the temporary folder and no session bus.
        std::vector<std::string> Environment() const
        {
            return Vornek::Testing::EnvironmentWith({"XDG_DATA_HOME=" + root + "/Data",
                                                     "XDG_RUNTIME_DIR=" + root + "/runtime", "HOME=" + root,
                                                     "DBUS_SESSION_BUS_ADDRESS=unix:path=" + root + "/none"});
        }

        bool started = false;

    private:
        std::string root;
        std::unique_ptr<Vornek::DevService::Service> service;
    };

    Setting& TheSetting()
    {
        static Setting setting;
        return setting;
    }

    long WindowPid(Display* display, Window window)
    {
        const Atom property = XInternAtom(display, "_NET_WM_PID", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data && count == 1 && format == 32)
            pid = long(*reinterpret_cast<unsigned long*>(data));
        if (data)
            XFree(data);
        return pid;
    }

    // Waits for the X server to map a window of the process; false after 20 s.
    bool WaitForMap(Display* display, pid_t pid)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline)
        {
            while (XPending(display) > 0)
            {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == MapNotify && WindowPid(display, event.xmap.window) == pid)
                    return true;
            }
            pollfd wait{ConnectionNumber(display), POLLIN, 0};
            poll(&wait, 1, 100);
        }
        return false;
    }

    // CPU time of every thread of the process so far, in milliseconds.
    double CpuMilliseconds(pid_t pid)
    {
        double total = 0;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
        {
            std::ifstream file(task.path() / "schedstat");
            double nanoseconds = 0;
            if (file >> nanoseconds)
                total += nanoseconds * 1e-6;
        }
        return total;
    }

    void StartToMappedWindow(benchmark::State& state, const std::string& program)
    {
        Setting& setting = TheSetting();
        Display* display = XOpenDisplay(nullptr);
        if (!display || !setting.started)
        {
            state.SkipWithError(display ? "the local service did not start" : "no X server (run under xvfb-run)");
            if (display)
                XCloseDisplay(display);
            return;
        }
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, False);
        const std::vector<std::string> environment = setting.Environment();
        double cpu = 0;
        for (auto _ : state)
        {
            const auto start = Clock::now();
            const pid_t pid = Vornek::Testing::StartInOwnGroup(program, environment);
            if (pid < 0)
            {
                state.SkipWithError("the program did not start");
                break;
            }
            const bool mapped = WaitForMap(display, pid);
            const auto end = Clock::now();
            cpu += CpuMilliseconds(pid);
            Vornek::Testing::EndGroup(pid, 2000);
            if (!mapped)
            {
                state.SkipWithError("no window was mapped");
                break;
            }
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        }
        state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
        XCloseDisplay(display);
    }

    void Client(benchmark::State& state)
    {
        StartToMappedWindow(state, VORNEK_CLIENT_PROGRAM);
    }
    BENCHMARK(Client)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

    void BareSdlWindow(benchmark::State& state)
    {
        StartToMappedWindow(state, VORNEK_BARE_WINDOW_PROGRAM);
    }
    BENCHMARK(BareSdlWindow)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
}
