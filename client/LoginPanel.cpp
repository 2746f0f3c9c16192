/*
 * Shows the sign-in form, runs the sign-in on a worker thread and applies its result. StartSignIn
 * copies the fields into a LoginInfo, hands it to the worker and starts two timers. ProcessEvent
 * uses the ticks of one to turn the spinner and those of the other to see whether the worker has
 * finished, and then calls CollectSignIn. A set thread member means that an attempt is running,
 * which keeps the button and the Enter key from starting a second one. Build must come first, as
 * the other methods use its widgets unchecked.
 */
#include "client/LoginPanel.h"

#include "client/ClientSettings.h"
#include "client/ClientState.h"
#include "client/ClientWindow.h"
#include "client/InstallPanel.h"
#include "client/LoginInfo.h"
#include "client/SettingsPanel.h"
#include "client/SidePanel.h"
#include "client/SignIn.h"
#include "core/Desktop.h"
#include "core/MessageBoxes.h"
#include "core/SystemServices.h"
#include "core/Thread.h"
#include "core/Timer.h"
#include "gui/Button.h"
#include "gui/Display.h"
#include "gui/Interface.h"
#include "gui/KeyCode.h"
#include "gui/Label.h"
#include "gui/LinkLabel.h"
#include "gui/TextField.h"
#include "gui/Window.h"
#include "image/Icon.h"

namespace Vornek::Hub
{
    namespace
    {
        const int spinnerFrameCount = 12;
        const int animationInterval = 100;
        const int pollInterval = 200;

        const Vec4 transparent(0, 0, 0, 0);
    }

    void LoginPanel::Build(int, int, int, int, std::shared_ptr<Widget> parent)
    {
        form = CreatePanel(0, 0, 300, parent->ClientSize().y, parent, PANEL_DEFAULT);
        form->SetLayout(1, 0, 1, 1);
        // With a client width of 300, the 260 wide fields run from 20 to 280.
        const int F = form->ClientSize().x;
        usernameField = CreateTextField(F / 2 - 130, 120, 260, 26, form, TEXTFIELD_DEFAULT | TEXTFIELD_CHANGEACTION);
        CreateLabel(u"Username:", F / 2 - 130, 100, 260, 20, form, LABEL_DEFAULT);
        passwordField = CreateTextField(F / 2 - 130, 184, 260, 26, form,
                                        TEXTFIELD_DEFAULT | TEXTFIELD_CHANGEACTION | TEXTFIELD_PASSWORD);
        CreateLabel(u"Password:", F / 2 - 130, 164, 260, 20, form, LABEL_DEFAULT);
        lostPasswordLink = CreateLinkLabel(u"Lost password?", F / 2 - 130, 228, 260, 26, form, LABEL_CENTER);
        createAccountLink = CreateLinkLabel(u"Create account", F / 2 - 130, 260, 260, 26, form, LABEL_CENTER);
        // Centres each link by the width the label reports after creation: one 100 wide in a form
        // of 300 moves to x 100.
        for (const auto& link : {lostPasswordLink, createAccountLink})
            link->SetShape((F - link->GetSize().x) / 2, link->GetPosition().y, link->GetSize().x, link->GetSize().y);
        loginButton = CreateButton(u"Log in", (F - 120) / 2, 300, 120, 32, form, BUTTON_OK);
        // Both fields start empty; UpdateLoginButton enables the button once each has text.
        loginButton->Disable();
        const auto logo = CreatePanel(F / 2 - 100, 12, 200, 48, form, PANEL_DEFAULT);
        logo->SetColor(transparent);
        logo->SetIcon(LoadIcon(u"UI/Icons/Client/vornek.svg"), 0, 0.2f);

        // The progress panel and spinner belong to the root, not the form, so they stay visible
        // when StartSignIn hides the form.
        const std::shared_ptr<Widget> root = parent->GetInterface()->root;
        progressPanel = CreatePanel(0, 0, root->GetSize().x, root->GetSize().y, root, PANEL_DEFAULT);
        progressPanel->SetColor(root->GetColor());
        const auto display = Client::window ? Client::window->GetDisplay() : nullptr;
        const float displayScale = display ? display->GetScale() : 1.0f;
        // Hidden first: a hidden widget's icon is drawn into pixels only when the widget is first shown.
        progressPanel->SetHidden(true);
        progressPanel->SetIcon(LoadIcon(u"UI/Icons/Client/gearicon.svg"), 0, displayScale * 0.45f);
        progressPanel->SetLayout(1, 1, 1, 1);

        // The spinner's frames are read when a sign-in first shows them.
        spinnerFrames.assign(spinnerFrameCount, nullptr);
        lastFrameTime = 0;
        frameIndex = 0;
        const iVec2 area = progressPanel->GetSize();
        // The spinner's centre lies at half the width and three quarters of the height: in an area
        // of 800 x 600 its corner is at 368, 418.
        spinner = CreatePanel(area.x / 2 - 32, static_cast<int>(area.y * 0.75f - 32), 64, 64, root, PANEL_DEFAULT);
        spinner->SetColor(transparent);
        spinner->SetHidden(true);

        if (Client::window)
            Listen(EVENT_WINDOWSIZE, Client::window);
        for (const std::shared_ptr<Widget>& source : std::initializer_list<std::shared_ptr<Widget>>{
                 usernameField, passwordField, loginButton, lostPasswordLink, createAccountLink})
            Listen(EVENT_WIDGETACTION, source);
        for (const auto& field : {usernameField, passwordField})
            Listen(EVENT_KEYDOWN, field);
    }

    // Does not look for a running attempt itself: the callers in ProcessEvent test thread first,
    // because a second start would replace it and the earlier result would never be collected.
    void LoginPanel::StartSignIn()
    {
        auto info = std::make_shared<LoginInfo>();
        // The texts are copied before the worker starts, so it can work from info without reading
        // the widgets.
        info->username = usernameField->GetText();
        info->password = passwordField->GetText();
        info->token = Client::GetUserToken().value_or(String());
        thread = CreateThread(SignInThread, info, true);
        pollTimer = CreateTimer(pollInterval);
        Listen(EVENT_TIMERTICK, pollTimer);
        // The spinner's timer runs only while a sign-in does, so an idle client is not woken ten times a second.
        animationTimer = CreateTimer(animationInterval);
        Listen(EVENT_TIMERTICK, animationTimer);
        // frameIndex is not reset between sign-ins, so the spinner goes on from the frame it last
        // showed.
        spinner->SetIcon(SpinnerFrame(frameIndex), 0, 0.75f);
        progressPanel->SetHidden(false);
        spinner->SetHidden(false);
        form->SetHidden(true);
        if (Client::backgroundPanel)
            Client::backgroundPanel->SetHidden(true);
    }

    // The first chain deals with resizing and the spinner's ticks, the second with the form and
    // the worker. A resize runs through both, but its source matches nothing in the second.
    bool LoginPanel::ProcessEvent(const Event& event)
    {
        if (event.id == EVENT_WINDOWSIZE && event.source == Client::window)
            CenterSpinner();
        else if (event.id == EVENT_TIMERTICK && animationTimer && event.source == animationTimer)
            return AdvanceSpinner();
        // Key events stop in this branch whatever the key. The change actions of the same two
        // fields pass on to the next one, which updates the button.
        if (event.id == EVENT_KEYDOWN && (event.source == usernameField || event.source == passwordField))
        {
            // Enter in a field sends the form, as "Log in" does when it can be pressed. The field has ended its
            // editing and given up the focus first, as Enter does in every text field.
            if (event.data == KEY_ENTER && !thread && !loginButton->IsDisabled())
                StartSignIn();
        }
        else if (event.source == usernameField || event.source == passwordField)
            UpdateLoginButton();
        else if (event.source == loginButton)
        {
            // The button is not disabled during a sign-in, so this test is what ignores a further
            // press.
            if (thread)
                return false;
            StartSignIn();
        }
        else if (pollTimer && event.source == pollTimer && thread && thread->GetState() == Thread::Finished)
            CollectSignIn();
        else if (event.source == lostPasswordLink)
            RunFile(WString(Client::siteAddress + "/community/lostpassword/"));
        else if (event.source == createAccountLink)
            RunFile(WString(Client::siteAddress + "/community/register/"));
        return true;
    }

    // Build gives the spinner no layout, unlike the progress panel, so it has to be placed again
    // at each window resize. In a root of 1000 x 800 the 64 pixel spinner goes to 468, 568.
    void LoginPanel::CenterSpinner()
    {
        const auto parent = spinner->GetParent();
        const iVec2 size = spinner->GetSize();
        const iVec2 area = parent->GetSize();
        spinner->SetShape((area.x - size.x) / 2, static_cast<int>(area.y * 0.75f - size.y / 2), size.x, size.y);
    }

    bool LoginPanel::AdvanceSpinner()
    {
        // Covers a tick that arrives when no sign-in is running or the spinner isn't shown.
        if (!thread || spinner->GetHidden(true))
            return false;
        const uint64_t now = Millisecs();
        // A tick more than 150 ms after the one before does not turn the spinner, but its time is
        // still stored. With gaps of 100, 180 and 100 ms the middle tick is skipped and the third
        // moves on again. Zero means that there has been no tick yet.
        const bool late = lastFrameTime != 0 && now - lastFrameTime > static_cast<uint64_t>(animationInterval * 3 / 2);
        lastFrameTime = now;
        if (late)
            return false;
        frameIndex = (frameIndex + 1) % spinnerFrameCount;
        spinner->SetIcon(SpinnerFrame(frameIndex), 0, 0.75f);
        return false;
    }

    // Loads a frame on first use and keeps it for later turns. Index 0 is "1.svg" and index 11 is
    // "12.svg"; the index must be below spinnerFrameCount.
    const std::shared_ptr<Icon>& LoginPanel::SpinnerFrame(int index)
    {
        auto& frame = spinnerFrames[size_t(index)];
        if (!frame)
            frame = LoadIcon(u"UI/Icons/spinner/" + WString(index + 1) + u".svg");
        return frame;
    }

    // The button's state also governs Enter, which ProcessEvent accepts only while the button is
    // enabled.
    void LoginPanel::UpdateLoginButton()
    {
        if (!usernameField->GetText().empty() && !passwordField->GetText().empty())
            loginButton->Enable();
        else
            loginButton->Disable();
    }

    // Runs once per attempt, after the poll timer's tick has found the worker finished; only then
    // is it sound to read the LoginInfo without a lock.
    void LoginPanel::CollectSignIn()
    {
        // Null when the thread's result is not a LoginInfo; that counts as a failure and gets the
        // fixed message below.
        const auto info = std::dynamic_pointer_cast<LoginInfo>(thread->GetResult());
        // Cleared before the message and the layout changes, so that an event handled meanwhile
        // cannot collect the same result twice.
        thread.reset();
        pollTimer.reset();
        animationTimer.reset();
        const auto& sidePanel = Client::sidePanel;
        if (!info || !info->message.empty())
        {
            if (sidePanel)
                sidePanel->SetUser(nullptr);
            Notify(info ? info->message : WString(u"Authentication failed."), u"Connection Error", true);
            Client::ShowSignedInLayout(false);
        }
        else
        {
            Client::SetUserToken(info->token);
            // The name typed at sign-in, which signing out puts back into the form.
            if (!info->username.Trim().empty())
                Client::SetUserLogin(info->username.Trim().ToUtf8String());
            // Saved after the token and name are set, so that both are in place. A blank name
            // leaves the stored one unchanged.
            Client::SaveUserRecord();
            if (Client::settingsPanel)
                Client::settingsPanel->ShowSignInMemory();
            if (sidePanel)
                sidePanel->SetUser(info->profile);
            Client::ShowSignedInLayout(true);
            if (Client::installPanel)
                Client::installPanel->CheckForUpdates();
        }
        // Every sign-in starts on the first page.
        if (sidePanel && !sidePanel->items.empty())
            sidePanel->ProcessEvent(Event(EVENT_MOUSEDOWN, sidePanel->items.front(), 1));
        // Both outcomes end here. The progress panel goes last, so it covers the window while the
        // layout changes beneath it.
        progressPanel->SetHidden(true);
        spinner->SetHidden(true);
    }
}
