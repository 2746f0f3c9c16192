#pragma once

#include "client/ChannelInfo.h"
#include "client/GetChannelsInfo.h"
#include "client/InstallJob.h"
#include "client/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Vornek
{
    class Button;
    class ComboBox;
    class Label;
    class Mutex;
    class ProgressBar;
    class Thread;
    class Timer;
}

namespace Vornek::Hub
{
    // The "Updates" page: installs, updates, launches and uninstalls the engine and its editor by release channel,
    // and asks the web service once a minute whether the installed channel has a newer version.
    class InstallPanel : public UIElement
    {
    public:
        using ChannelInfo = Client::ChannelInfo;
        using GetChannelsInfo = Client::GetChannelsInfo;
        using DownloadInfo = Client::InstallJob;

        ~InstallPanel() override;
        bool ProcessEvent(const Event& event) override;
        // Places the buttons: "Cancel", "Install" and a lone "Uninstall" centred, or "Update" and "Uninstall" side by
        // side with an 8-pixel gap in the middle; all take the size of "Cancel".
        void UpdateLayout() override;

        virtual bool IsInstalled();
        // Tells the running job to stop and drops it; the worker ends on its own.
        virtual void CancelDownload();
        virtual void ClearUpdateFiles();
        // The plain query: fills `versions` from the service; false without a token.
        virtual bool QueryVersions();
        virtual void ClearProgressChanged();
        // Queries the channels on this thread and shows the result; false without a token or a usable reply.
        virtual bool CheckForUpdates();
        virtual bool DownloadAndPrepare(WString installPath, WString version, std::shared_ptr<DownloadInfo> job);
        // Makes the page at 0, 0 of `parent` (the place given is not used), hidden, and runs the first check.
        virtual void Build(int x, int y, int width, int height, std::shared_ptr<Widget> parent);
        // Puts a query result into the channel list and the status view; dropped while a job is watched.
        virtual void ApplyChannelsInfo(std::shared_ptr<GetChannelsInfo> info);

        bool finishing = false;
        std::shared_ptr<DownloadInfo> job;
        uint64_t lastQueryTime = 0;
        std::shared_ptr<Thread> worker;
        std::shared_ptr<Timer> pollTimer;
        // Read by the side panel.
        bool updateAvailable = false;
        std::shared_ptr<Thread> queryThread;
        std::shared_ptr<Timer> checkTimer;
        std::shared_ptr<Timer> watchTimer;
        std::shared_ptr<Button> launchButton;
        std::shared_ptr<Label> channelLabel;
        std::shared_ptr<Button> cancelButton;
        std::shared_ptr<ProgressBar> progressBar;
        std::shared_ptr<Label> statusLabel;
        std::shared_ptr<Button> updateButton;
        std::shared_ptr<Panel> statusPanel;
        std::shared_ptr<Panel> panel;
        std::shared_ptr<Button> installButton;
        std::shared_ptr<ComboBox> channelCombo;
        std::shared_ptr<Button> uninstallButton;
        std::vector<ChannelInfo> versions;
        // The overall fraction of the job's bytes fetched, written by the worker under `mutex`.
        float progress = 0.0f;
        std::shared_ptr<Mutex> mutex;

        // Told whenever the update state changes, so the side panel can light or dim its bar.
        std::function<void(bool available)> updateStateChanged;
        // Ends the process after the quit event was handled; by default exits with code 0.
        std::function<void()> endProcess;

    private:
        void StartJob(bool install);
        void PollJob();
        void CompleteJob();
        void ResetAfterFailure();
        void CancelSequence();
        void WatchStep();
        void BackgroundCheck();
        void Uninstall();
        void Quit();
        void ShowUpToDate();
        void ShowUpdateAvailable();
        std::optional<uint64_t> ChannelTime(const WString& name) const;
        void ShowUpdateState(bool available);
        // Takes an update that a script left to the user has installed since (see `Client::TakeInstalledUpdate`).
        bool TakeInstalledUpdate();
    };
}
