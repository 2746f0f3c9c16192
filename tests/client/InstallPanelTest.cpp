/*
 * Drives the updates page through installing, updating, launching and uninstalling, and checks
 * what it shows against what is on disk. No event loop runs: the tests emit button, timer, quit
 * and resize events themselves, and the page's poll timer has to be ticked until its job is done.
 * The page keeps its state in the global settings and in files of the temporary folder, so
 * building a second page over them plays a restart of the client. Scripts run through the
 * fixture's runner, except where a test plays the user and runs them itself.
 */
#include "InstallFixture.h"

#include "client/ClientSettings.h"
#include "client/ClientWindow.h"
#include "client/SignOut.h"
#include "client/InstallFolders.h"
#include "client/InstallPanel.h"
#include "client/UninstallRecord.h"
#include "core/Events.h"
#include "core/JsonFiles.h"
#include "core/Thread.h"
#include "core/Timer.h"
#include "gui/Button.h"
#include "gui/ComboBox.h"
#include "gui/Interface.h"
#include "gui/Label.h"
#include "gui/ProgressBar.h"
#include "gui/Window.h"
#include "platform/ScriptRun.h"

#include <chrono>
#include <thread>

using namespace Vornek;
using namespace Vornek::Client;

namespace
{
    // Has to match the time the test service reports for its stable channel, as the tests compare
    // it with the stored lastUpdateTime.
    const uint64_t stableTime = 1735689600;

    // The client's window with the updates page in its content area, shown as the side panel shows it.
    class InstallPanelDisplay : public Testing::InstallFixture
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(InstallFixture::SetUp());
            defaultChannel = "stable";
            // Set after the base SetUp, which replaces the settings with an empty object.
            settings["editorInstallPath"] = temp.Path("install");
            window = CreateWindow(u"Vornek Client", 0, 0, 960, 600, std::shared_ptr<Vornek::Display>(),
                                  WINDOW_TITLEBAR | WINDOW_RESIZABLE | WINDOW_HIDDEN | WINDOW_CENTER);
            ASSERT_TRUE(window);
            ui = CreateInterface(window);
            // The content area starts 260 from the left and takes the rest of the window, 700 of
            // the 960 here. The layout set below ties it to all four edges, so it grows with the
            // window; the resize test depends on that.
            contentPanel = CreatePanel(260, 0, window->ClientSize().x - 260, window->ClientSize().y, ui->root);
            contentPanel->SetLayout(1, 1, 1, 1);
        }

        void TearDown() override
        {
            // A worker still running would use the script runner and the retry pauses that the
            // base TearDown puts back, so it has to end first.
            if (page && page->worker)
                page->worker->Wait();
            // The sign-out test stores the page in this global too. Both references must go for
            // the page to be released before the interface and the window it was built in.
            installPanel.reset();
            page.reset();
            contentPanel.reset();
            ui.reset();
            window.reset();
            InstallFixture::TearDown();
        }

        // Each call makes a new page that knows only the settings and the disk, which is how the
        // tests play a restart. The end of the process is counted instead of carried out.
        void BuildPage()
        {
            page = std::make_shared<Hub::InstallPanel>();
            page->endProcess = [this] { ++ended; };
            page->Build(0, 0, contentPanel->ClientSize().x, contentPanel->ClientSize().y, contentPanel);
            page->panel->SetHidden(false);
        }

        // Does not look at whether the button is shown, so a test that cares checks ShownButtons()
        // as well.
        void Press(const std::shared_ptr<Widget>& button) { EmitEvent(EVENT_WIDGETACTION, button); }

        // Ticks the job's poll timer until the job is done with.
        void PollToTheEnd()
        {
            // Waits about ten seconds at most, 1000 rounds of 10 ms. The page drops its poll timer
            // when it is done with the job, and that ends the loop early.
            for (int i = 0; i < 1000 && page->pollTimer; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (page->pollTimer)
                    EmitEvent(EVENT_TIMERTICK, page->pollTimer);
            }
            ASSERT_FALSE(page->pollTimer);
        }

        // The buttons the user sees: the status view covers the page's own "Install" while it is shown.
        std::vector<std::string> ShownButtons() const
        {
            std::vector<std::string> shown;
            // Being covered does not hide the install button itself, so the status view has to be
            // asked as well.
            if (page->statusPanel->GetHidden() && !page->installButton->GetHidden(true))
                shown.push_back("Install");
            // This fixed order is the order of the expected lists in the tests, whatever the
            // buttons' places on the screen.
            const std::pair<const char*, std::shared_ptr<Widget>> buttons[] = {
                {"Cancel", page->cancelButton}, {"Update", page->updateButton},
                {"Uninstall", page->uninstallButton}, {"Launch", page->launchButton}};
            for (const auto& [name, button] : buttons)
                if (!button->GetHidden(true))
                    shown.push_back(name);
            return shown;
        }

        std::shared_ptr<Window> window;
        std::shared_ptr<Interface> ui;
        std::shared_ptr<Panel> contentPanel;
        std::shared_ptr<Hub::InstallPanel> page;
        int ended = 0;
    };
}

TEST_F(InstallPanelDisplay, NotInstalledShowsTheChannelsWithTheDefaultOneSelected)
{
    BuildPage();
    EXPECT_TRUE(page->statusPanel->GetHidden());
    ASSERT_EQ(page->channelCombo->CountItems(), 2);
    // The selection comes from defaultChannel, which SetUp makes stable; no channel is stored in
    // the settings yet.
    EXPECT_EQ(page->channelCombo->GetItemText(page->channelCombo->GetSelectedItem()), "stable");
    EXPECT_EQ(ShownButtons(), std::vector<std::string>{"Install"});
    EXPECT_EQ(page->installButton->GetSize(), iVec2(110, 32));
}

TEST_F(InstallPanelDisplay, InstallRunsTheJobAndEndsUpToDateWithLaunchAndUninstall)
{
    BuildPage();
    Press(page->installButton);
    // Checked before the first tick: the press alone has to switch the view.
    EXPECT_EQ(page->statusLabel->GetText(), "Downloading...");
    EXPECT_EQ(ShownButtons(), std::vector<std::string>{"Cancel"});
    PollToTheEnd();

    EXPECT_EQ(page->statusLabel->GetText(), "Application is up to date");
    EXPECT_EQ(page->channelLabel->GetText(), "stable");
    EXPECT_EQ(ShownButtons(), (std::vector<std::string>{"Uninstall", "Launch"}));
    EXPECT_TRUE(IsInstalled());
    EXPECT_TRUE(temp.Exists("install/Editor"));
    EXPECT_EQ(settings["lastUpdateTime"], stableTime);
    EXPECT_FALSE(page->updateAvailable);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(InstallPanelDisplay, TheBarShowsItsEndWhileTheInstallScriptRuns)
{
    BuildPage();
    // A value the bar is not expected to have, so the check below also fails if the hook was never
    // called.
    double progress = -1;
    WString status;
    bool barShown = false;
    std::vector<std::string> buttons;
    // Called by the fixture's script runner just before the script starts. The values are only
    // noted here and compared after the job, when the page already shows its final state.
    beforeScript = [&] {
        progress = page->progressBar->GetProgress();
        status = page->statusLabel->GetText();
        barShown = !page->progressBar->GetHidden(true);
        buttons = ShownButtons();
    };
    Press(page->installButton);
    PollToTheEnd();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(progress, 1.0);
    EXPECT_EQ(status, "Installing...");
    EXPECT_TRUE(barShown);
    EXPECT_TRUE(buttons.empty()) << "nothing can be cancelled while the script runs, so no Cancel invites a click";
    EXPECT_EQ(page->statusLabel->GetText(), "Application is up to date");
}

TEST_F(InstallPanelDisplay, LaunchStartsTheInstalledEditorInItsFolderAndTheLaunchersNameIt)
{
    const std::string log = temp.Path("launched.txt");
    // Set before the launch so that the editor inherits it; the test editor writes its working
    // folder to this file.
    setenv("VORNEK_EDITOR_LOG", log.c_str(), 1);
    BuildPage();
    Press(page->installButton);
    PollToTheEnd();
    const auto executable = std::filesystem::perms::owner_exec;
    for (const char* program : {"install/Editor", "install/Tools/Packer"})
        EXPECT_NE(std::filesystem::status(temp.Path(program)).permissions() & executable, std::filesystem::perms::none)
            << program << " keeps the archive's mode";

    Press(page->launchButton);
    // The editor is a separate process, so its log is awaited for up to five seconds, 500 rounds
    // of 10 ms. The file can exist before its text is written, hence the short pause after the
    // loop.
    for (int i = 0; i < 500 && !temp.Exists("launched.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(temp.Exists("launched.txt") ? temp.Read("launched.txt") : std::string(), temp.Path("install") + "\n")
        << "the editor ran in the install folder, without arguments";

    for (const char* launcher : {"Desktop/Vornek.desktop", "Data/applications/Vornek.desktop"})
    {
        SCOPED_TRACE(launcher);
        const std::string entry = temp.Read(launcher);
        // The line breaks on both sides make this match the whole line, so added arguments would
        // fail. The quotes keep a path with spaces in one piece.
        EXPECT_NE(entry.find("\nExec=\"" + temp.Path("install/Editor") + "\"\n"), std::string::npos) << entry;
        EXPECT_NE(entry.find("\nIcon=" + (AppDir() + u"/UI/Icons/Client/vornek.svg").ToUtf8String() + "\n"),
                  std::string::npos)
            << entry;
    }

    // An editor that went missing is reported and nothing else happens.
    std::filesystem::remove(temp.Path("install/Editor"));
    // Drops the output so far, so that the message can only come from the second launch.
    printed->lines.clear();
    Press(page->launchButton);
    EXPECT_TRUE(printed->Contains("Error: Failed to launch \"" + temp.Path("install/Editor") + "\""));
    EXPECT_TRUE(boxes.empty());
    unsetenv("VORNEK_EDITOR_LOG");
}

TEST_F(InstallPanelDisplay, ANewerVersionOffersUpdateBesideUninstallAndUpdateFetchesTheInstalledChannel)
{
    // A record with an empty file list is enough to count as installed, so the test needs no real
    // installation first.
    SaveUninstallRecord({{"files", nlohmann::json::array()}});
    settings["installChannel"] = "beta";
    // Beta is stored with the time of the stable release. The service's beta is newer than that,
    // which is what makes the page offer an update.
    settings["lastUpdateTime"] = stableTime;
    BuildPage();

    EXPECT_FALSE(page->statusPanel->GetHidden());
    EXPECT_EQ(page->statusLabel->GetText(), "An update is available");
    EXPECT_TRUE(page->updateAvailable);
    EXPECT_EQ(page->channelCombo->GetItemText(page->channelCombo->GetSelectedItem()), "beta");
    const int middle = page->statusPanel->GetSize().x / 2;
    // The two buttons stand around the middle with 8 between them. In a panel 700 wide the middle
    // is 350: Update runs from 236 to 346 and Uninstall starts at 354.
    EXPECT_EQ(page->updateButton->GetPosition().x, middle - 110 - 4);
    EXPECT_EQ(page->uninstallButton->GetPosition().x, middle + 4);

    Press(page->updateButton);
    PollToTheEnd();
    // The text is that of the beta release, so the stored channel was fetched and not the default
    // one.
    EXPECT_EQ(temp.Read("install/Readme.txt"), "Vornek beta release.\n");
    EXPECT_EQ(page->statusLabel->GetText(), "Application is up to date");
}

TEST_F(InstallPanelDisplay, AFailedJobIsShownAndTheViewReturnsToTheUpdateOffer)
{
    service->Misbehave("download", DevService::Misbehaviour::ServerError);
    BuildPage();
    Press(page->installButton);
    PollToTheEnd();

    // Exactly one box: the job stops at the first file it cannot get and does not report the
    // others.
    EXPECT_EQ(boxes, std::vector<std::string>{"Error: Failed to download file \"Readme.txt\""});
    EXPECT_TRUE(page->statusPanel->GetHidden()) << "nothing is installed, so the page shows the channel list";
    EXPECT_FALSE(IsInstalled());
    // The channel may be stored only by an install that succeeded.
    EXPECT_FALSE(settings.contains("installChannel"));
}

TEST_F(InstallPanelDisplay, UninstallRemovesTheFilesAndReturnsToTheChannelList)
{
    BuildPage();
    Press(page->installButton);
    PollToTheEnd();
    Press(page->uninstallButton);

    // Nothing is polled after the press, so the uninstall has to be complete when the press
    // returns.
    EXPECT_TRUE(page->statusPanel->GetHidden());
    EXPECT_FALSE(IsInstalled());
    EXPECT_EQ(FilesIn("install"), std::set<std::string>{});
}

// With the scripts left to the user the page shows what is on disk: an install or update counts only once the user
// has run its script, across a restart too, and an uninstall only once the remove script has run.
TEST_F(InstallPanelDisplay, WithTheScriptsLeftToTheUserThePageSaysWhatIsOnDisk)
{
    settings["manualRunScripts"] = true;
    // Goes past the fixture's runner, so the client is not told that the script ran and has to
    // find out from the disk.
    const auto runByUser = [this](const char* script) {
        return Platform::RunScriptDirectly(temp.Path(DataPath(script)), false);
    };
    // Reads the saved file and not the settings in memory, since a restart would see only the
    // file. The default of 1 tells a missing entry from the 0 expected after the first job.
    const auto savedTime = [this] {
        return LoadJson(WString(temp.Path(DataPath("clientsettings.json")))).value("lastUpdateTime", uint64_t(1));
    };
    BuildPage();
    Press(page->installButton);
    PollToTheEnd();
    EXPECT_FALSE(IsInstalled());
    EXPECT_TRUE(page->statusPanel->GetHidden()) << "nothing is installed yet: the channel list";
    EXPECT_EQ(ShownButtons(), std::vector<std::string>{"Install"});
    EXPECT_EQ(savedTime(), 0u);
    BuildPage();
    EXPECT_TRUE(page->statusPanel->GetHidden()) << "after a restart too";

    ASSERT_EQ(runByUser("Temp/Update/patch.sh"), 0);
    // The watch timer is how the page notices that the user ran the script. Without this tick it
    // would go on showing the channel list.
    EmitEvent(EVENT_TIMERTICK, page->watchTimer);
    EXPECT_TRUE(temp.Exists("install/Editor"));
    EXPECT_FALSE(page->statusPanel->GetHidden());
    EXPECT_EQ(page->statusLabel->GetText(), "Application is up to date");
    EXPECT_EQ(page->channelLabel->GetText(), "stable");
    EXPECT_EQ(ShownButtons(), (std::vector<std::string>{"Uninstall", "Launch"}));
    EXPECT_EQ(savedTime(), stableTime);

    // An update left to the user: still to come, and still after a restart, until its script has run.
    settings["lastUpdateTime"] = stableTime - 1;
    // One second older than the stable release is enough for it to count as an update. It is saved
    // because savedTime() and the comparison after the job look at the file.
    SaveSettings();
    page->CheckForUpdates();
    ASSERT_EQ(page->statusLabel->GetText(), "An update is available");
    Press(page->updateButton);
    PollToTheEnd();
    EXPECT_EQ(page->statusLabel->GetText(), "An update is available");
    EXPECT_EQ(ShownButtons(), (std::vector<std::string>{"Uninstall", "Launch"})) << "no second \"Update\"";
    // The new time must not be stored before the script has run, or the page built next would call
    // the old files up to date.
    EXPECT_EQ(savedTime(), stableTime - 1);
    BuildPage();
    EXPECT_EQ(page->statusLabel->GetText(), "An update is available") << "not up to date after a restart";
    ASSERT_EQ(runByUser("Temp/Update/patch.sh"), 0);
    EmitEvent(EVENT_TIMERTICK, page->watchTimer);
    EXPECT_EQ(page->statusLabel->GetText(), "Application is up to date");
    EXPECT_EQ(savedTime(), stableTime);

    // Uninstall: the installation stays until the remove script has run, then the page shows the channel list.
    Press(page->uninstallButton);
    // The press has only prepared the remove script, so record and files are both still there.
    EXPECT_TRUE(IsInstalled());
    EXPECT_FALSE(page->statusPanel->GetHidden());
    EXPECT_TRUE(temp.Exists("install/Editor"));
    ASSERT_EQ(runByUser("Temp/Remove/remove.sh"), 0);
    // This tick has to notice that the record is gone and return to the channel list.
    EmitEvent(EVENT_TIMERTICK, page->watchTimer);
    EXPECT_FALSE(IsInstalled());
    EXPECT_FALSE(temp.Exists("install/Editor"));
    EXPECT_TRUE(page->statusPanel->GetHidden());
    EXPECT_EQ(ShownButtons(), std::vector<std::string>{"Install"});
}

TEST_F(InstallPanelDisplay, NothingInstalledIsNeverShownAsUpToDate)
{
    // A channel and its time stored from an installation whose record is gone (removed by hand).
    settings["installChannel"] = "stable";
    // The time equals that of the current release, so a page that compared times without looking
    // for the record would report it as up to date.
    settings["lastUpdateTime"] = stableTime;
    BuildPage();
    ASSERT_FALSE(IsInstalled());
    page->CheckForUpdates();
    EXPECT_TRUE(page->statusPanel->GetHidden()) << "the channel list, not \"Application is up to date\"";
    EXPECT_EQ(ShownButtons(), std::vector<std::string>{"Install"});
    // The regular check must not bring the status view up either.
    EmitEvent(EVENT_TIMERTICK, page->watchTimer);
    EXPECT_TRUE(page->statusPanel->GetHidden());
}

TEST_F(InstallPanelDisplay, QuittingDuringADownloadCancelsItRemovesPartialFilesAndSavesTheSettings)
{
    service->Misbehave("download", DevService::Misbehaviour::Slow);
    BuildPage();
    Press(page->installButton);
    // Gives the slow download time to get under way, so that the quit arrives in the middle of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Kept here so that the thread can still be asked for its state after the page has let go of
    // its job.
    const auto worker = page->worker;
    EmitEvent(EVENT_QUIT);

    EXPECT_EQ(ended, 1);
    // Checked right after the event, so handling the quit must include waiting for the worker;
    // otherwise it could still write files after the clean-up.
    EXPECT_EQ(worker->GetState(), Thread::Finished);
    EXPECT_FALSE(page->job);
    // An empty set is also what FilesIn gives for a folder that no longer exists, so either way of
    // cleaning up passes.
    EXPECT_EQ(FilesIn(DataPath("Temp/Update/Files")), std::set<std::string>{});
    EXPECT_EQ(LoadJson(WString(temp.Path(DataPath("clientsettings.json")))), settings);
}

TEST_F(InstallPanelDisplay, SigningOutDuringADownloadCancelsTheJobAndCancelStillResetsTheView)
{
    service->Misbehave("download", DevService::Misbehaviour::Slow);
    BuildPage();
    // Signing out reaches the page through this global, so it has to be set before SignOut() is
    // called. TearDown clears it.
    installPanel = page;
    Press(page->installButton);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Sign-out clears the page's own pointers, so both are copied first to follow the cancelled
    // job to its end.
    const auto job = page->job;
    const auto worker = page->worker;
    SignOut();

    EXPECT_FALSE(page->job);
    EXPECT_FALSE(page->worker);
    EXPECT_TRUE(job->Cancelled());
    // Sign-out cancels the job but leaves the view as it was. Pressing Cancel below has to reset
    // it although there is no job left to cancel.
    EXPECT_EQ(page->statusLabel->GetText(), "Downloading...");
    // The worker sets the error, so it is read only once the thread has ended.
    worker->Wait();
    EXPECT_EQ(job->error.ToUtf8String(), "Update canceled.");
    Press(page->cancelButton);
    EXPECT_TRUE(page->progressBar->GetHidden());
    EXPECT_FALSE(page->pollTimer);
}

TEST_F(InstallPanelDisplay, ResizingTheWindowLaysOutTheStatusViewAndItsButtons)
{
    // The page follows the client's window as start-up builds it.
    Client::window = window;
    BuildPage();
    Press(page->installButton);
    PollToTheEnd();
    ASSERT_FALSE(page->statusPanel->GetHidden());
    window->SetShape(window->GetPosition(), iVec2(1200, 800));
    // The event is emitted by hand with the new size, as no event loop is there to deliver one.
    EmitEvent(EVENT_WINDOWSIZE, window, 0, 0, 0, 1200, 800);
    // The global would otherwise keep the window alive after TearDown has released it.
    Client::window.reset();
    const iVec2 page_size = page->panel->GetSize();
    EXPECT_EQ(page_size, iVec2(1200 - 260, 800));
    EXPECT_EQ(page->statusPanel->GetSize(), page_size);
    // The button keeps its distance from the lower right corner: in a page of 940 by 800 it stands
    // at (768, 740).
    EXPECT_EQ(page->launchButton->GetPosition(), iVec2(page_size.x - 172, page_size.y - 60));
}
