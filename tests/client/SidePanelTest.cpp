/*
 * Tests the signed-in window's side column: the user box with its photo, the page entries with
 * their bars, and how these react to clicks, hovering, keys and sign-in. Input goes in as window
 * messages or through the fixture's pointer helpers, and the results are read from the widgets'
 * own state. Some tests set a profile directly with SetUser, while others sign in against the
 * local service, so that the photo is really fetched and cut. The helpers turn pages and bars into
 * lists of flags, so that one comparison covers the shown one and the hidden ones together.
 */
#include "ClientWindowFixture.h"

#include "client/SignOut.h"
#include "gui/Button.h"
#include "gui/KeyCode.h"
#include "gui/Label.h"
#include "gui/TextField.h"
#include "tests/support/LocalWebServer.h"
#include "image/Pixmap.h"
#include "tests/support/MessageBoxRecorder.h"

using namespace Vornek;
using namespace Vornek::Client;
using json = nlohmann::json;

namespace
{
    class SidePanelDisplay : public Testing::ClientWindowDisplay
    {
    protected:
        // A key pressed and let go on the window, as the window system reports it.
        void Key(int key)
        {
            // One message serves both halves: the key stays set and only the kind changes between
            // press and release.
            Platform::WindowMessage message;
            message.kind = Platform::WindowMessageKind::KeyDown;
            message.key = key;
            window->HandleMessage(message);
            message.kind = Platform::WindowMessageKind::KeyUp;
            window->HandleMessage(message);
        }

        // The widgets the focus visits on `count` presses of Tab (with Shift held when `backward`).
        std::vector<std::shared_ptr<Widget>> TabThrough(int count, bool backward = false)
        {
            // The focus is noted after each press, so the widget that had it beforehand is not in
            // the list.
            std::vector<std::shared_ptr<Widget>> visited;
            Platform::WindowMessage shift;
            shift.key = KEY_SHIFT;
            shift.kind = Platform::WindowMessageKind::KeyDown;
            // Shift goes down once before the loop and up once after it, and so counts as held
            // during all the presses.
            if (backward)
                window->HandleMessage(shift);
            for (int i = 0; i < count; ++i)
            {
                Key(KEY_TAB);
                visited.push_back(ui->GetFocus());
            }
            shift.kind = Platform::WindowMessageKind::KeyUp;
            if (backward)
                window->HandleMessage(shift);
            return visited;
        }

        // A size of (0, 0) stands for no photo at all, which keeps that case apart from the
        // default photo.
        iVec2 PhotoSize() const
        {
            const auto picture = sidePanel->photo->GetPixmap();
            return picture ? picture->size : iVec2(0, 0);
        }

        // One flag per page, in the order of the content panel's children, which is the order of
        // the column's entries.
        std::vector<bool> PagesShown() const
        {
            std::vector<bool> shown;
            for (const auto& page : contentPanel->kids)
                shown.push_back(!page->GetHidden());
            return shown;
        }

        std::vector<bool> BarsShown() const
        {
            std::vector<bool> shown;
            for (const auto& bar : sidePanel->indicators)
                shown.push_back(!bar->GetHidden());
            return shown;
        }
    };

    // Differs from the 64 x 64 that the site's photo is cut to, so the size alone tells which
    // picture is shown.
    const iVec2 defaultPhotoSize(128, 128);
}

TEST_F(SidePanelDisplay, ColumnHoldsTheUserBoxTheEntriesAndTheBuild)
{
    const auto& side = *sidePanel;
    EXPECT_TRUE(side.panel->GetHidden());
    EXPECT_EQ(side.panel->GetSize(), iVec2(240, root->GetSize().y));
    EXPECT_EQ(side.photo->GetPosition(), iVec2(20, 20));
    EXPECT_EQ(side.photo->GetSize(), iVec2(50, 50));
    // Half of the 50-pixel side, which makes the photo a circle.
    EXPECT_EQ(side.photo->GetCornerRadius(), 25);
    EXPECT_EQ(side.photo->cursor, CURSOR_HAND);
    EXPECT_EQ(side.selectedIndex, 0);
    const std::vector<WString> captions{u"Updates", u"Community", u"Learn", u"Settings"};
    ASSERT_EQ(side.items.size(), captions.size());
    ASSERT_EQ(side.indicators.size(), captions.size());
    for (std::size_t i = 0; i < captions.size(); ++i)
    {
        SCOPED_TRACE(captions[i].ToUtf8String());
        const auto& entry = side.items[i];
        // The rows follow each other without gaps, at y 100, 136, 172 and 208. Starting at x 30
        // and 210 wide, they end at the column's right edge of 240.
        EXPECT_EQ(entry->GetPosition(), iVec2(30, 100 + 36 * static_cast<int>(i)));
        EXPECT_EQ(entry->GetSize(), iVec2(210, 36));
        ASSERT_EQ(entry->kids.size(), 2u);
        EXPECT_TRUE(entry->kids[0]->icon) << "the entry's icon file is missing or unreadable";
        EXPECT_EQ(entry->kids[1]->GetText(), captions[i]);
        // The icon and the caption take no input themselves, which leaves the whole row to the
        // entry.
        EXPECT_FALSE(entry->kids[0]->GetInteractive());
        EXPECT_FALSE(entry->kids[1]->GetInteractive());
        // Four pixels to the left of the entry's own start at 30, level with its top.
        EXPECT_EQ(side.indicators[i]->GetPosition(), iVec2(26, entry->GetPosition().y));
        EXPECT_EQ(side.indicators[i]->GetHidden(), i != 0);
    }
    // The selected entry starts at an alpha of 0.5; the hover test expects 0.75 once the pointer
    // has been there and left.
    EXPECT_EQ(side.items[0]->GetColor(), Vec4(0.2f, 0.2f, 0.2f, 0.5f));
    // The build label is found as the panel's last child, so a widget added after it would break
    // this lookup.
    const auto& build = side.panel->kids.back();
    EXPECT_EQ(build->GetText(), WString(u"Client build 24"));
    EXPECT_EQ(build->GetPosition().y, side.panel->GetSize().y - 16);
}

TEST_F(SidePanelDisplay, ProfileMembersOfTheWrongKindAreSkippedOneByOne)
{
    // One profile to apply and what the user box must show afterwards. A photo size of (0, 0)
    // expects the photo to be gone.
    struct Case
    {
        const char* what;
        json profile;
        WString name;
        WString account;
        iVec2 photo;
    };
    // Every case starts from this user, with the default photo shown, so that what a case leaves alone shows.
    const json shown{{"name", "First User"}, {"primaryGroup", {{"id", 23}}}, {"photoUrl", "elsewhere"}};
    const WString first = u"First User";
    const WString staff = u"Staff account";
    // The rows show three outcomes. A usable member replaces what was shown: group 4 gives Admin,
    // 25 Partner, 7 Personal, and 4.0 counts as 4. A name or group of the wrong kind changes
    // nothing, so the starting group 23 keeps reading "Staff account". For the photo, text that
    // leads to no picture gives the default one, while a missing address or one that is not text
    // removes it.
    const std::vector<Case> cases{
        {"a floating-point group", {{"primaryGroup", {{"id", 4.0}}}}, first, u"Admin account", defaultPhotoSize},
        {"an unsigned group", {{"primaryGroup", {{"id", 25u}}}}, first, u"Partner account", defaultPhotoSize},
        {"another group", {{"primaryGroup", {{"id", 7}}}}, first, u"Personal account", defaultPhotoSize},
        {"a group without id", {{"primaryGroup", json::object()}}, first, staff, defaultPhotoSize},
        {"a group id as text", {{"primaryGroup", {{"id", "4"}}}}, first, staff, defaultPhotoSize},
        {"a name", {{"name", "Second"}}, u"Second", staff, defaultPhotoSize},
        {"a name that is a number", {{"name", 5}}, first, staff, defaultPhotoSize},
        {"an address with its own scheme", {{"photoUrl", "https://elsewhere.test/me.png"}}, first, staff,
         defaultPhotoSize},
        {"a photo that cannot be fetched", {{"photoUrl", "//127.0.0.1:1/me.png"}}, first, staff, defaultPhotoSize},
        {"a photo address that is not text", {{"photoUrl", 12}}, first, staff, {}},
        {"no photo address", json::object(), first, staff, {}},
        {"no profile", nullptr, first, staff, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        sidePanel->SetUser(shown);
        // Confirms the starting point, so that a default photo found after the case was kept or
        // set again and a missing one was really removed.
        ASSERT_EQ(PhotoSize(), defaultPhotoSize);
        json profile = c.profile;
        // The photo goes whenever a profile has no photo address: cases about other members keep one.
        if (profile.is_object() && !profile.contains("photoUrl") && c.photo != iVec2(0, 0))
            profile["photoUrl"] = "elsewhere";
        // A null profile arrives here unchanged, because only objects are given an address above.
        sidePanel->SetUser(profile);
        EXPECT_EQ(sidePanel->nameLabel->GetText(), c.name);
        EXPECT_EQ(sidePanel->accountLabel->GetText(), c.account);
        EXPECT_EQ(PhotoSize(), c.photo);
    }
}

TEST_F(SidePanelDisplay, AWidePhotoIsShownAsItsMiddleSquare)
{
    // Each pixel holds its own place, x in the lowest byte and y in the next one, so a single
    // comparison reveals which part was cut out. Both fit a byte, as x ends at 199 and y at 99.
    auto wide = CreatePixmap(200, 100, TEXTURE_RGBA);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            wide->WritePixel(x, y, static_cast<uint32_t>(x | (y << 8) | 0xFF000000u));
    const auto square = Hub::SidePanel::CenteredSquare(wide);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->size, iVec2(100, 100));
    EXPECT_EQ(square->format, wide->format);
    // Half of the surplus width goes on each side: (200 - 100) / 2 = 50, so columns 50 to 149
    // remain and all the rows are kept.
    EXPECT_EQ(square->ReadPixel(0, 0), wide->ReadPixel(50, 0));
    EXPECT_EQ(square->ReadPixel(99, 99), wide->ReadPixel(149, 99));

    auto tall = CreatePixmap(3, 8, TEXTURE_RGBA);
    // Marks the pixel that must become the top left corner: the cut begins at row 2.
    tall->WritePixel(0, 2, 0xFF0000FFu);
    const auto middle = Hub::SidePanel::CenteredSquare(tall);
    EXPECT_EQ(middle->size, iVec2(3, 3));
    EXPECT_EQ(middle->ReadPixel(0, 0), 0xFF0000FFu) << "the rows start at (8 - 3) / 2, rounded down";
    // Compares pointers: a picture that is already square comes back as the same object, not as a
    // copy.
    EXPECT_EQ(Hub::SidePanel::CenteredSquare(square), square);
    EXPECT_FALSE(Hub::SidePanel::CenteredSquare(nullptr));
}

TEST_F(SidePanelDisplay, ClickingAnEntryShowsItsPageAndMovesTheBar)
{
    ShowSignedInLayout(true);
    Click(sidePanel->items[3]);
    EXPECT_EQ(sidePanel->selectedIndex, 3);
    EXPECT_EQ(PagesShown(), (std::vector<bool>{false, false, false, true}));
    EXPECT_FALSE(settingsPanel->panel->GetHidden(true));
    EXPECT_EQ(BarsShown(), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(sidePanel->indicators[3]->GetColor(), sidePanel->panel->GetColor(WIDGETCOLOR_SELECTION));
    EXPECT_EQ(sidePanel->items[0]->GetColor(), Vec4(0.2f, 0.2f, 0.2f, 0.0f));

    // With an update waiting, the "Updates" bar stays lit in the highlight colour on every other page.
    sidePanel->updateAvailable = [] { return true; };
    // Lit by hand, since the click on "Settings" had hidden it. The next click must leave it on
    // because an update is reported.
    sidePanel->indicators[0]->SetHidden(false);
    Click(sidePanel->items[1]);
    EXPECT_EQ(PagesShown(), (std::vector<bool>{false, true, false, false}));
    // Two bars at once: the first for the waiting update, the second for the selected page.
    EXPECT_EQ(BarsShown(), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(sidePanel->indicators[0]->GetColor(), sidePanel->panel->GetColor(WIDGETCOLOR_HIGHLIGHT));

    // A right click selects too; a mouse-down from elsewhere passes on.
    Click(sidePanel->items[2], 3);
    EXPECT_EQ(PagesShown(), (std::vector<bool>{false, false, true, false}));
    // The event's source is not one of the entries, so it is answered with true and the selection
    // stays where it was.
    EXPECT_TRUE(sidePanel->ProcessEvent(Event(EVENT_MOUSEDOWN, contentPanel, 1)));
    EXPECT_EQ(sidePanel->selectedIndex, 2);
}

TEST_F(SidePanelDisplay, HoveringAnEntryLightsItAndLeavingRestsItBySelection)
{
    ShowSignedInLayout(true);
    const auto& entries = sidePanel->items;
    // At x 5 the pointer is left of the entries, which begin at 30, so moving here ends the
    // hovering.
    const iVec2 away(5, root->GetSize().y - 60);
    // An entry that is not selected and then the selected one, as the two come to rest in
    // different colours.
    for (const int index : {2, 0})
    {
        SCOPED_TRACE(index);
        // Well inside the 210-pixel row and at half of its 36-pixel height.
        MoveTo(entries[index]->GetPosition(true) + iVec2(100, 18));
        EXPECT_EQ(entries[index]->GetColor(), Vec4(0.2f, 0.2f, 0.2f, 1.0f));
        MoveTo(away);
    }
    EXPECT_EQ(entries[2]->GetColor(), Vec4(0.2f, 0.2f, 0.2f, 0.0f));
    EXPECT_EQ(entries[0]->GetColor(), Vec4(0.2f, 0.2f, 0.2f, 0.75f)) << "the selected entry rests three-quarters";
    // The pointer was not sent to this entry. Its colour is that of the widget two levels above
    // it.
    EXPECT_EQ(entries[1]->GetColor(), sidePanel->items[1]->GetParent()->GetParent()->GetColor());
}

TEST_F(SidePanelDisplay, ThePhotoOpensTheProfileOnlyWhenThereIsOne)
{
    ShowSignedInLayout(true);
    Click(sidePanel->photo);
    sidePanel->SetUser({{"profileUrl", siteAddress + "/community/profile/1001/"}});
    Click(sidePanel->photo);
    // Two clicks but a list of one address: the first click, made before the user had a profile
    // address, must open nothing.
    EXPECT_EQ(Opened(1), (std::vector<std::string>{siteAddress + "/community/profile/1001/"}));
}

TEST_F(SidePanelDisplay, SigningInShowsTheUserOnTheUpdatesPageAndAFailureClearsThePhoto)
{
    // Set up before signing in, so that any message box of either attempt is there to be counted.
    Testing::MessageBoxRecorder boxes;
    SignIn(u"demo", u"vornek-demo");
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_FALSE(sidePanel->panel->GetHidden());
    EXPECT_EQ(sidePanel->nameLabel->GetText(), WString(u"Demo User"));
    EXPECT_EQ(sidePanel->accountLabel->GetText(), WString(u"Personal account"));
    EXPECT_EQ(sidePanel->profileUrl, WString(siteAddress + "/community/profile/1001/"));
    // The site names the photo without a scheme; it is fetched with the site's own (plain http on this machine).
    EXPECT_EQ(PhotoSize(), iVec2(64, 64)) << "the site's 96 x 64 photo, its middle square";
    // A single request shows that the photo is not fetched again while the user box is filled.
    EXPECT_EQ(service->RequestsFor("/community/uploads/photo-1001.png").size(), 1u);
    EXPECT_EQ(sidePanel->selectedIndex, 0);
    EXPECT_EQ(PagesShown(), (std::vector<bool>{true, false, false, false}));

    // Signing out hides the column but leaves the labels filled, which is why the name can still
    // be checked after the failed attempt below.
    SignOut();
    EXPECT_TRUE(sidePanel->panel->GetHidden());
    SignIn(u"demo", u"wrong");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(PhotoSize(), iVec2(0, 0));
    EXPECT_EQ(sidePanel->nameLabel->GetText(), WString(u"Demo User")) << "the rest of the user box stays";
    EXPECT_TRUE(sidePanel->panel->GetHidden());
}

TEST_F(SidePanelDisplay, WithoutASecretStoreTheSignInLastsUntilExitAndTheSettingsPageSaysWhy)
{
    // The tests' session bus leads nowhere: there is no secret store.
    Testing::MessageBoxRecorder boxes;
    SignIn(u"demo", u"vornek-demo");
    // Makes sure there is a token to look for, as the search in the record would otherwise
    // dereference an empty optional.
    ASSERT_TRUE(GetUserToken());
    const std::string record = temp.Read("Data/Vornek/userdata.json");
    EXPECT_EQ(record.find(static_cast<const std::string&>(*GetUserToken())), std::string::npos);
    // The member's name must be missing too, so an empty or shortened token would not pass either.
    EXPECT_EQ(record.find("authenticationToken"), std::string::npos);
    EXPECT_FALSE(settingsPanel->signInNote->GetHidden());
    // Only two phrases are looked for, how long the sign-in lasts and what is missing, so the
    // wording around them may change.
    EXPECT_NE(settingsPanel->signInNote->GetText().ToUtf8String().find("until the client closes"), std::string::npos);
    EXPECT_NE(settingsPanel->signInNote->GetText().ToUtf8String().find("Secret Service"), std::string::npos);
}

TEST_F(SidePanelDisplay, OverHttpsThePhotoIsFetchedAndCutSquare)
{
    const Testing::TestCertificates certificates = Testing::MakeTestCertificates(temp.MakeFolder("certificates"));
    ASSERT_FALSE(certificates.authority.empty()) << "openssl could not make the test certificates";
    DevService::Options secure;
    secure.certificate = certificates.certificate;
    secure.key = certificates.key;
    // Starting the service again changes the site address, so the community address has to be set
    // after it and before the sign-in.
    StartService(secure);
    CommunityInit(siteAddress + "/community/", oauthClientId);
    // Starts from the current settings so that only the trusted authority changes. The
    // certificates were made for this test, and without their authority the connection would be
    // turned down.
    Platform::WebSettings trusting = Platform::GetWebSettings();
    trusting.certificateAuthorities = certificates.authority;
    Platform::SetWebSettings(trusting);

    Testing::MessageBoxRecorder boxes;
    SignIn(u"demo", u"vornek-demo");
    EXPECT_TRUE(boxes.Shown().empty());
    // The shorter side gives 64, and the columns kept begin at (96 - 64) / 2 = 16.
    EXPECT_EQ(PhotoSize(), iVec2(64, 64)) << "the site's 96 x 64 photo, its middle square";
    EXPECT_EQ(service->RequestsFor("/community/uploads/photo-1001.png").size(), 1u);
}

TEST_F(SidePanelDisplay, TabGoesBetweenTheSignInFieldsAndEnterInAFieldSignsIn)
{
    using Widgets = std::vector<std::shared_ptr<Widget>>;
    const auto& form = *loginPanel;
    // Fixes where the focus starts, so the first Tab must land on the password field and the next
    // ones alternate.
    form.usernameField->Activate();
    // The links and "Log in" are no Tab stops, enabled or not; Shift+Tab moves forward as Tab does.
    EXPECT_EQ(TabThrough(3), (Widgets{form.passwordField, form.usernameField, form.passwordField}));
    form.usernameField->SetText(u"demo");
    form.passwordField->SetText(u"vornek-demo");
    // The action event is sent by hand after the text is set, and the form answers it by enabling
    // "Log in". The same event after emptying the password disables it again.
    EmitEvent(EVENT_WIDGETACTION, form.passwordField);
    ASSERT_FALSE(form.loginButton->IsDisabled());
    // The earlier presses ended on the password field, so this round begins with the user name.
    EXPECT_EQ(TabThrough(3, true), (Widgets{form.usernameField, form.passwordField, form.usernameField}));

    // Enter in either field signs in at the first press, the field ending its editing there; with an empty field
    // ("Log in" disabled) it does not.
    Testing::MessageBoxRecorder boxes;
    form.passwordField->SetText(u"");
    EmitEvent(EVENT_WIDGETACTION, form.passwordField);
    form.usernameField->Activate();
    Key(KEY_ENTER);
    // The thread pointer doubles as the sign of a running sign-in: null here means that Enter
    // started nothing.
    EXPECT_FALSE(loginPanel->thread) << "no sign-in without a password";
    form.passwordField->SetText(u"vornek-demo");
    EmitEvent(EVENT_WIDGETACTION, form.passwordField);
    form.passwordField->Activate();
    Key(KEY_ENTER);
    EXPECT_FALSE(ui->GetFocus()) << "the field gave up the focus";
    ASSERT_TRUE(loginPanel->thread) << "the first Enter signed in";
    const uint64_t deadline = Millisecs() + 10000;
    // The sign-in finishes on another thread and needs the window's events handled, so they are
    // pumped until the pointer is cleared. After ten seconds the loop gives up, and the check
    // below fails instead of the test hanging.
    while (loginPanel->thread && Millisecs() < deadline)
        Pump(10);
    ASSERT_FALSE(sidePanel->panel->GetHidden()) << "signed in";

    // No page has a text field: Tab leaves the focus where a click put it, and the entries are no Tab stops.
    const auto& side = *sidePanel;
    Click(side.items[3]);
    ASSERT_EQ(PagesShown(), (std::vector<bool>{false, false, false, true}));
    // Puts the focus on the entry explicitly, so that the unchanged focus after Tab means
    // something.
    side.items[3]->Activate();
    Key(KEY_TAB);
    EXPECT_EQ(ui->GetFocus(), side.items[3]);
    settingsPanel->analyticsCheckbox->Activate();
    // Read with a default of true because the setting may not have been written yet; the check
    // after Space needs a known value to compare with.
    const bool analytics = settings.value("analyticsEnabled", true);
    Key(KEY_TAB);
    EXPECT_EQ(ui->GetFocus(), settingsPanel->analyticsCheckbox);
    Key(KEY_SPACE);
    EXPECT_EQ(settings["analyticsEnabled"], !analytics) << "Space ticks a check box that has the focus";
    EXPECT_TRUE(boxes.Shown().empty());
}
