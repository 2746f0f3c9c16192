/*
 * Runs the page through which a release channel is installed, updated, launched and removed,
 * switching between a channel list and a status view laid over it. ProcessEvent routes clicks and
 * timer ticks: StartJob hands a job to a worker thread, PollJob follows it, and CompleteJob or
 * ResetAfterFailure puts the page back. The job's callback touches no widget; it only writes
 * `progress` under `mutex`, and PollJob carries the value to the bar. A visible progress bar marks
 * a running job and holds back channel results and the watch step. Build must come first, since it
 * makes the mutex and the widgets.
 */
#include "client/InstallPanel.h"

#include "client/ClientSettings.h"
#include "client/ClientState.h"
#include "client/ClientWindow.h"
#include "client/InstallCompletion.h"
#include "client/InstallFolders.h"
#include "client/ServiceRequests.h"
#include "client/Uninstall.h"
#include "client/UninstallRecord.h"
#include "core/Desktop.h"
#include "core/FileQueries.h"
#include "core/MessageBoxes.h"
#include "core/Mutex.h"
#include "core/Paths.h"
#include "core/SystemServices.h"
#include "core/Thread.h"
#include "core/Timer.h"
#include "gui/Button.h"
#include "gui/ComboBox.h"
#include "gui/Interface.h"
#include "gui/Label.h"
#include "gui/ProgressBar.h"
#include "gui/Window.h"
#include "platform/HeldInput.h"

#include <cstdlib>

namespace Vornek::Hub
{
    namespace
    {
        const int pollInterval = 100;
        const int checkInterval = 60000;
        const int watchInterval = 3000;
        const int quitWaitMilliseconds = 5000;
        // Shortest time between the starts of two background queries. Check ticks come 60000
        // apart, so a regular tick is not held back by it.
        const uint64_t queryGapMilliseconds = 3000;

        // Answers false when the settings are no object, the key is missing or its value is not a
        // boolean.
        bool ManualScripts()
        {
            if (!Client::settings.is_object())
                return false;
            const auto found = Client::settings.find("manualRunScripts");
            return found != Client::settings.end() && found->is_boolean() && found->get<bool>();
        }

        // A missing key gives 0, the value of a fresh install, so a caller needs no separate case
        // for settings that were never written.
        uint64_t SettingsSeconds(const char* key)
        {
            if (!Client::settings.is_object() || !Client::settings.contains(key))
                return 0;
            return Client::JsonSeconds(Client::settings[key]);
        }

        WString SettingsText(const char* key)
        {
            if (!Client::settings.is_object())
                return WString();
            const auto found = Client::settings.find(key);
            return found != Client::settings.end() && found->is_string() ? WString::FromUtf8Lossy(found->get<std::string>())
                                                                         : WString();
        }

        // Each query gets its own object, so a background query never shares its result with one
        // made on the calling thread.
        std::shared_ptr<Client::GetChannelsInfo> QueryOf(const String& token)
        {
            auto info = std::make_shared<Client::GetChannelsInfo>();
            info->token = token;
            return info;
        }
    }

    InstallPanel::~InstallPanel() = default;

    void InstallPanel::Build(int, int, int width, int height, std::shared_ptr<Widget> parent)
    {
        mutex = CreateMutex();
        updateAvailable = false;
        lastQueryTime = 0;
        // Comes before the channel label is filled below, because taking over an update that the
        // user's own script installed can change the "installChannel" setting shown there.
        Client::TakeInstalledUpdate();
        const int W = width;
        const int H = height;

        panel = CreatePanel(0, 0, width, height, parent, PANEL_DEFAULT);
        panel->SetColor(Vec4(0, 0, 0, 0), WIDGETCOLOR_BACKGROUND);
        panel->SetLayout(1, 1, 1, 1);
        CreateLabel(u"Updates", 0, 20, 200, 40, panel, LABEL_DEFAULT)->SetFontScale(1.8f);
        CreateLabel(u"Channel:", 100, 130, 300, 28, panel, LABEL_DEFAULT);
        channelCombo = CreateComboBox(100, 160, W - 200, 28, panel, 0);
        channelCombo->SetLayout(1, 1, 1, 0);
        installButton = CreateButton(u"Install", 100, 200, 110, 32, panel, BUTTON_DEFAULT);

        // The status view is a child of the page with the page's full size and an opaque place
        // above the channel list: showing or hiding this one panel switches between the two views.
        statusPanel = CreatePanel(0, 0, W, H, panel, PANEL_DEFAULT);
        statusPanel->SetColor(panel->GetInterface()->root->GetColor(WIDGETCOLOR_BACKGROUND), WIDGETCOLOR_BACKGROUND);
        statusPanel->SetHidden(true);
        statusPanel->SetLayout(1, 1, 1, 1);
        CreateLabel(u"Updates", 0, 20, 200, 40, statusPanel, LABEL_DEFAULT)->SetFontScale(1.8f);
        statusLabel = CreateLabel(u"Application is up to date", 100, 120, W - 200, 30, statusPanel, LABEL_CENTER);
        statusLabel->SetLayout(1, 1, 1, 0);
        channelLabel = CreateLabel(WString(), 100, 160, W - 200, 30, statusPanel, LABEL_CENTER);
        channelLabel->SetLayout(1, 1, 1, 0);
        channelLabel->SetText(SettingsText("installChannel"));
        // The bar's hidden state doubles as the "no job" mark that ApplyChannelsInfo and WatchStep
        // test, so it has to start hidden and be hidden again whenever a job ends.
        progressBar = CreateProgressBar(100, 160, W - 200, 18, statusPanel, 0);
        progressBar->SetLayout(1, 1, 1, 0);
        progressBar->SetHidden(true);
        progressBar->SetColor(progressBar->GetColor(WIDGETCOLOR_SUNKEN) * 0.5f, WIDGETCOLOR_SUNKEN);
        // The buttons of the status view take the height of "Install" in the page, so they appear
        // in the same row when the views switch. UpdateLayout later changes their x and size but
        // keeps this y.
        const int buttonY = installButton->GetPosition().y;
        cancelButton = CreateButton(u"Cancel", 240, buttonY, 110, 32, statusPanel, BUTTON_DEFAULT);
        cancelButton->SetHidden(true);
        updateButton = CreateButton(u"Update", 240, buttonY, 120, 32, statusPanel, BUTTON_DEFAULT);
        uninstallButton = CreateButton(u"Uninstall", 250, buttonY, 120, 32, statusPanel, BUTTON_DEFAULT);
        launchButton = CreateButton(u"Launch", W - 172, H - 60, 160, 48, statusPanel, BUTTON_OK);
        launchButton->SetLayout(0, 1, 0, 1);
        launchButton->SetFontScale(1.5f);

        if (FileType(Client::InstallFolder(), false) == 2 && IsInstalled())
        {
            statusPanel->SetHidden(false);
            UpdateLayout();
        }
        panel->SetHidden(true);

        watchTimer = CreateTimer(watchInterval);
        checkTimer = CreateTimer(checkInterval);
        Listen(EVENT_QUIT, nullptr);
        Listen(EVENT_TIMERTICK, checkTimer);
        Listen(EVENT_WIDGETACTION, cancelButton);
        Listen(EVENT_TIMERTICK, watchTimer);
        for (const auto& button : {installButton, launchButton, updateButton, uninstallButton})
            Listen(EVENT_WIDGETACTION, button);
        if (Client::window)
            Listen(EVENT_WINDOWSIZE, Client::window);

        // Runs on this thread, so Build does not return before the service has answered or the
        // query has failed. The widgets and the timers exist by now, as the result is written
        // straight into them.
        CheckForUpdates();
        UpdateLayout();
    }

    // With a status view 800 wide and "Cancel" 110 wide, a centred button starts at 345. The pair
    // starts at 286 and 404: the first ends at 396, which leaves the gap of 8. Since hiding
    // "Update" moves "Uninstall", this has to run after that button's visibility changes.
    void InstallPanel::UpdateLayout()
    {
        const int Wp = statusPanel->GetSize().x;
        const iVec2 size = cancelButton->GetSize();
        const int cy = cancelButton->GetPosition().y;
        cancelButton->SetShape((Wp - size.x) / 2, cy, size.x, size.y);
        if (updateButton->GetHidden())
            uninstallButton->SetShape((Wp - size.x) / 2, cy, size.x, size.y);
        else
        {
            updateButton->SetShape(Wp / 2 - size.x - 4, cy, size.x, size.y);
            uninstallButton->SetShape(Wp / 2 + 4, cy, size.x, size.y);
        }
        installButton->SetShape((Wp - size.x) / 2, installButton->GetPosition().y, size.x, size.y);
    }

    bool InstallPanel::IsInstalled()
    {
        return Client::IsInstalled();
    }

    void InstallPanel::CancelDownload()
    {
        // The flag has to be set before the pointer is dropped, because it is the only way this
        // method tells the worker to stop. Nothing is waited for here; a caller that needs the
        // worker's end must keep its own pointer, as Quit does.
        if (job)
        {
            job->Cancel();
            job.reset();
        }
        worker.reset();
    }

    void InstallPanel::ClearUpdateFiles()
    {
        Client::ClearUpdateFiles();
    }

    bool InstallPanel::QueryVersions()
    {
        // Cleared before the token is asked for, so without a token the list ends up empty instead
        // of keeping old entries. The combo box is not refilled here.
        versions.clear();
        const auto token = Client::GetUserToken();
        if (!token)
            return false;
        const auto info = std::static_pointer_cast<GetChannelsInfo>(Client::ChannelsWorker(QueryOf(*token)));
        versions = info->versions;
        return true;
    }

    void InstallPanel::ClearProgressChanged()
    {
        if (!job)
            return;
        // The flag belongs to the job, so the job's own mutex is taken and not the panel's, which
        // guards only the overall progress.
        Mutex::Scope hold(*job->mutex);
        job->progressChanged = false;
    }

    bool InstallPanel::CheckForUpdates()
    {
        const auto token = Client::GetUserToken();
        if (!token)
            return false;
        const auto info = std::static_pointer_cast<GetChannelsInfo>(Client::ChannelsWorker(QueryOf(*token)));
        ApplyChannelsInfo(info);
        return info->success;
    }

    // Does the whole download on the calling thread. StartJob does not come through here; its
    // worker enters by Client::InstallWorker.
    bool InstallPanel::DownloadAndPrepare(WString installPath, WString version, std::shared_ptr<DownloadInfo> download)
    {
        download->installPath = installPath;
        download->version = version;
        return Client::DownloadAndPrepare(*download);
    }

    void InstallPanel::ShowUpdateState(bool available)
    {
        // Stored before the callback runs, so a listener that reads `updateAvailable` already
        // finds the new value.
        updateAvailable = available;
        if (updateStateChanged)
            updateStateChanged(available);
    }

    void InstallPanel::ApplyChannelsInfo(std::shared_ptr<GetChannelsInfo> info)
    {
        // While a job is shown, a late query result must not refill the list or change the labels
        // and buttons that belong to the job. A null result, as from a failed cast in
        // BackgroundCheck, is dropped here too.
        if (!progressBar->GetHidden(true) || !info)
            return;
        TakeInstalledUpdate();
        if (info->success)
        {
            versions = info->versions;
            // The selection is read before the list is cleared, so a refresh keeps what the user
            // picked. With nothing selected the default channel is preferred, and an installation
            // overrides both with its own channel.
            const int selected = channelCombo->GetSelectedItem();
            WString preferred = selected >= 0 ? channelCombo->GetItemText(selected) : WString(Client::defaultChannel);
            channelCombo->ClearItems();
            if (IsInstalled())
                preferred = SettingsText("installChannel");
            const int choice = Client::PreferredChannel(versions, preferred);
            // Items are added in the order of `versions`, so an item's index is also its index
            // there. Uninstall relies on this when it looks up the selected channel's time.
            for (std::size_t i = 0; i < versions.size(); ++i)
                channelCombo->AddItem(versions[i].name, int(i) == choice);
            // The answer has three cases: true and false choose a view, while an empty one leaves
            // the status view and the update state as they were.
            const auto available =
                Client::UpdateAvailable(versions, SettingsText("installChannel"), SettingsSeconds("lastUpdateTime"));
            if (available == std::optional<bool>(true))
                ShowUpdateAvailable();
            else if (available)
                ShowUpToDate();
        }
        UpdateLayout();
    }

    // Without an installation this falls back to the channel list, where "Install" is the way on.
    // With one it changes the status view's content but does not bring a hidden view back;
    // WatchStep does that.
    void InstallPanel::ShowUpdateAvailable()
    {
        updateButton->SetHidden(false);
        statusLabel->SetText(u"An update is available");
        if (!IsInstalled())
            statusPanel->SetHidden(true);
        UpdateLayout();
        installButton->Enable();
        ShowUpdateState(true);
    }

    void InstallPanel::ShowUpToDate()
    {
        const bool installed = IsInstalled();
        updateButton->SetHidden(true);
        // Without an installation the page keeps its channel list: "up to date" would say something untrue.
        statusPanel->SetHidden(!installed);
        UpdateLayout();
        statusLabel->SetText(u"Application is up to date");
        uninstallButton->SetHidden(!installed);
        launchButton->SetHidden(!installed);
        ShowUpdateState(false);
    }

    bool InstallPanel::ProcessEvent(const Event& event)
    {
        if (event.id == EVENT_WINDOWSIZE && Client::window && event.source == Client::window)
            UpdateLayout();
        if (event.id == EVENT_QUIT)
        {
            Quit();
            return true;
        }
        if (event.id == EVENT_WIDGETACTION && event.source == cancelButton)
            CancelSequence();
        // Watch ticks are passed over while a poll timer exists, so the watch step cannot switch
        // views under a running job.
        if (event.id == EVENT_TIMERTICK && event.source == watchTimer && !pollTimer)
        {
            WatchStep();
            return false;
        }
        if (event.id == EVENT_WIDGETACTION && event.source == uninstallButton)
        {
            Uninstall();
            return false;
        }
        if (event.id == EVENT_TIMERTICK && event.source == checkTimer)
        {
            BackgroundCheck();
            return false;
        }
        if (event.id == EVENT_WIDGETACTION && event.source == launchButton)
        {
            Client::LaunchEditor();
            return true;
        }
        if (event.id == EVENT_WIDGETACTION && (event.source == installButton || event.source == updateButton))
        {
            StartJob(event.source == installButton);
            return false;
        }
        // The pointer is tested first because it is empty outside a job, and a tick without a
        // source would otherwise compare equal to it.
        if (event.id == EVENT_TIMERTICK && pollTimer && event.source == pollTimer)
            PollJob();
        return true;
    }

    void InstallPanel::Quit()
    {
        if (worker)
        {
            // CancelDownload drops `worker`, so a second pointer is needed to wait on the thread.
            // The wait gives the cancelled transfer up to 5000 milliseconds to notice the flag
            // before the process goes on to end.
            const auto kept = worker;
            CancelDownload();
            kept->Wait(quitWaitMilliseconds);
        }
        if (Client::window)
            Client::window->SetHidden(true);
        // Saving has to come before the process is ended, since std::exit does not return.
        Client::SaveSettings();
        Client::SaveUserRecord();
        if (endProcess)
            endProcess();
        else
            std::exit(0);
    }

    void InstallPanel::CancelSequence()
    {
        // The job is cancelled before the poll timer goes, and with both gone PollJob can no
        // longer report the outcome of the abandoned worker. The buttons then return to the state
        // before the start, with "Update" offered again.
        CancelDownload();
        job.reset();
        pollTimer.reset();
        progressBar->SetHidden(true);
        updateButton->SetHidden(false);
        statusLabel->SetText(u"An update is available");
        cancelButton->SetHidden(true);
        channelLabel->SetHidden(false);
        uninstallButton->SetHidden(false);
        launchButton->SetHidden(false);
        UpdateLayout();
        if (!IsInstalled())
            statusPanel->SetHidden(true);
        worker.reset();
        pollTimer.reset();
    }

    void InstallPanel::StartJob(bool install)
    {
        const int index = channelCombo->GetSelectedItem();
        if (index < 0)
            return;
        // A new installation forgets the earlier update time, and the job made below reads it back
        // as 0. No archive then counts as already unpacked. An update keeps the time and can skip
        // archives that are not newer.
        if (install)
        {
            Client::settings["lastUpdateTime"] = 0;
            Client::SaveSettings();
        }
        {
            Mutex::Scope hold(*mutex);
            progress = 0.0f;
        }
        // A visible channel label means that the status view is in use, so an update stays on the
        // installed channel whatever the list has selected. This must be read before the label is
        // hidden further down.
        WString version = channelCombo->GetItemText(index);
        if (!channelLabel->GetHidden(true))
            version = channelLabel->GetText();
        job = Client::MakeInstallJob(Client::InstallFolder(), version, SettingsSeconds("lastUpdateTime"));
        // The panel owns the job and the job owns this callback, so a shared pointer here would
        // keep both alive in a circle. With the weak one, a report that arrives after the panel is
        // gone does nothing.
        const std::weak_ptr<InstallPanel> self = std::static_pointer_cast<InstallPanel>(shared_from_this());
        job->reportOverall = [self](float fraction) {
            if (const auto owner = self.lock())
            {
                Mutex::Scope hold(*owner->mutex);
                owner->progress = fraction;
            }
        };
        pollTimer = CreateTimer(pollInterval);
        cancelButton->SetHidden(false);
        statusLabel->SetText(u"Downloading...");
        updateButton->SetHidden(true);
        channelLabel->SetHidden(true);
        uninstallButton->SetHidden(true);
        launchButton->SetHidden(true);
        progressBar->SetProgress(0);
        progressBar->SetHidden(false);
        statusPanel->SetHidden(false);
        // Started last among the job's preparations: the callback must be in place before the
        // worker can call it, and `progress` must be back at 0 before the first report is written.
        worker = CreateThread(Client::InstallWorker, job, true);
        Listen(EVENT_TIMERTICK, pollTimer);
        UpdateLayout();
    }

    void InstallPanel::PollJob()
    {
        {
            Mutex::Scope hold(*mutex);
            progressBar->SetProgress(progress);
        }
        // `finishing` keeps a further tick from completing the same job twice, and a missing job
        // or worker means that it was cancelled. Once the thread has finished it no longer writes
        // to the job, so the error text is read below without the lock.
        if (!worker || worker->GetState() != Thread::Finished || finishing || !job)
            return;
        if (!job->error.empty())
        {
            // Dropped before the message is shown, so a tick that arrives while it is open finds
            // no poll timer and cannot report the same failure again.
            pollTimer.reset();
            Notify(job->error, u"Error", true);
            ResetAfterFailure();
            return;
        }
        finishing = true;
        // Every file is here: the bar shows its end while the script runs, which the window waits for. Nothing can
        // be cancelled then, so "Cancel" goes.
        progressBar->SetProgress(1.0f);
        statusLabel->SetText(u"Installing...");
        cancelButton->SetHidden(true);
        // Painted at once, because the script keeps this thread busy and the new text would
        // otherwise not appear until it is over.
        if (Client::window)
            Client::window->Paint(0, 0, Client::window->ClientSize().x, Client::window->ClientSize().y);
        // Anything but the String "success", including no result or one of another type, counts as
        // a failure. The job's own error was handled above, so only a general message is left to
        // give.
        const auto result = std::dynamic_pointer_cast<String>(worker->GetResult());
        if (!result || *result != "success")
        {
            Notify(u"Update failed.", u"Error", true);
            ResetAfterFailure();
            return;
        }
        CompleteJob();
    }

    // Empty when the channel is not in the last list received. If a name occurs twice, the later
    // entry's time is returned.
    std::optional<uint64_t> InstallPanel::ChannelTime(const WString& name) const
    {
        std::optional<uint64_t> time;
        for (const ChannelInfo& channel : versions)
            if (channel.name == name)
                time = channel.time;
        return time;
    }

    void InstallPanel::CompleteJob()
    {
        // A pointer of its own keeps the job alive through the completion and the lookup of its
        // version, even if the member is dropped in the meantime.
        const auto finished = job;
        const Client::InstallOutcome outcome =
            Client::CompleteInstall(*finished, ManualScripts(), ChannelTime(finished->version));
        // A click made while the script ran (on "Cancel") must not land on "Uninstall", which takes its place.
        Platform::DropInputMadeMeanwhile();
        job.reset();
        worker.reset();
        pollTimer.reset();
        cancelButton->SetHidden(true);
        progressBar->SetHidden(true);
        channelLabel->SetText(SettingsText("installChannel"));
        channelLabel->SetHidden(false);
        // Asked only after the completion, since the script may have just made the first
        // installation. The buttons and the choice of view below depend on the new answer.
        const bool installed = IsInstalled();
        uninstallButton->SetHidden(!installed);
        launchButton->SetHidden(!installed);
        if (outcome == Client::InstallOutcome::Installed)
        {
            updateButton->SetHidden(true);
            statusLabel->SetText(u"Application is up to date");
            ShowUpdateState(false);
        }
        else if (outcome == Client::InstallOutcome::LeftForUser)
        {
            // What the script brings is not there until the user runs it: without an earlier installation the
            // page shows the channel list, with one the update is still to come ("Update" is not offered again).
            updateButton->SetHidden(true);
            statusLabel->SetText(u"An update is available");
            if (!installed)
                statusPanel->SetHidden(true);
        }
        else
        {
            updateButton->SetHidden(false);
            statusLabel->SetText(u"An update is available");
            if (!installed)
                statusPanel->SetHidden(true);
        }
        UpdateLayout();
        // Cleared last, when the job, worker and poll timer are gone, so neither PollJob nor the
        // watch step can act on a half-restored page.
        finishing = false;
    }

    // Used for failures of the download, before any script has run, so an earlier installation is
    // still there and gets its buttons back. Without one the page returns to the channel list.
    void InstallPanel::ResetAfterFailure()
    {
        if (!IsInstalled())
            statusPanel->SetHidden(true);
        progressBar->SetHidden(true);
        cancelButton->SetHidden(true);
        updateButton->SetHidden(false);
        uninstallButton->SetHidden(false);
        launchButton->SetHidden(false);
        channelLabel->SetHidden(false);
        statusLabel->SetText(u"An update is available");
        finishing = false;
        job.reset();
        worker.reset();
        pollTimer.reset();
        UpdateLayout();
    }

    void InstallPanel::WatchStep()
    {
        if (finishing || !progressBar->GetHidden(true))
            return;
        // The installation can come or go outside this page, when the user runs a script by hand.
        // If it is gone, the channel list returns. If it is there while the page shows the list,
        // the status view is brought up after a fresh check. Otherwise only an update installed in
        // the meantime causes a new check.
        if (!IsInstalled())
            statusPanel->SetHidden(true);
        else if (statusPanel->GetHidden(false) && !panel->GetHidden(false))
        {
            CheckForUpdates();
            statusPanel->SetHidden(false);
        }
        else if (TakeInstalledUpdate())
            CheckForUpdates();
    }

    bool InstallPanel::TakeInstalledUpdate()
    {
        // The settings are read again only after the update was taken, because that is what brings
        // the installed channel's name up to date.
        if (!Client::TakeInstalledUpdate())
            return false;
        channelLabel->SetText(SettingsText("installChannel"));
        return true;
    }

    void InstallPanel::BackgroundCheck()
    {
        // A result is collected by the first tick after its thread has finished, not when it
        // arrives: an answer to a query started on one tick is usually shown on the next, about a
        // minute later.
        if (queryThread && queryThread->GetState() == Thread::Finished)
        {
            ApplyChannelsInfo(std::dynamic_pointer_cast<GetChannelsInfo>(queryThread->GetResult()));
            queryThread.reset();
        }
        // A query still under way is left alone, so at most one background thread runs at a time
        // however slow the service is.
        if (queryThread)
            return;
        const uint64_t now = Millisecs();
        // A time of 0 means that no background query was made yet and lets the first one through.
        // The time is noted even when there is no token and so no query follows.
        if (lastQueryTime != 0 && now - lastQueryTime < queryGapMilliseconds)
            return;
        lastQueryTime = now;
        if (const auto token = Client::GetUserToken())
            queryThread = CreateThread(Client::ChannelsWorker, QueryOf(*token), true);
    }

    void InstallPanel::Uninstall()
    {
        const Client::UninstallOutcome outcome = Client::RunUninstall(ManualScripts());
        // Clicks made while the remove script ran were aimed at the page as it was.
        Platform::DropInputMadeMeanwhile();
        switch (outcome)
        {
        case Client::UninstallOutcome::LeftForUser:
            // The installation stays until the user has run the script, which then removes the record: the watch
            // step shows the channel list once it has.
            progressBar->SetHidden(true);
            cancelButton->SetHidden(true);
            break;
        case Client::UninstallOutcome::Removed:
            // The check refills the list now that no installed channel overrides the choice. The
            // status view is hidden after it, so the page ends on the channel list even if the
            // query failed.
            CheckForUpdates();
            statusPanel->SetHidden(true);
            break;
        case Client::UninstallOutcome::Failed:
        {
            progressBar->SetHidden(true);
            cancelButton->SetHidden(true);
            const int selected = channelCombo->GetSelectedItem();
            // The bounds are tested because QueryVersions can replace or empty `versions` without
            // touching the list box. With a stored time of 1500, a channel time of 1700 offers
            // "Update" and one of 1500 does not.
            if (selected >= 0 && std::size_t(selected) < versions.size() &&
                versions[selected].time > SettingsSeconds("lastUpdateTime"))
            {
                statusLabel->SetText(u"An update is available");
                updateButton->SetHidden(false);
            }
            else
            {
                statusLabel->SetText(u"Application is up to date");
                updateButton->SetHidden(true);
            }
            UpdateLayout();
            break;
        }
        // In these two cases the page is left exactly as it was.
        case Client::UninstallOutcome::NoRecord:
        case Client::UninstallOutcome::NotPrepared:
            break;
        }
    }
}
