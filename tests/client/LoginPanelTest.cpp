/*
 * Drives the sign-in form through widget events and checks which of the form, the picture and the
 * content area are showing afterwards. The fixture opens a window that is hidden at first, builds
 * the form and both panels on its root and only then shows it. SignIn fills the fields, emits the
 * button's action and pumps events until the panel has let go of its worker thread, so layout,
 * token and message boxes can be checked as soon as it returns. SignedInLayout and SignedOutLayout
 * read the same widgets and cannot both hold.
 */
#include "ClientFixture.h"

#include "client/ClientSettings.h"
#include "client/ClientWindow.h"
#include "client/LoginPanel.h"
#include "client/ShellHelpers.h"
#include "client/SignOut.h"
#include "core/SystemServices.h"
#include "gui/Button.h"
#include "gui/Display.h"
#include "gui/Interface.h"
#include "gui/Label.h"
#include "gui/TextField.h"
#include "gui/Window.h"
#include "platform/WindowThemeHint.h"
#include "tests/support/MessageBoxRecorder.h"

using namespace Vornek;
using namespace Vornek::Client;

namespace
{
    // The client's window with the sign-in form, the picture and the content area, as start-up builds them.
    class LoginPanelDisplay : public Testing::ClientFixture
    {
    protected:
        void SetUp() override
        {
            // A fatal failure inside the base SetUp leaves only that function. The macro ends this
            // one too, before a window is made on a half-built base.
            ASSERT_NO_FATAL_FAILURE(ClientFixture::SetUp());
            settings = nlohmann::json::object();
            window = CreateWindow(u"Vornek Client", 0, 0, 960, 600, std::shared_ptr<Vornek::Display>(),
                                  WINDOW_TITLEBAR | WINDOW_RESIZABLE | WINDOW_HIDDEN | WINDOW_CENTER);
            ASSERT_TRUE(window);
            ui = CreateInterface(window);
            root = ui->root;
            loginPanel = std::make_shared<Hub::LoginPanel>();
            loginPanel->Build(0, 0, 300, root->GetSize().y, root);
            backgroundPanel = CreatePanel(300, 0, root->ClientSize().x - 300, root->ClientSize().y, root);
            // The content area starts at 260, not at 300 where the form ends, so it overlaps the
            // last 40 units of the form's column. Either layout below has one of the two hidden.
            contentPanel = CreatePanel(260, 0, window->ClientSize().x - 260, window->ClientSize().y, root);
            contentPanel->SetHidden(true);
            window->SetHidden(false);
        }

        void TearDown() override
        {
            // A test that stopped early can leave the sign-in running, so its thread is waited for
            // before the panel is released. The other widgets go next, then the interface and its
            // window, and the base fixture last.
            if (loginPanel && loginPanel->thread)
                loginPanel->thread->Wait();
            loginPanel.reset();
            backgroundPanel.reset();
            contentPanel.reset();
            root.reset();
            ui.reset();
            window.reset();
            ClientFixture::TearDown();
        }

        void Type(const std::shared_ptr<TextField>& field, const WString& text)
        {
            // The event follows the new text, so whatever handles it already finds that text in
            // the field.
            field->SetText(text);
            EmitEvent(EVENT_WIDGETACTION, field);
        }

        // Presses "Log in" and pumps events until the sign-in was collected.
        void SignIn(const WString& name, const WString& password)
        {
            Type(loginPanel->usernameField, name);
            Type(loginPanel->passwordField, password);
            EmitEvent(EVENT_WIDGETACTION, loginPanel->loginButton);
            const uint64_t deadline = Millisecs() + 10000;
            // A null thread is the sign that the result was collected. WaitEvent is entered only
            // when PeekEvent reports an event, so an empty queue does not hold the loop past its
            // ten seconds.
            while (loginPanel->thread && Millisecs() < deadline)
                if (PeekEvent())
                    WaitEvent();
            EXPECT_FALSE(loginPanel->thread) << "the sign-in was not collected";
        }

        // The progress panel and the spinner must be hidden as well, so a sign-in still under way
        // counts as neither layout.
        bool SignedInLayout() const
        {
            return loginPanel->form->GetHidden() && backgroundPanel->GetHidden() && !contentPanel->GetHidden() &&
                   loginPanel->progressPanel->GetHidden() && loginPanel->spinner->GetHidden();
        }

        bool SignedOutLayout() const
        {
            return !loginPanel->form->GetHidden() && !backgroundPanel->GetHidden() && contentPanel->GetHidden() &&
                   loginPanel->progressPanel->GetHidden() && loginPanel->spinner->GetHidden();
        }

        std::shared_ptr<Interface> ui;
        std::shared_ptr<Widget> root;
    };
}

TEST_F(LoginPanelDisplay, FormIsLaidOutInItsColumn)
{
    EXPECT_EQ(loginPanel->form->GetPosition(), iVec2(0, 0));
    EXPECT_EQ(loginPanel->form->GetSize(), iVec2(300, root->ClientSize().y));
    EXPECT_EQ(loginPanel->usernameField->GetPosition(), iVec2(20, 120));
    EXPECT_EQ(loginPanel->usernameField->GetSize(), iVec2(260, 26));
    EXPECT_EQ(loginPanel->passwordField->GetPosition(), iVec2(20, 184));
    // Centred in the column of 300: (300 - 120) / 2 = 90. The spinner is centred on the whole root
    // instead, hence the 32, half its width.
    EXPECT_EQ(loginPanel->loginButton->GetPosition(), iVec2(90, 300));
    EXPECT_EQ(loginPanel->loginButton->GetSize(), iVec2(120, 32));
    EXPECT_EQ(loginPanel->spinner->GetSize(), iVec2(64, 64));
    EXPECT_EQ(loginPanel->spinner->GetPosition().x, root->GetSize().x / 2 - 32);
    EXPECT_TRUE(SignedOutLayout());
}

TEST_F(LoginPanelDisplay, LogInIsEnabledOnlyWhileBothFieldsHoldText)
{
    EXPECT_TRUE(loginPanel->loginButton->IsDisabled());
    Type(loginPanel->usernameField, u"demo");
    EXPECT_TRUE(loginPanel->loginButton->IsDisabled());
    Type(loginPanel->passwordField, u"x");
    EXPECT_FALSE(loginPanel->loginButton->IsDisabled());
    Type(loginPanel->usernameField, u"");
    EXPECT_TRUE(loginPanel->loginButton->IsDisabled());
}

TEST_F(LoginPanelDisplay, SuccessfulSignInShowsTheSignedInLayoutAndStoresTheToken)
{
    Testing::MessageBoxRecorder boxes;
    // Blanks around the name must not stop the sign-in. They stay in the field until signing out
    // puts the name back without them.
    SignIn(u" demo ", u"vornek-demo");
    EXPECT_TRUE(boxes.Shown().empty()) << (boxes.Shown().empty() ? "" : boxes.Shown()[0].text);
    EXPECT_TRUE(SignedInLayout());
    ASSERT_TRUE(GetUserToken());
    EXPECT_EQ(temp.Read("Data/Vornek/userdata.json").find(static_cast<const std::string&>(*GetUserToken())),
              std::string::npos)
        << "without a secret store the token stays in this run only";
    EXPECT_EQ(loginPanel->usernameField->GetText(), WString(u" demo ")) << "the field keeps its blanks";
    EXPECT_FALSE(GetSessionId().empty());

    SignOut();
    EXPECT_TRUE(SignedOutLayout());
    EXPECT_FALSE(GetUserToken());
    EXPECT_EQ(loginPanel->usernameField->GetText(), WString(u"demo")) << "the login name comes back";
    EXPECT_TRUE(loginPanel->passwordField->GetText().empty());
    EXPECT_EQ(service->RequestsFor("endsession").size(), 1u);
}

TEST_F(LoginPanelDisplay, FailedSignInShowsWhyAndReturnsToTheForm)
{
    Testing::MessageBoxRecorder boxes;
    SignIn(u"demo", u"wrong");
    // Asserted, not expected, because the next lines index the first box.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].title, "Connection Error");
    EXPECT_EQ(boxes.Shown()[0].text, "Authentication failed.");
    EXPECT_TRUE(SignedOutLayout());
    EXPECT_FALSE(GetUserToken());
}

TEST_F(LoginPanelDisplay, SpinnerStaysCentredWhenTheWindowIsResized)
{
    window->SetShape(window->GetPosition().x, window->GetPosition().y, 1200, 800);
    EmitEvent(EVENT_WINDOWSIZE, window);
    // Read after the event, whose handling may change the parent's size. In a parent of 1200 by
    // 800 the spinner belongs at x = (1200 - 64) / 2 = 568 and y = 800 * 0.75 - 32 = 568, so its
    // middle is three quarters of the way down.
    const iVec2 area = loginPanel->spinner->GetParent()->GetSize();
    EXPECT_EQ(loginPanel->spinner->GetPosition().x, (area.x - 64) / 2);
    EXPECT_EQ(loginPanel->spinner->GetPosition().y, static_cast<int>(area.y * 0.75f - 32));
}

TEST_F(LoginPanelDisplay, WindowFrameAsksForTheDarkTheme)
{
    SetDarkTitleBar(window);
    EXPECT_EQ(Platform::GetThemeHint(window->GetHandle()), "dark");
}
