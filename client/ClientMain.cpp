#include "client/ClientMain.h"

#include "assets/Plugin.h"
#include "client/AppInfo.h"
#include "client/ClientHelpers.h"
#include "client/ClientSettings.h"
#include "client/ClientState.h"
#include "client/ClientWindow.h"
#include "client/CommunityClient.h"
#include "client/DownloadsPanel.h"
#include "client/InstallPanel.h"
#include "client/LoginPanel.h"
#include "client/Sessions.h"
#include "client/SettingsPanel.h"
#include "client/ShellHelpers.h"
#include "client/SidePanel.h"
#include "client/SignOut.h"
#include "client/VersionCheck.h"
#include "core/Events.h"
#include "core/MessageBoxes.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/Timer.h"
#include "gui/Button.h"
#include "gui/Display.h"
#include "gui/Interface.h"
#include "gui/TextField.h"
#include "gui/Window.h"
#include "image/Pixmap.h"
#include "platform/InstanceChannel.h"
#include "platform/SvgImage.h"

namespace Vornek::Client
{
    namespace
    {
        const int sessionCheckInterval = 3000;
        // How often the instance channel is looked at for a second client's hand-over.
        const int handOverInterval = 500;

        bool OnDpiChanged(const Event& event, std::shared_ptr<Object> extra)
        {
            if (const auto ui = std::dynamic_pointer_cast<Interface>(extra))
                ui->SetScale(static_cast<float>(event.data) * 0.01f);
            if (window)
                window->SetShape(event.position.x, event.position.y, event.size.x, event.size.y);
            return true;
        }

        void BringToFront()
        {
            if (!window)
                return;
            if (window->Minimized())
                window->Restore();
            window->Activate();
        }

        void ScaleToDisplay(const std::shared_ptr<Display>& display, const std::shared_ptr<Interface>& ui)
        {
            const float s = display->GetScale();
            if (s == 1.0f)
                return;
            ui->SetScale(s);
            window->GetPosition();
            const iVec2 size = window->GetSize();
            const int W = static_cast<int>(size.x * s);
            const int H = static_cast<int>(size.y * s);
            const iVec2 area = display->GetSize();
            window->SetShape((area.x - W) / 2, (area.y - H) / 2, W, H);
            window->SetMinSize(static_cast<int>(W * 0.75), static_cast<int>(H * 0.75));
        }

        std::shared_ptr<Panel> CreateArea(int x, int y, int width, int height, const std::shared_ptr<Widget>& root,
                                          const Vec4& color)
        {
            auto area = CreatePanel(x, y, width, height, root);
            area->SetLayout(1, 1, 1, 1);
            area->SetColor(color);
            return area;
        }

        // How often the version check started with the window is looked at until it has finished.
        const int versionPollInterval = 50;

        void NotifyUnsupported()
        {
            Notify(u"This client version is no longer supported. Please download a newer version.",
                   WString(clientTitle), true);
        }

        void NotifyTransfersUnavailable()
        {
            Notify(u"CURL failed to initialze.", u"Error", true);
        }

        // What the version check found, acted on as before the window showed: an unsupported client hides its
        // window, says so and ends (true); otherwise the site's default channel is kept.
        bool ActOnVersionCheck(const VersionCheck::Outcome& outcome)
        {
            if (outcome.verdict == VersionVerdict::Unsupported)
            {
                window->SetHidden(true);
                NotifyUnsupported();
                return true;
            }
            if (!outcome.channel.empty())
                defaultChannel = outcome.channel;
            if (!outcome.transfersReady)
                NotifyTransfersUnavailable();
            return false;
        }

        void Quit()
        {
            window->SetHidden(true);
            SaveSettings();
            SaveUserRecord();
        }
    }

    bool ActOnEvent(const Event& event)
    {
        if (event.id == EVENT_WINDOWCLOSE && window && event.source == window)
            EmitEvent(EVENT_QUIT);
        else if (event.id == EVENT_QUIT)
            return false;
        else if (event.id == EVENT_MOUSEDOWN && overlayPanel && event.source == overlayPanel)
            overlayPanel->SetHidden(true);
        else if (event.id == EVENT_WIDGETACTION && settingsPanel && event.source == settingsPanel->signOutButton &&
                 Confirm(u"Sign out of your account?", u"Sign out", false))
            SignOut();
        return true;
    }

    int RunClient()
    {
        // The client's icons and pictures lie beside the program and are named relative to it.
        ChangeDir(AppDir());
        // The settings name the site, so they are read before the version check asks it.
        if (!LoadSettings())
            Print("Error: Failed to load settings.");
        LoadUserRecord();
        // A saved sign-in queries the site's release channels while the pages are built, and those need the site's
        // default channel: then the version is checked first, as the window waits for the site anyway. Without one
        // nothing before the window needs the site, and the check runs once the window is up.
        const bool checkFirst = GetUserToken().has_value();
        if (checkFirst && CheckClientVersion() == VersionVerdict::Unsupported)
        {
            NotifyUnsupported();
            return 0;
        }
        // The display connection is opened while the program has no other thread: the X input method reads its
        // compose table a character at a time, and the C library locks every read once a second thread exists
        // (the instance channel's), which cost a fifth of that start-up step.
        const auto displays = GetDisplays();
        if (displays.empty())
            return -1;
        // The login page's icons need the SVG library before the window shows: a worker maps and binds it (and
        // the libraries it brings) while this thread waits on the X server to claim the instance and make the
        // window.
        Platform::SvgImage::StartLoadingLibrary();
        Platform::InstanceChannel channel;
        if (!channel.Claim(clientTitle))
        {
            Platform::SendToInstance(clientTitle, "", 1, "activate");
            return 1;
        }
        if (!checkFirst)
            SetCommunitySite(siteAddress + "/community/", oauthClientId);
        else if (!CommunityInit(siteAddress + "/community/", oauthClientId))
            NotifyTransfersUnavailable();

        window = CreateWindow(WString(clientTitle), 0, 0, 960, 600, displays[0],
                              WINDOW_TITLEBAR | WINDOW_RESIZABLE | WINDOW_HIDDEN | WINDOW_CENTER);
        window->SetMinSize(window->GetSize());
        SetDarkTitleBar(window);
        const auto ui = CreateInterface(window);
        const std::shared_ptr<Widget> root = ui->root;
        const Vec4 background(0.12f, 0.12f, 0.12f, 1.0f);
        root->SetColor(background);
        loginPanel = std::make_shared<Hub::LoginPanel>();
        loginPanel->Build(0, 0, 300, root->GetSize().y, root);
        const iVec2 rootArea = root->ClientSize();
        backgroundPanel = CreateArea(300, 0, rootArea.x - 300, rootArea.y, root, Vec4(0, 0, 0, 1));
        backgroundPanel->SetPixmap(LoadPixmap(AppDir() + u"/UI/background.dds"), 2, 1);
        sidePanel = std::make_shared<Hub::SidePanel>();
        sidePanel->Build(0, 0, 240, root->GetSize().y, root);
        const iVec2 clientArea = window->ClientSize();
        contentPanel = CreateArea(260, 0, clientArea.x - 260, clientArea.y, root, background);
        contentPanel->SetHidden(true);
        installPanel = std::make_shared<Hub::InstallPanel>();
        // The loop's own quit handling below still ends the session once the page has saved the records.
        installPanel->endProcess = [] {};
        installPanel->Build(0, 0, clientArea.x - 260, clientArea.y, contentPanel);
        sidePanel->updateAvailable = [] { return installPanel && installPanel->updateAvailable; };
        BuildContentPages();
        downloadsPanel = std::make_shared<Hub::DownloadsPanel>();
        ScaleToDisplay(displays[0], ui);
        ListenEvent(EVENT_WINDOWDPICHANGED, window, OnDpiChanged, ui);
        if (GetUserToken() && InternetConnected())
            loginPanel->StartSignIn();
        overlayPanel = CreateArea(0, 0, root->GetSize().x, root->GetSize().y, root, Vec4(0, 0, 0, 0));
        overlayPanel->SetHidden(true);
        window->SetHidden(false);
        window->Activate();
        // Pictures (user photos, screenshots) are first wanted after a sign-in or a download list, never by the
        // pages before the window shows, so their plug-in loads once the window is up.
        const auto plugin = LoadPlugin(u"FITextureLoader");
        if (!loginPanel->form->GetHidden(true))
            loginPanel->usernameField->Activate();

        // The loop sleeps in WaitEvent: these timers wake it for the session check and a second client's hand-over.
        const auto sessionTimer = CreateTimer(sessionCheckInterval);
        ListenEvent(EVENT_TIMERTICK, sessionTimer, CheckSession, nullptr);
        const auto handOverTimer = CreateTimer(handOverInterval);
        ListenEvent(EVENT_TIMERTICK, handOverTimer, [&channel] {
            if (!channel.TakeMessages().empty())
                BringToFront();
        });

        VersionCheck versionCheck;
        std::shared_ptr<Timer> versionTimer;
        bool unsupported = false;
        if (!checkFirst)
        {
            versionCheck.Start();
            versionTimer = CreateTimer(versionPollInterval);
            ListenEvent(EVENT_TIMERTICK, versionTimer, [&] {
                const auto outcome = versionCheck.Collect();
                if (!outcome)
                    return;
                versionTimer.reset();
                unsupported = ActOnVersionCheck(*outcome);
                if (unsupported)
                    EmitEvent(EVENT_QUIT);
            });
        }

        for (;;)
        {
            if (CollectSessionCheck())
            {
                Notify(u"Your account has been logged into from another computer. Ending session.", u"Error", true);
                SignOut();
            }
            if (!ActOnEvent(WaitEvent()))
                break;
        }
        // An unsupported client ends as it would have before showing its window: nothing of the session is saved.
        if (!unsupported)
            Quit();
        return 0;
    }
}
