#pragma once

// An install test's world on top of the client's: a signed-in demo user, an install folder and a desktop inside the
// temporary folder, message boxes answered and remembered, the desktop opener silenced, scripts run by the real sh
// with each run remembered, and short pauses between download tries. Everything is put back afterwards.

#include "ClientFixture.h"

#include "client/ClientSettings.h"
#include "client/InstallJob.h"
#include "core/Paths.h"
#include "platform/MessageBox.h"
#include "platform/ScriptRun.h"
#include "platform/ShellOpen.h"

#include <array>
#include <functional>
#include <filesystem>
#include <optional>
#include <set>

namespace Vornek::Testing
{
    struct ScriptRun
    {
        std::string script;
        bool elevated = false;
    };

    class InstallFixture : public ClientFixture
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(ClientFixture::SetUp());
            Client::settings = nlohmann::json::object();
            Client::SetUserToken(DemoToken());
            std::filesystem::create_directories(temp.Path("install"));
            std::filesystem::create_directories(temp.Path("Desktop"));
            previousBoxes = Platform::SetMessageBoxHandler([this](const Platform::MessageBoxRequest& request) {
                boxes.push_back(request.title + ": " + request.text);
                return Platform::MessageBoxAnswer::Ok;
            });
            previousOpener = Platform::SetDesktopOpener("/bin/true");
            previousRunner = Platform::SetScriptRunner([this](const std::string& script, bool elevated) {
                runs.push_back({script, elevated});
                if (beforeScript)
                    beforeScript();
                return elevatedAnswer && elevated ? *elevatedAnswer : Platform::RunScriptDirectly(script, false);
            });
            previousPauses = Client::downloadRetryPauses;
            Client::downloadRetryPauses = {1, 1, 1};
        }

        void TearDown() override
        {
            Client::downloadRetryPauses = previousPauses;
            Platform::SetScriptRunner(previousRunner);
            Platform::SetDesktopOpener(previousOpener);
            Platform::SetMessageBoxHandler(previousBoxes);
            ClientFixture::TearDown();
        }

        WString InstallPath() const { return WString(temp.Path("install")); }

        std::shared_ptr<Client::InstallJob> Job(const std::string& channel, uint64_t lastUpdateTime = 0,
                                                const WString& installPath = WString())
        {
            return Client::MakeInstallJob(installPath.empty() ? InstallPath() : installPath, WString(channel),
                                          lastUpdateTime);
        }

        // Runs a job's worker on its own thread to its end, as the panel does.
        std::shared_ptr<Client::InstallJob> Prepared(const std::shared_ptr<Client::InstallJob>& job)
        {
            const auto worker = CreateThread(Client::InstallWorker, job, true);
            worker->Wait();
            const auto result = std::dynamic_pointer_cast<String>(worker->GetResult());
            EXPECT_TRUE(result);
            if (result)
            {
                EXPECT_EQ(*result, job->error.empty() ? "success" : "fail");
            }
            return job;
        }

        // Every file below a folder of the temporary folder, relative to it.
        std::set<std::string> FilesIn(const std::string& folder) const
        {
            std::set<std::string> found;
            const std::filesystem::path root = temp.Path(folder);
            if (!std::filesystem::exists(root))
                return found;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
                if (!entry.is_directory())
                    found.insert(std::filesystem::relative(entry.path(), root).string());
            return found;
        }

        std::string DataPath(const std::string& relative) const { return "Data/Vornek/" + relative; }

        std::vector<std::string> boxes;
        std::vector<ScriptRun> runs;
        // When set, an elevated run answers this instead of running.
        std::optional<int> elevatedAnswer;
        // Called as each script starts, while the client waits for it.
        std::function<void()> beforeScript;

    private:
        Platform::MessageBoxHandler previousBoxes;
        std::string previousOpener;
        Platform::ScriptRunner previousRunner;
        std::array<int, 3> previousPauses{};
    };
}
