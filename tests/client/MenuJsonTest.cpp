/*
 * Builds menus from JSON descriptions and checks the resulting tree, its shortcuts and its enabled
 * states. The tests go in by three ways, a parsed document, a file on disk and a single item, and
 * hang what they build on the fixture's panel. Malformed input is expected to give either no menu
 * or an item without a shortcut, depending on where the mistake is.
 */
#include "ClientFixture.h"

#include "client/MenuJson.h"
#include "gui/Display.h"
#include "gui/Interface.h"
#include "gui/Menu.h"
#include "gui/Panel.h"
#include "gui/Window.h"

#include <fstream>

using namespace Vornek;
using namespace Vornek::Client;

namespace
{
    class MenuJsonDisplay : public Testing::ClientFixture
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(ClientFixture::SetUp());
            window = CreateWindow(u"menus", 0, 0, 400, 300, std::shared_ptr<Vornek::Display>(), WINDOW_TITLEBAR);
            ASSERT_TRUE(window);
            ui = CreateInterface(window);
            form = CreatePanel(0, 0, 400, 300, ui->root);
        }
        void TearDown() override
        {
            // The panel goes before the interface it was built on, and the interface before its
            // window.
            form.reset();
            ui.reset();
            window.reset();
            ClientFixture::TearDown();
        }

        std::shared_ptr<Window> window;
        std::shared_ptr<Interface> ui;
        std::shared_ptr<Panel> form;
    };

    // Gives null both for an index past the end and for a kid that is not a Menu.
    std::shared_ptr<Menu> Kid(const std::shared_ptr<Widget>& menu, std::size_t index)
    {
        return index < menu->kids.size() ? std::dynamic_pointer_cast<Menu>(menu->kids[index]) : nullptr;
    }
}

TEST_F(MenuJsonDisplay, DescriptionBuildsTheMenuTree)
{
    // Braced key and value pairs become objects here, other lists become arrays. File is given
    // four kids, but the last is plain text, so three items are expected and the indexes 0 to 2
    // below are Open, Save and Close.
    const nlohmann::json document = {
        {"menu",
         {{"name", ""},
          {"kids",
           {{{"name", "  File "},
             {"kids",
              {{{"name", "Open"}, {"hotkey", 79}, {"mods", 1}},
               {{"name", "Save"}, {"hotkey", -1}},
               {{"name", "Close"}, {"hotkey", "79"}, {"enabled", false}},
               "not an item"}}},
            {{"name", "Help"}, {"enabled", true}}}}}}};
    const auto bar = CreateMenuFromJson(document, form);
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->kids.size(), 2u);
    const auto file = Kid(bar, 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetText(), WString(u"File")) << "names are trimmed";
    ASSERT_EQ(file->kids.size(), 3u) << "an entry that is not an object makes nothing";
    EXPECT_FALSE(Kid(file, 0)->GetShortcutText().empty());
    EXPECT_TRUE(Kid(file, 1)->GetShortcutText().empty()) << "a negative hotkey registers none";
    EXPECT_TRUE(Kid(file, 2)->GetShortcutText().empty()) << "a text hotkey registers none";
    EXPECT_TRUE(Kid(file, 2)->IsDisabled());
    EXPECT_FALSE(Kid(bar, 1)->IsDisabled());
}

TEST_F(MenuJsonDisplay, DocumentsWithoutAMenuObjectMakeNothing)
{
    // In turn: null, an array, a menu that is text, and an object without a menu.
    for (const nlohmann::json& document : {nlohmann::json(nullptr), nlohmann::json::array({1}),
                                           nlohmann::json{{"menu", "File"}}, nlohmann::json{{"items", {}}}})
        EXPECT_FALSE(CreateMenuFromJson(document, form)) << document.dump();
    EXPECT_FALSE(LoadMenu(WString(temp.Path("missing.json")), form));
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // LoadMenu reads the file.
    std::ofstream(temp.Path("menu.json")) << R"({"menu": {"name": "", "kids": [{"name": "Tools"}]}})";
    const auto bar = LoadMenu(WString(temp.Path("menu.json")), form);
    ASSERT_TRUE(bar);
    EXPECT_EQ(Kid(bar, 0)->GetText(), WString(u"Tools"));
}

// A hotkey and its modifiers written as 79.0 and 1.0 are the integers 79 and 1; a fraction that is not zero is no
// key, as a text or a negative number is none.
TEST_F(MenuJsonDisplay, HotkeysWrittenWithAZeroFractionAreThoseIntegers)
{
    const nlohmann::json plain = {{"name", "Open"}, {"hotkey", 79}, {"mods", 1}};
    const auto expected = BuildMenuItem(plain, form);
    ASSERT_TRUE(expected);
    // Without this check, items that all lack a shortcut would compare equal in the loop and the
    // test would prove nothing.
    ASSERT_FALSE(expected->GetShortcutText().empty());
    // Parsed from text because the parser stores 79.0 and 7.9e1 as floating-point numbers, whereas
    // the literal 79 above is stored as an integer.
    for (const char* text : {R"({"name": "Open", "hotkey": 79.0, "mods": 1.0})",
                             R"({"name": "Open", "hotkey": 7.9e1, "mods": 1E0})"})
    {
        const auto item = BuildMenuItem(nlohmann::json::parse(text), form);
        ASSERT_TRUE(item) << text;
        EXPECT_EQ(item->GetShortcutText(), expected->GetShortcutText()) << text;
    }
    // Cutting 79.5 down to 79 would give the item a shortcut. The item itself is still made.
    const auto fraction = BuildMenuItem(nlohmann::json::parse(R"({"name": "Open", "hotkey": 79.5})"), form);
    ASSERT_TRUE(fraction);
    EXPECT_TRUE(fraction->GetShortcutText().empty());
}
