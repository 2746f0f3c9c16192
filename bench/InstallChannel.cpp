// Installing a release channel of 50 files from the local service: the downloads (bytes per second from 127.0.0.1)
// and the run of the install script that moves them into place.

#include "client/ClientState.h"
#include "client/InstallCompletion.h"
#include "client/InstallFolders.h"
#include "client/InstallJob.h"
#include "core/Paths.h"
#include "platform/MessageBox.h"
#include "platform/SpecialFolders.h"

#include "DevService.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

using namespace Vornek;

namespace
{
    const int fileCount = 50;
    // 1 << 20 is 1,048,576 bytes, so the channel of 50 files holds 52,428,800 bytes.
    const std::size_t fileSize = 1 << 20;
    const long long channelTime = 1735689600;

    // Owns one temporary folder holding the service's data, the install target and the desktop,
    // and points the client's global state at the local service.
    class Setting
    {
    public:
        Setting()
        {
            // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not
            // a string literal.
            char pattern[] = "/tmp/vornek-bench-XXXXXX";
            root = mkdtemp(pattern);
            Platform::SetSpecialFolderRoot(root);
            // Answers each message box with Ok at once, so that no prompt waits for a user in the
            // middle of a run.
            Platform::SetMessageBoxHandler([](const Platform::MessageBoxRequest&) { return Platform::MessageBoxAnswer::Ok; });
            std::filesystem::create_directories(root + "/Desktop");
            DevService::Options options;
            options.dataFolder = root + "/service";
            service = std::make_unique<DevService::Service>(options);
            std::vector<DevService::ReleaseFile> files;
            // Each file is one letter repeated: File0 is all 'a', File25 all 'z', and File26
            // starts again at 'a'.
            for (int i = 0; i < fileCount; ++i)
                files.push_back({"common/Data/File" + std::to_string(i) + ".pak", std::string(fileSize, char('a' + i % 26)),
                                 channelTime});
            service->Start();
            service->AddChannel("big", std::move(files), channelTime);
            Client::siteAddress = service->Origin();
            Client::settings = nlohmann::json::object();
            Client::SetUserToken(service->GrantToken("demo"));
        }
        ~Setting()
        {
            // The service goes first because its data folder lies under root; left to member
            // destruction, it would outlive the folder.
            service.reset();
            std::filesystem::remove_all(root);
        }

        WString InstallPath() const { return WString(root + "/install"); }

        // Drops both the installed files and the downloads, so no iteration starts with files left
        // by the one before.
        void Clear() const
        {
            std::filesystem::remove_all(root + "/install");
            std::filesystem::create_directories(root + "/install");
            std::filesystem::remove_all(Core::NativePath(Client::DownloadsFolder()));
        }

    private:
        std::string root;
        std::unique_ptr<DevService::Service> service;
    };

    // Built on the first call and kept until exit. Both benchmarks make that call with timing
    // paused, so filling and starting the service is not measured.
    Setting& World()
    {
        static Setting setting;
        return setting;
    }

    void DownloadChannel(benchmark::State& state)
    {
        for (auto _ : state)
        {
            state.PauseTiming();
            World().Clear();
            const auto job = Client::MakeInstallJob(World().InstallPath(), WString("big"), 0);
            state.ResumeTiming();
            if (!Client::DownloadAndPrepare(*job))
                state.SkipWithError(job->error.ToUtf8String().c_str());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * fileCount * int64_t(fileSize));
    }

    // The download is repeated untimed for each iteration, because the script moves the downloaded
    // files away and Clear removes the rest.
    void RunInstallScript(benchmark::State& state)
    {
        for (auto _ : state)
        {
            state.PauseTiming();
            World().Clear();
            const auto job = Client::MakeInstallJob(World().InstallPath(), WString("big"), 0);
            if (!Client::DownloadAndPrepare(*job))
                state.SkipWithError(job->error.ToUtf8String().c_str());
            state.ResumeTiming();
            if (Client::CompleteInstall(*job, false, channelTime) != Client::InstallOutcome::Installed)
                state.SkipWithError("the install script failed");
        }
        state.counters["files"] = fileCount;
    }
}

// Wall time is used because waiting on the network or disk uses no CPU time.
BENCHMARK(DownloadChannel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RunInstallScript)->Unit(benchmark::kMillisecond)->UseRealTime();
