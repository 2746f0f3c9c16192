/*
 * Takes the mod browser from the catalogue to a running game: tiles built from two requests, a
 * popup for the chosen mod, and one action button whose label moves from Download to Install to
 * Play. The fixture puts a fake Steam in place, sets a demo token, then builds and loads the
 * browser in the content area. Answers come from the test service, which can be told to misbehave
 * for one path, and a start of the game shows as the file launched.txt. The tests without a
 * fixture check the text, id and argument helpers on their own.
 */
#include "ClientWindowFixture.h"
#include "SteamFixture.h"

#include "client/DownloadInfo.h"
#include "client/DownloadsPanel.h"
#include "client/ModPaths.h"
#include "core/JsonFiles.h"
#include "gui/Button.h"
#include "gui/ComboBox.h"
#include "gui/Label.h"
#include "gui/ProgressBar.h"
#include "gui/TextArea.h"
#include "tests/support/MessageBoxRecorder.h"

#include <filesystem>

using namespace Vornek;
using namespace Vornek::Client;
using Vornek::Hub::DownloadsPanel;

namespace
{
    class ModBrowserDisplay : public Testing::ClientWindowDisplay
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(ClientWindowDisplay::SetUp());
            steam.Install();
            // The token has to be set before LoadCatalogue, whose requests carry it in their
            // authorization header.
            SetUserToken(DemoToken());
            browser = std::make_shared<DownloadsPanel>();
            browser->Build(0, 0, contentPanel->ClientSize().x, contentPanel->ClientSize().y, contentPanel);
            browser->LoadCatalogue();
            contentPanel->SetHidden(false);
            browser->panel->SetHidden(false);
        }

        void TearDown() override
        {
            // A download that is still running is waited for before the browser is released.
            if (browser && browser->download)
                browser->download->thread->Wait();
            browser.reset();
            ClientWindowDisplay::TearDown();
        }

        // Presses a tile and expects its popup. The window is activated first because a press in
        // an inactive one opens nothing. A failed assertion returns from this helper only, so the
        // calling test goes on.
        void Open(int index)
        {
            ASSERT_TRUE(ActivateWindow(window()));
            browser->ProcessEvent(Event(EVENT_MOUSEDOWN, browser->entries.at(index).box, 1));
            ASSERT_TRUE(browser->popup);
        }

        static std::shared_ptr<Window> window() { return Client::window; }

        void PressAction() { EmitEvent(Event(EVENT_WIDGETACTION, browser->actionButton)); }

        // Presses the action button to download, and handles events until the download has ended.
        void DownloadSelected()
        {
            PressAction();
            // Checked before any event is pumped, so the press itself must have changed the label
            // and disabled the button.
            EXPECT_EQ(browser->actionButton->GetText(), WString(u"Downloading..."));
            EXPECT_TRUE(browser->actionButton->IsDisabled());
            // The browser drops its download object once the end was handled. After 500 rounds the
            // loop gives up and the assertion fails.
            for (int i = 0; i < 500 && browser->download; ++i)
                Pump(10);
            ASSERT_FALSE(browser->download);
        }

        // The launch may come later than the press, so the file is polled for, at most 300 times.
        // It holds one argument per line, which shows where an argument with blanks would end.
        std::vector<std::string> Launched()
        {
            for (int i = 0; i < 300 && !temp.Exists("launched.txt"); ++i)
                Sleep(10);
            std::vector<std::string> lines;
            std::istringstream text(temp.Read("launched.txt"));
            for (std::string line; std::getline(text, line);)
                lines.push_back(line);
            return lines;
        }

        bool Lit(std::size_t index) const
        {
            return browser->entries[index].veil->GetColor(WIDGETCOLOR_BACKGROUND).w > 0.0f;
        }

        // The folder comes from a base class, so it already exists when this member is built from
        // it.
        Testing::FakeSteam steam{temp};
        std::shared_ptr<DownloadsPanel> browser;
    };
}

TEST(ModBrowserTexts, DescriptionsBecomePlainParagraphs)
{
    // Paragraphs, list items and breaks end up separated by one blank line: the three breaks after
    // "spaced" make no more than that, and the blanks around the word go. The b tags are kept as
    // text.
    const struct
    {
        const char16_t* html;
        const char16_t* text;
    } cases[] = {
        {u"<p>One</p><p>Two</p>", u"One\n\nTwo"},
        {u"<ul><li>A</li><li>B</li></ul>", u"- A\n\n- B"},
        {u"Intro<br>  spaced  <br><br><br>end", u"Intro\n\nspaced\n\nend"},
        {u"<p>A map pack for the <b>demo</b> catalogue.</p>", u"A map pack for the <b>demo</b> catalogue."},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hub::PlainDescription(c.html), WString(c.text)) << WString(c.html).ToUtf8String();
}

TEST(ModBrowserTexts, CatalogueIdsAreNumbersThatFitAnInt)
{
    // Fractions are cut off, booleans count as 1 and 0, and text or null gives 0. A number outside
    // the range of int also gives 0 and is not wrapped: 3000000000 forced into 32 bits would be
    // -1294967296.
    const std::pair<nlohmann::json, int> cases[] = {
        {501, 501},     {501.9, 501},   {-7, -7},      {2147483647, 2147483647}, {true, 1},
        {false, 0},     {"501", 0},     {nullptr, 0},  {3000000000, 0},          {3000000000.0, 0},
        {-3e9, 0},      {1e300, 0},     {18446744073709551615u, 0},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(Hub::CatalogueId({{"id", id}}), expected) << id.dump();
    EXPECT_EQ(Hub::CatalogueId(nlohmann::json::array()), 0);
}

TEST(ModBrowserTexts, LaunchArgumentsAreSeparateWords)
{
    using Words = std::vector<std::string>;
    // The base folder id1 and an empty folder both leave out -game, and an empty map leaves out
    // +map.
    EXPECT_EQ(Hub::SteamLaunchArguments(u"id1", u""), (Words{"-applaunch", "2310", "-skipmovies"}));
    EXPECT_EQ(Hub::SteamLaunchArguments(u"", u""), (Words{"-applaunch", "2310", "-skipmovies"}));
    EXPECT_EQ(Hub::SteamLaunchArguments(u"mymod", u"start"),
              (Words{"-applaunch", "2310", "-skipmovies", "-game", "mymod", "+map", "start"}));
    // Blanks and semicolons do not split a name: the folder and the map remain one argument
    // apiece.
    EXPECT_EQ(Hub::SteamLaunchArguments(u"my mod; rm -rf ~", u"e1m1 +exec evil.cfg"),
              (Words{"-applaunch", "2310", "-skipmovies", "-game", "my mod; rm -rf ~", "+map", "e1m1 +exec evil.cfg"}));
}

TEST_F(ModBrowserDisplay, TheCatalogueMakesTwoRowsOfTilesAndCachesEachResult)
{
    ASSERT_EQ(browser->entries.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
    {
        const auto& entry = browser->entries[i];
        // Two rows of the same three mods: entry 4 has the id 501 + 4 % 3 = 502 and stands at x =
        // 142, y = 400. Tiles are 132 wide, which leaves a gap of 10.
        EXPECT_EQ(entry.id, 501 + int(i % 3));
        EXPECT_EQ(entry.box->GetPosition(), iVec2(int(i % 3) * 142, i < 3 ? 120 : 400));
        EXPECT_EQ(entry.box->GetSize(), iVec2(132, 211));
    }
    EXPECT_EQ(browser->entries[1].label->GetText(), WString(u"Ziggurat Vertigo"));
    EXPECT_EQ(LoadJson(ModInfoPath(502))["title"], "Ziggurat Vertigo");
    std::vector<std::string> catalogueRequests;
    for (const auto& request : service->RequestsFor("/community/api/downloads/files"))
    {
        catalogueRequests.push_back(request.target);
        EXPECT_EQ(request.authorization, "Bearer " + *GetUserToken());
    }
    EXPECT_EQ(catalogueRequests, (std::vector<std::string>{"/community/api/downloads/files?sortBy=updated&sortDir=desc",
                                                           "/community/api/downloads/files?sortBy=popular&sortDir=desc"}));
}

TEST_F(ModBrowserDisplay, AFailedCatalogueRequestLeavesOnlyTheHeadings)
{
    // SetUp has already loaded six tiles, so they are cleared to show that the failed request adds
    // none.
    browser->entries.clear();
    service->Misbehave("/community/api/downloads/files", DevService::Misbehaviour::ServerError);
    browser->LoadCatalogue();
    EXPECT_TRUE(browser->entries.empty());
}

TEST_F(ModBrowserDisplay, OnlyTheTileUnderThePointerIsLitAndOnlyWhileTheWindowIsActive)
{
    ASSERT_TRUE(ActivateWindow(window()));
    for (std::size_t i = 0; i < browser->entries.size(); ++i)
    {
        // No leave event is sent for the tile before, so entering one tile must also darken the
        // other.
        EmitEvent(Event(EVENT_MOUSEENTER, browser->entries[i].box));
        for (std::size_t j = 0; j < browser->entries.size(); ++j)
            EXPECT_EQ(Lit(j), i == j) << "pointer on " << i << ", tile " << j;
    }
    EmitEvent(Event(EVENT_MOUSELEAVE, browser->entries.back().box));
    EXPECT_FALSE(Lit(browser->entries.size() - 1));

    const auto other = CreateWindow(u"Another program", 0, 0, 200, 100, std::shared_ptr<Vornek::Display>(), WINDOW_TITLEBAR);
    ASSERT_TRUE(ActivateWindow(other));
    EmitEvent(Event(EVENT_MOUSEENTER, browser->entries[0].box));
    EXPECT_FALSE(Lit(0));
    EmitEvent(Event(EVENT_MOUSEDOWN, browser->entries[0].box, 1));
    EXPECT_FALSE(browser->popup);
}

TEST_F(ModBrowserDisplay, AModIsDownloadedInstalledPlayedAndUninstalled)
{
    Open(0);
    EXPECT_FALSE(overlayPanel->GetHidden());
    EXPECT_EQ(browser->titleLabel->GetText(), WString(u"Slipgate Complex Redux"));
    EXPECT_EQ(browser->descriptionArea->GetText(), WString(u"A map pack for the <b>demo</b> catalogue."));
    EXPECT_EQ(browser->actionButton->GetText(), WString(u"Download"));
    EXPECT_TRUE(browser->uninstallButton->GetHidden());
    EXPECT_TRUE(browser->mapBox->GetHidden());

    DownloadSelected();
    EXPECT_EQ(browser->actionButton->GetText(), WString(u"Install"));
    EXPECT_FALSE(browser->actionButton->IsDisabled());
    EXPECT_TRUE(temp.Exists("Data/Quorrel/Downloads/501.zip"));

    // The same button now installs. Its label is read straight after the press, so the install has
    // to be finished when the event returns.
    PressAction();
    EXPECT_EQ(browser->actionButton->GetText(), WString(u"Play"));
    EXPECT_FALSE(browser->uninstallButton->GetHidden());
    ASSERT_FALSE(browser->mapBox->GetHidden());
    ASSERT_EQ(browser->mapBox->CountItems(), 3);
    EXPECT_EQ(browser->mapBox->GetItemText(0), WString(u"e2m1"));
    EXPECT_EQ(browser->mapBox->GetItemText(1), WString(u"slip1"));
    EXPECT_EQ(browser->mapBox->GetItemText(browser->mapBox->GetSelectedItem()), WString(u"start"));
    // temp.Read takes a path within the temporary folder, so that folder's own path and the slash
    // after it are cut off.
    EXPECT_EQ(temp.Read(Testing::FakeSteam(temp).GameFolder().substr(temp.Path().size() + 1) + "/slipgate/maps/start.bsp"),
              "BSP start");

    PressAction();
    EXPECT_EQ(Launched(), (std::vector<std::string>{"-applaunch", "2310", "-skipmovies", "-game", "slipgate", "+map",
                                                    "start"}));

    EmitEvent(Event(EVENT_WIDGETACTION, browser->uninstallButton));
    EXPECT_EQ(browser->actionButton->GetText(), WString(u"Install"));
    EXPECT_TRUE(browser->uninstallButton->GetHidden());
    // Only the installed folder goes. The archive stays, which is why the button offers Install
    // and not Download.
    EXPECT_FALSE(temp.Exists(steam.GameFolder().substr(temp.Path().size() + 1) + "/slipgate"));
    EXPECT_TRUE(temp.Exists("Data/Quorrel/Downloads/501.zip"));
}

TEST_F(ModBrowserDisplay, PlayingAModWhoseDependencyIsMissingShowsTheDependencyInstead)
{
    Testing::MessageBoxRecorder boxes;
    Open(1);
    DownloadSelected();
    PressAction();
    ASSERT_EQ(browser->actionButton->GetText(), WString(u"Play"));
    EXPECT_EQ(browser->mapBox->GetItemText(browser->mapBox->GetSelectedItem()), WString(u"zig1"));
    // Entry 1 needs entry 0, which is not installed, so Play selects that one and starts nothing.
    PressAction();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "This mod requires additional files to be installed before it can be run.");
    EXPECT_EQ(boxes.Shown()[0].title, "Additional Dependencies");
    EXPECT_EQ(browser->selectedIndex, 0);
    EXPECT_EQ(browser->titleLabel->GetText(), WString(u"Slipgate Complex Redux"));
    // A launch could show up late, so it is given time before its absence is checked.
    Sleep(200);
    EXPECT_FALSE(temp.Exists("launched.txt"));
}

TEST_F(ModBrowserDisplay, AModWithoutMapsIsPlayedFromTheBaseFolderWithoutAMap)
{
    Open(2);
    DownloadSelected();
    PressAction();
    ASSERT_EQ(browser->actionButton->GetText(), WString(u"Play"));
    EXPECT_TRUE(browser->mapBox->GetHidden());
    PressAction();
    EXPECT_EQ(Launched(), (std::vector<std::string>{"-applaunch", "2310", "-skipmovies"}));
}

TEST_F(ModBrowserDisplay, AnInstallThatClashesOrFailsSaysSoAndAFailedDownloadIsOfferedAgain)
{
    Testing::MessageBoxRecorder boxes;
    Open(0);
    service->Misbehave("/community/uploads/mod-501.zip", DevService::Misbehaviour::Truncated);
    DownloadSelected();
    EXPECT_EQ(browser->actionButton->GetText(), WString(u"Download"));
    EXPECT_FALSE(temp.Exists("Data/Quorrel/Downloads/501.zip"));

    service->BehaveAgain();
    // Occupies a path the mod also brings. The install must fail and leave these contents as they
    // are.
    temp.Write(steam.GameFolder().substr(temp.Path().size() + 1) + "/slipgate/maps/start.bsp", "the user's own");
    DownloadSelected();
    PressAction();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Mod failed to install.");
    EXPECT_EQ(browser->actionButton->GetText(), WString(u"Install"));
    EXPECT_EQ(temp.Read(steam.GameFolder().substr(temp.Path().size() + 1) + "/slipgate/maps/start.bsp"), "the user's own");
}

TEST_F(ModBrowserDisplay, WithoutSteamPlayStartsNothing)
{
    Open(2);
    DownloadSelected();
    PressAction();
    ASSERT_EQ(browser->actionButton->GetText(), WString(u"Play"));
    // Removed only now, since the install before it needs the game folder, which is found by way
    // of this file.
    std::filesystem::remove(temp.Path("Home/.steam/registry.vdf"));
    PressAction();
    Sleep(200);
    EXPECT_FALSE(temp.Exists("launched.txt"));
}

TEST_F(ModBrowserDisplay, QuittingDuringADownloadCancelsItAndWaitsForItsEnd)
{
    Open(0);
    service->Misbehave("/community/uploads/mod-501.zip", DevService::Misbehaviour::Slow);
    PressAction();
    ASSERT_TRUE(browser->download);
    // A second reference keeps the job for inspection even if the browser lets go of its own while
    // quitting.
    const auto job = browser->download;
    EXPECT_TRUE(browser->ProcessEvent(Event(EVENT_QUIT, nullptr)));
    // The thread has ended by the time ProcessEvent returns: quitting waits for it and does not
    // merely ask it to stop.
    EXPECT_EQ(job->thread->GetState(), Thread::Finished);
    EXPECT_FALSE(job->GetSuccess());
    EXPECT_FALSE(temp.Exists("Data/Quorrel/Downloads/501.zip"));
}

TEST_F(ModBrowserDisplay, ThePopupStaysCentredWithinItsSmallestAndLargestSize)
{
    Open(0);
    ASSERT_FLOAT_EQ(browser->popup->GetInterface()->GetScale(), 1.0f);
    // The popup is the overlay less 100 at either side and 50 above and below, held to 500 to 800
    // wide and 400 to 600 high, then centred. 1400 by 1000 gives 1200 by 900, cut to 800 by 600 at
    // x = (1400 - 800) / 2 = 300 and y = 200. In 300 by 200 the smallest size exceeds the overlay,
    // so the position turns negative: (300 - 500) / 2 = -100.
    const struct
    {
        iVec2 overlay;
        iVec2 position;
        iVec2 size;
    } cases[] = {
        {{960, 600}, {100, 50}, {760, 500}},
        {{1400, 1000}, {300, 200}, {800, 600}},
        {{600, 400}, {50, 0}, {500, 400}},
        {{300, 200}, {-100, -100}, {500, 400}},
    };
    for (const auto& c : cases)
    {
        overlayPanel->SetShape(0, 0, c.overlay.x, c.overlay.y);
        browser->LayoutPopup();
        EXPECT_EQ(browser->popup->GetPosition(), c.position) << c.overlay.x << " x " << c.overlay.y;
        EXPECT_EQ(browser->popup->GetSize(), c.size) << c.overlay.x << " x " << c.overlay.y;
    }
}
