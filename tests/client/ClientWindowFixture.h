/*
 * Builds the client's window hidden, fills the Client namespace's panel pointers in a fixed order
 * and then shows it, so tests can drive it with window messages, widget events or plain event
 * handling. SetUp changes process-wide state (current folder, desktop opener, settings) before
 * BuildWindow runs, and TearDown waits for a running sign-in thread, drops the panels and restores
 * the folder and the opener. The panels are globals shared with the client's own code, while the
 * interface, the root widget and the updates page are held by the fixture. Addresses opened in the
 * browser pass through a shell script into a file, which Opened polls.
 */
#pragma once

// The client's whole window as start-up builds it (sign-in form, picture, side panel, content area with its pages,
// overlay) against the local web service, with the client's data files as the current folder and a desktop opener
// that records what the client asked the browser to open.

#include "ClientFixture.h"

#include "assets/Plugin.h"
#include "client/ClientWindow.h"
#include "client/CommunityPanel.h"
#include "client/LearnPanel.h"
#include "client/LoginPanel.h"
#include "client/SettingsPanel.h"
#include "client/SidePanel.h"
#include "core/Paths.h"
#include "core/SystemServices.h"
#include "core/Timer.h"
#include "gui/Button.h"
#include "gui/Interface.h"
#include "gui/TextField.h"
#include "gui/Window.h"
#include "platform/ShellOpen.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace Vornek::Testing
{
    class ClientWindowDisplay : public ClientFixture
    {
    protected:
        void SetUp() override
        {
            // A fatal assertion returns from the function it stands in, so without this wrapper a
            // failed base SetUp would carry on into the steps below.
            ASSERT_NO_FATAL_FAILURE(ClientFixture::SetUp());
            previousFolder = CurrentDir();
            // The current folder belongs to the whole process. The old one is saved first, so that
            // TearDown can put it back for later tests.
            ASSERT_TRUE(ChangeDir(WString(VORNEK_CLIENT_DATA)));
            // Held in a member, so the handle is released after TearDown has let go of the panels
            // and the window.
            pictures = LoadPlugin(WString(std::string(VORNEK_PLUGIN_DIR) + "/FITextureLoader"), LOAD_QUIET);
            // Appends its first argument as one line. Printing through %s keeps percent signs and
            // backslashes in an address as they are, and >> keeps the lines of earlier calls. The
            // output path stands in single quotes, so it must not contain one itself.
            const std::string opener =
                temp.Write("opener.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + temp.Path("opened.txt") + "'\n");
            chmod(opener.c_str(), 0755);
            previousOpener = Platform::SetDesktopOpener(opener);
            // Starts from an empty record, so settings left by an earlier test cannot decide how
            // the boxes of the settings page begin.
            Client::settings = nlohmann::json::object();
            BuildWindow();
        }

        // GoogleTest calls this even when SetUp failed fatally, so the login panel may not exist
        // yet and is checked before use.
        void TearDown() override
        {
            // A test that ended early can leave the sign-in thread running. It has to finish
            // before the panels it belongs to are released.
            if (Client::loginPanel && Client::loginPanel->thread)
                Client::loginPanel->thread->Wait();
            // Goes through pointers because a braced list of the shared pointers would hold
            // copies, and resetting copies would leave the globals set.
            for (auto* panel : {&Client::backgroundPanel, &Client::contentPanel, &Client::overlayPanel})
                panel->reset();
            Client::loginPanel.reset();
            Client::sidePanel.reset();
            Client::communityPanel.reset();
            Client::learnPanel.reset();
            Client::settingsPanel.reset();
            root.reset();
            ui.reset();
            Client::window.reset();
            Platform::SetDesktopOpener(previousOpener);
            ChangeDir(previousFolder);
            ClientFixture::TearDown();
        }

        // The using directive supplies window, loginPanel and the other globals, but ui, root and
        // updatesPage are the fixture's members: class scope is searched before names a using
        // directive brings in.
        void BuildWindow()
        {
            using namespace Client;
            // Created hidden and shown in the last step, once the panels are in place.
            window = CreateWindow(u"Vornek Client", 0, 0, 960, 600, std::shared_ptr<Vornek::Display>(),
                                  WINDOW_TITLEBAR | WINDOW_RESIZABLE | WINDOW_HIDDEN | WINDOW_CENTER);
            ASSERT_TRUE(window);
            ui = CreateInterface(window);
            root = ui->root;
            root->SetColor(0.12f, 0.12f, 0.12f, 1.0f);
            loginPanel = std::make_shared<Hub::LoginPanel>();
            loginPanel->Build(0, 0, 300, root->GetSize().y, root);
            backgroundPanel = CreatePanel(300, 0, root->ClientSize().x - 300, root->ClientSize().y, root);
            backgroundPanel->SetLayout(1, 1, 1, 1);
            backgroundPanel->SetColor(0, 0, 0, 1);
            sidePanel = std::make_shared<Hub::SidePanel>();
            sidePanel->Build(0, 0, 240, root->GetSize().y, root);
            // The content area starts 20 units right of the 240 wide side panel. With a client
            // area 960 wide it is 960 - 260 = 700 wide.
            const iVec2 area = window->ClientSize();
            contentPanel = CreatePanel(260, 0, area.x - 260, area.y, root);
            contentPanel->SetLayout(1, 1, 1, 1);
            contentPanel->SetColor(0.12f, 0.12f, 0.12f, 1.0f);
            contentPanel->SetHidden(true);
            // Must be made before BuildContentPages, so that it is the content area's first child
            // and the community, learn and settings pages follow as children 1 to 3.
            updatesPage = CreatePanel(0, 0, area.x - 260, area.y, contentPanel);
            updatesPage->SetLayout(1, 1, 1, 1);
            updatesPage->SetHidden(true);
            BuildContentPages();
            overlayPanel = CreatePanel(0, 0, root->GetSize().x, root->GetSize().y, root);
            overlayPanel->SetHidden(true);
            window->SetHidden(false);
        }

        // Handles events for a while, so paints, timers and transitions run.
        void Pump(int milliseconds)
        {
            const uint64_t end = Millisecs() + milliseconds;
            while (Millisecs() < end)
            {
                // WaitEvent is called when an event is waiting. An empty queue costs a 5 ms sleep
                // instead, so the loop can notice its end time.
                if (PeekEvent())
                    WaitEvent();
                else
                    Sleep(5);
            }
        }

        // Presses "Log in" with a name and password and handles events until the sign-in was collected.
        void SignIn(const WString& name, const WString& password)
        {
            Client::loginPanel->usernameField->SetText(name);
            Client::loginPanel->passwordField->SetText(password);
            EmitEvent(EVENT_WIDGETACTION, Client::loginPanel->passwordField);
            EmitEvent(EVENT_WIDGETACTION, Client::loginPanel->loginButton);
            const uint64_t deadline = Millisecs() + 10000;
            // Collecting the sign-in clears the thread pointer, and that takes event handling, so
            // the loop pumps events instead of just sleeping.
            while (Client::loginPanel->thread && Millisecs() < deadline)
                Pump(10);
            // A failure here returns from SignIn alone, and the calling test goes on unless it
            // checks the outcome itself.
            ASSERT_FALSE(Client::loginPanel->thread) << "the sign-in was not collected";
        }

        // Gives the window the keyboard focus and waits until the window system says so.
        bool ActivateWindow(const std::shared_ptr<Window>& which)
        {
            // The window system grants focus later, or not at all. After three seconds the result
            // is false, and the caller decides whether to skip or fail.
            which->Activate();
            const uint64_t end = Millisecs() + 3000;
            while (ActiveWindow() != which && Millisecs() < end)
                Pump(20);
            return ActiveWindow() == which;
        }

        // Presses a mouse button over a widget the way the window system reports it.
        void Click(const std::shared_ptr<Widget>& widget, int button = 1)
        {
            // Aims at the widget's middle: for a box of 200 by 30 this adds (100, 15) to its
            // position.
            const iVec2 at = widget->GetPosition(true) + iVec2(widget->GetSize().x / 2, widget->GetSize().y / 2);
            Send(Platform::WindowMessageKind::MouseMove, at.x, at.y);
            Send(Platform::WindowMessageKind::ButtonDown, at.x, at.y, button);
            Send(Platform::WindowMessageKind::ButtonUp, at.x, at.y, button);
        }

        void MoveTo(const iVec2& at) { Send(Platform::WindowMessageKind::MouseMove, at.x, at.y); }

        void Send(Platform::WindowMessageKind kind, int x, int y, int button = 0)
        {
            Platform::WindowMessage message;
            message.kind = kind;
            message.x = x;
            message.y = y;
            message.button = button;
            // Handed straight to the window, so the result does not depend on where the real
            // pointer is.
            Client::window->HandleMessage(message);
        }

        // The addresses the client asked the desktop to open, once the opener has written them.
        std::vector<std::string> Opened(std::size_t expected)
        {
            // The opener is a separate process, so its output arrives late: the file is read up to
            // 300 times, 10 ms apart, for about three seconds. The list can come back shorter than
            // expected on timeout, or longer when more was opened, so callers compare its size.
            std::vector<std::string> lines;
            for (int i = 0; i < 300; ++i)
            {
                // Each pass reads the file from the start, so lines kept from the last pass would
                // be counted twice.
                lines.clear();
                std::istringstream text(temp.Exists("opened.txt") ? temp.Read("opened.txt") : std::string());
                for (std::string line; std::getline(text, line);)
                    lines.push_back(line);
                if (lines.size() >= expected)
                    break;
                Sleep(10);
            }
            return lines;
        }

        std::shared_ptr<Interface> ui;
        std::shared_ptr<Widget> root;
        std::shared_ptr<Panel> updatesPage;
        std::shared_ptr<Plugin> pictures;
        WString previousFolder;
        std::string previousOpener;
    };
}
