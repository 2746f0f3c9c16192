/*
 * Works through the pages of the content area: their order and sizes, the settings boxes, signing
 * out, and the tiles that open web pages. ShowPage switches to the signed-in layout and presses a
 * side panel entry, after which simulated clicks can land on that page's widgets. The boxes write
 * into the shared settings record at once, and SaveSettings carries it to disk. Signing out also
 * needs the waiting events passed to ActOnEvent, whereas a tile's address turns up in the file the
 * fixture's opener writes. Tile colours depend on whether the window is active, so those tests
 * deal with focus first.
 */
#include "ClientWindowFixture.h"

#include "client/ClientMain.h"
#include "client/ClientSettings.h"
#include "core/Downloads.h"
#include "core/JsonFiles.h"
#include "gui/Button.h"
#include "gui/Label.h"
#include "tests/support/MessageBoxRecorder.h"

using namespace Vornek;
using namespace Vornek::Client;
using json = nlohmann::json;

namespace
{
    iVec4 Rect(const Widget& w)
    {
        // Reads the widget's own position, which is relative to its parent: a tile's label is at
        // (10, 157) inside its box wherever the box stands.
        return iVec4(w.position.x, w.position.y, w.size.x, w.size.y);
    }

    class ContentPagesDisplay : public Testing::ClientWindowDisplay
    {
    protected:
        // Builds the settings page again over the given settings record.
        std::shared_ptr<Hub::SettingsPanel> SettingsOver(const json& record)
        {
            // Must be set before Build, which takes the boxes' first states from this record.
            settings = record;
            auto page = std::make_shared<Hub::SettingsPanel>();
            page->Build(0, 0, contentPanel->ClientSize().x, contentPanel->ClientSize().y, contentPanel);
            return page;
        }

        void ShowPage(int index)
        {
            // The content area starts hidden, so the layout is switched before an entry is
            // pressed. Indexes match the content area's children: 1 is community, 2 learn and 3
            // settings.
            ShowSignedInLayout(true);
            sidePanel->ProcessEvent(Event(EVENT_MOUSEDOWN, sidePanel->items[index], 1));
        }

        // The pages in the content area's order, after the updates page.
        std::vector<std::shared_ptr<Hub::LinkTilePanel>> TilePages() const { return {communityPanel, learnPanel}; }
    };
}

TEST_F(ContentPagesDisplay, PagesFollowTheSidePanelsEntriesInTheContentArea)
{
    // Fatal, because the lines below index the children up to 3.
    ASSERT_EQ(contentPanel->kids.size(), 4u);
    EXPECT_EQ(contentPanel->kids[1], communityPanel->panel);
    EXPECT_EQ(contentPanel->kids[2], learnPanel->panel);
    EXPECT_EQ(contentPanel->kids[3], settingsPanel->panel);
    for (const auto& page : contentPanel->kids)
    {
        EXPECT_TRUE(page->GetHidden());
        EXPECT_EQ(page->GetSize(), contentPanel->ClientSize());
    }
    // Pages follow the window's size on every side.
    window->SetShape(window->GetPosition().x, window->GetPosition().y, 1200, 700);
    // The new size reaches the pages through events, so they are handled before the sizes are read
    // again.
    Pump(100);
    for (const auto& page : contentPanel->kids)
        EXPECT_EQ(page->GetSize(), contentPanel->ClientSize());
}

TEST_F(ContentPagesDisplay, SettingsBoxesShowBooleanSettingsOnly)
{
    // One settings record and the states both boxes must show for it.
    struct Case
    {
        const char* what;
        json record;
        bool analytics;
        bool manualScripts;
    };
    // A value that is not a boolean counts as absent, which leaves analytics on and manual scripts
    // off. The rows with numbers and texts hold the opposite of these defaults, such as 0 for
    // analytics and 1 for scripts, so converting them to booleans would fail the test. Braced
    // pairs that begin with a text become a JSON object.
    const std::vector<Case> cases{
        {"no settings", json::object(), true, false},
        {"a settings record that is not an object", json::array(), true, false},
        {"both set", {{"analyticsEnabled", false}, {"manualRunScripts", true}}, false, true},
        {"numbers", {{"analyticsEnabled", 0}, {"manualRunScripts", 1}}, true, false},
        {"texts", {{"analyticsEnabled", "false"}, {"manualRunScripts", "true"}}, true, false},
        {"nulls", {{"analyticsEnabled", nullptr}, {"manualRunScripts", nullptr}}, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto page = SettingsOver(c.record);
        EXPECT_EQ(page->analyticsCheckbox->GetState(), c.analytics ? WIDGETSTATE_SELECTED : WIDGETSTATE_UNSELECTED);
        EXPECT_EQ(page->manualScriptsCheckbox->GetState(),
                  c.manualScripts ? WIDGETSTATE_SELECTED : WIDGETSTATE_UNSELECTED);
        // Defaults are shown but not stored, so even a record of the wrong type comes through
        // unchanged.
        EXPECT_EQ(settings, c.record) << "building the page writes nothing";
    }
}

TEST_F(ContentPagesDisplay, SettingsPageIsLaidOutWithDarkerWells)
{
    const auto& page = *settingsPanel;
    // The heading, the sign-out button, its note and the two boxes.
    EXPECT_EQ(page.panel->kids.size(), 5u);
    EXPECT_EQ(page.panel->kids[0]->GetText(), WString(u"Settings"));
    EXPECT_EQ(Rect(*page.signOutButton), iVec4(0, 160, 110, 32));
    // The note spans the page less 40: on a page 700 wide it is 660.
    EXPECT_EQ(Rect(*page.signInNote), iVec4(0, 200, contentPanel->ClientSize().x - 40, 40));
    EXPECT_TRUE(page.signInNote->GetHidden()) << "nothing was signed in yet";
    EXPECT_EQ(Rect(*page.manualScriptsCheckbox), iVec4(0, 120, 200, 30));
    EXPECT_EQ(Rect(*page.analyticsCheckbox), iVec4(0, 80, 200, 30));
    EXPECT_EQ(page.manualScriptsCheckbox->GetText(), WString(u"Run install scripts manually"));
    EXPECT_EQ(page.analyticsCheckbox->GetText(), WString(u"Allow usage analytics"));
    // Derived from the panel's own colour, so the check follows a changed theme. The children
    // carry the halved colour, the panel the full one.
    const Vec4 well = page.panel->GetColor(WIDGETCOLOR_SUNKEN) * 0.5f;
    for (const auto& child : page.panel->kids)
        EXPECT_EQ(child->GetColor(WIDGETCOLOR_SUNKEN), well);
    EXPECT_EQ(page.analyticsCheckbox->GetColor(WIDGETCOLOR_BORDER), Vec4(1, 1, 1, 1));
}

TEST_F(ContentPagesDisplay, ClickingABoxWritesTheSettingAtOnceAndTheQuitSaveKeepsIt)
{
    // Clicks are aimed by position in the window, so the settings page has to be the one on show.
    ShowPage(3);
    // The record starts empty and this box unticked, so the first click gives true and the second
    // false. Analytics starts ticked, so one click turns it off.
    Click(settingsPanel->manualScriptsCheckbox);
    EXPECT_EQ(settings["manualRunScripts"], true);
    Click(settingsPanel->manualScriptsCheckbox);
    EXPECT_EQ(settings["manualRunScripts"], false);
    Click(settingsPanel->analyticsCheckbox);
    EXPECT_EQ(settings["analyticsEnabled"], false);
    ASSERT_TRUE(SaveSettings());
    // Read back from the file, so these checks concern what was saved and not the record in
    // memory.
    const json saved = LoadJson(SettingsFile());
    EXPECT_EQ(saved["manualRunScripts"], false);
    EXPECT_EQ(saved["analyticsEnabled"], false);
}

TEST_F(ContentPagesDisplay, SignOutAsksFirstAndCancelChangesNothing)
{
    // Gives cancelling something to keep and accepting something to clear.
    SetUserToken("stored-token");
    ShowPage(3);
    {
        // The inner scope ends this recorder before the one that answers Ok is made, so each
        // counts its own box.
        Testing::MessageBoxRecorder boxes(Platform::MessageBoxAnswer::Cancel);
        Click(settingsPanel->signOutButton);
        // The click leaves its work in the event queue. Handing the events to ActOnEvent is what
        // brings up the question.
        while (PeekEvent())
            ASSERT_TRUE(ActOnEvent(WaitEvent()));
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].text, "Sign out of your account?");
        EXPECT_EQ(boxes.Shown()[0].title, "Sign out");
        EXPECT_EQ(GetUserToken(), String("stored-token"));
        EXPECT_FALSE(sidePanel->panel->GetHidden());
    }
    Testing::MessageBoxRecorder boxes(Platform::MessageBoxAnswer::Ok);
    Click(settingsPanel->signOutButton);
    while (PeekEvent())
        ASSERT_TRUE(ActOnEvent(WaitEvent()));
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_FALSE(GetUserToken());
    // Signing out returns to the first layout: side panel and content area hidden, sign-in form
    // visible.
    EXPECT_TRUE(sidePanel->panel->GetHidden());
    EXPECT_TRUE(contentPanel->GetHidden());
    EXPECT_FALSE(loginPanel->form->GetHidden());
}

TEST_F(ContentPagesDisplay, TilesNameTheSitesPagesAsTheSiteSpellsThem)
{
    struct Tile
    {
        WString title;
        std::vector<std::pair<WString, std::string>> captionsAndPaths;
    };
    // Order matters: titles pair with TilePages by index, and captions with each page's entries.
    // Paths are compared with their capitals, so "/learn/Programming" and "/learn/Component" must
    // stay as written here.
    const std::vector<Tile> expected{
        {u"Community",
         {{u"Forums", "/community"}, {u"Blogs", "/community/blogs"}, {u"Gallery", "/community/gallery"},
          {u"Videos", "/community/video"}}},
        {u"Learn",
         {{u"Introduction", "/learn"}, {u"Editor", "/learn/editor"}, {u"Programming", "/learn/Programming"},
          {u"Components", "/learn/Component"}}},
    };
    // Two columns and two rows of 300 by 200 tiles with a gap of 20: the second column starts at
    // 300 + 20 = 320, the second row at 80 + 200 + 20 = 300.
    const std::vector<iVec2> places{{0, 80}, {320, 80}, {0, 300}, {320, 300}};
    const auto pages = TilePages();
    for (std::size_t p = 0; p < pages.size(); ++p)
    {
        SCOPED_TRACE(expected[p].title.ToUtf8String());
        EXPECT_EQ(pages[p]->panel->kids[0]->GetText(), expected[p].title);
        ASSERT_EQ(pages[p]->entries.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i)
        {
            const Hub::ImageBox& tile = pages[p]->entries[i];
            EXPECT_EQ(tile.label->GetText(), expected[p].captionsAndPaths[i].first);
            EXPECT_EQ(tile.url, WString(siteAddress + expected[p].captionsAndPaths[i].second));
            EXPECT_EQ(Rect(*tile.box), iVec4(places[i].x, places[i].y, 300, 200));
            // The label ends at 10 + 290 = 300 and 157 + 40 = 197, so it stays inside the tile.
            EXPECT_EQ(Rect(*tile.label), iVec4(10, 157, 290, 40));
            EXPECT_EQ(tile.icon->GetSize(), iVec2(300, 160));
            EXPECT_TRUE(tile.icon->icon) << "the tile's icon file is missing or unreadable";
            // An alpha of 0 is the unlit state; under the pointer it rises to 0.15.
            EXPECT_EQ(tile.icon->GetColor(), Vec4(1, 1, 1, 0));
            EXPECT_EQ(tile.label->GetColor(WIDGETCOLOR_FOREGROUND), Vec4(0.75f, 0.75f, 0.75f, 1));
            EXPECT_EQ(tile.box->cursor, CURSOR_HAND);
        }
    }
}

TEST_F(ContentPagesDisplay, ATileLightsUnderThePointerOnlyWhileTheWindowIsActive)
{
    ShowPage(2);
    const Hub::ImageBox& tile = learnPanel->entries[1];
    // The offset (150, 80) is the middle of the 300 by 160 icon. The other point, 5 units into the
    // page, lies above the first row of tiles at 80.
    const iVec2 over = tile.box->GetPosition(true) + iVec2(150, 80);
    const iVec2 away = learnPanel->panel->GetPosition(true) + iVec2(5, 5);

    // A second window of this process plays the other program, since taking the focus from the
    // client's window is enough for the check.
    const auto other = CreateWindow(u"Another program", 0, 0, 200, 100, std::shared_ptr<Vornek::Display>(),
                                    WINDOW_TITLEBAR);
    if (!ActivateWindow(other))
        GTEST_SKIP() << "the window system did not hand the keyboard focus over";
    MoveTo(over);
    EXPECT_EQ(tile.icon->GetColor(), Vec4(1, 1, 1, 0));
    EXPECT_EQ(tile.label->GetColor(WIDGETCOLOR_FOREGROUND), Vec4(0.75f, 0.75f, 0.75f, 1));
    // Leaves the tile before the focus changes, so that the next move enters it afresh.
    MoveTo(away);

    ASSERT_TRUE(ActivateWindow(window));
    MoveTo(over);
    EXPECT_EQ(tile.icon->GetColor(), Vec4(1, 1, 1, 0.15f));
    EXPECT_EQ(tile.label->GetColor(WIDGETCOLOR_FOREGROUND), Vec4(1, 1, 1, 1));
    EXPECT_EQ(learnPanel->entries[0].icon->GetColor(), Vec4(1, 1, 1, 0)) << "only the tile under the pointer";
    MoveTo(away);
    EXPECT_EQ(tile.icon->GetColor(), Vec4(1, 1, 1, 0));
    EXPECT_EQ(tile.label->GetColor(WIDGETCOLOR_FOREGROUND), Vec4(0.75f, 0.75f, 0.75f, 1));
}

TEST_F(ContentPagesDisplay, ClickingATileOpensOnePageAndLeavesTheTileUnlit)
{
    ShowPage(1);
    // Tiles stay unlit in an inactive window, so without focus the colour checks after the click
    // would prove nothing.
    ASSERT_TRUE(ActivateWindow(window));
    const Hub::ImageBox& videos = communityPanel->entries[3];
    Click(videos.box);
    EXPECT_EQ(Opened(1), (std::vector<std::string>{siteAddress + "/community/video"}));
    EXPECT_EQ(videos.icon->GetColor(), Vec4(1, 1, 1, 0));
    EXPECT_EQ(videos.label->GetColor(WIDGETCOLOR_FOREGROUND), Vec4(0.75f, 0.75f, 0.75f, 1));
    // Opened returns as soon as one line is there, so a second opener is given time to write
    // before the count is taken again.
    Sleep(200);
    EXPECT_EQ(Opened(1).size(), 1u) << "one page per click";
}

// Every page the client opens in the browser (the tiles, the sign-in's two links, the profile behind the photo) is
// one the local web service serves, so a newcomer running scripts/run.sh finds no "Not Found".
TEST_F(ContentPagesDisplay, TheLocalServiceServesEveryPageTheClientOpens)
{
    // A real sign-in, because the photo's link leads to the profile of whoever signed in.
    SignIn(u"demo", u"vornek-demo");
    ASSERT_FALSE(sidePanel->panel->GetHidden()) << "signed in";
    std::size_t pages = 0;
    for (const auto& page : TilePages())
        for (const Hub::ImageBox& tile : page->entries)
        {
            // Given to the page directly, so a tile works here even when its page is not the one
            // on show.
            page->ProcessEvent(Event(EVENT_MOUSEDOWN, tile.box, 1));
            ++pages;
        }
    for (const auto& link : {loginPanel->lostPasswordLink, loginPanel->createAccountLink})
    {
        loginPanel->ProcessEvent(Event(EVENT_WIDGETACTION, link));
        ++pages;
    }
    sidePanel->ProcessEvent(Event(EVENT_MOUSEDOWN, sidePanel->photo, 1));
    ++pages;
    // Four tiles on each of two pages, two links and the photo make 4 + 4 + 2 + 1 = 11 addresses
    // to wait for.
    const std::vector<std::string> opened = Opened(pages);
    ASSERT_EQ(opened.size(), pages);
    for (const std::string& address : opened)
    {
        // Fatal, so an address outside the local service is not fetched.
        ASSERT_EQ(address.rfind(service->Origin(), 0), 0u) << address;
        EXPECT_FALSE(FetchUrl(address).empty()) << address << " is not served";
    }
}
