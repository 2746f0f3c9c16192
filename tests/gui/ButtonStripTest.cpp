// Button strips on a real interface: cells and their highlights, presses and the action they emit, enabled flags,
// icons, and the script binding.

#include "InterfaceFixture.h"

#include "gui/ButtonStrip.h"
#include "gui/KeyCode.h"
#include "image/Icon.h"
#include "scripting/LuaState.h"
#include "scripting/sol/sol.h"

#include <filesystem>
#include <fstream>

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    using ButtonStripWidget = InterfaceFixture;

    // The items share one text because the tests tell cells apart by index and position alone.
    // Each cell is the width divided by the count: 90 with 3 items gives cells of 30, 100 with 5
    // gives cells of 20.
    std::shared_ptr<ButtonStrip> StripWithItems(const std::shared_ptr<Widget>& parent, int width, int count)
    {
        auto strip = CreateButtonStrip(0, 0, width, 20, parent);
        for (int i = 0; i < count; ++i)
            strip->AddItem(WString("item"));
        return strip;
    }

    // Filled sunken-coloured rectangles of the last draw, in drawing order.
    std::vector<WidgetBlock> Highlights(ButtonStrip& strip)
    {
        // Blocks reflect the state at the last Draw, so the strip is drawn again here before they
        // are read. Matches are copied out, which keeps a returned list readable after later
        // draws.
        strip.Draw(0, 0, 0, 0);
        std::vector<WidgetBlock> found;
        for (const auto& block : strip.GetBlocks())
            if (!block.wireframe && block.color == strip.color[WIDGETCOLOR_SUNKEN] && !block.pixmap)
                found.push_back(block);
        return found;
    }

    // A separator is recognised by its look: a filled block one pixel wide in the border colour.
    // Wireframe blocks are passed over so that an outline is not counted as a separator.
    int CountSeparators(ButtonStrip& strip)
    {
        strip.Draw(0, 0, 0, 0);
        int count = 0;
        for (const auto& block : strip.GetBlocks())
            if (!block.wireframe && block.size.x == 1 && block.color == strip.color[WIDGETCOLOR_BORDER])
                ++count;
        return count;
    }
}

TEST_F(ButtonStripWidget, CreationTakesTheSelectionColourAsForegroundAndASmallRadius)
{
    const auto strip = CreateButtonStrip(5, 6, 120, 24, ui->root);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->GetParent(), ui->root);
    EXPECT_EQ(strip->color[WIDGETCOLOR_FOREGROUND], strip->color[WIDGETCOLOR_SELECTION]);
    EXPECT_EQ(strip->GetCornerRadius(), 2);
    EXPECT_EQ(strip->style, 0);
}

TEST_F(ButtonStripWidget, APressFindsTheCellUnderThePointer)
{
    // 100 wide with 7 items gives cells of 14: the seven cells end at x 98, so x 98 and 99 lie past them.
    const struct
    {
        int x;
        int y;
        int pressed;
    } cases[] = {{0, 5, 0}, {13, 5, 0}, {14, 5, 1}, {97, 19, 6}, {98, 0, -1}, {99, 5, -1}, {-1, 5, -1}, {50, 20, -1}};
    // The expected index is x / 14 when the point is inside: 13 gives 0, 14 gives 1, 97 gives 6,
    // and 98 gives 7, which equals the item count and is out of range. A negative x needs its own
    // check, since -1 / 14 truncates to 0 in C++. A y of 20 is the first row below the strip.
    for (const auto& c : cases)
    {
        // Each case gets a fresh strip, because a press without a release leaves pressedIndex set.
        // The strips overlap under the root, which does not matter as MouseDown is called on the
        // strip directly.
        const auto strip = StripWithItems(ui->root, 100, 7);
        strip->MouseDown(MOUSE_LEFT, c.x, c.y);
        EXPECT_EQ(strip->pressedIndex, c.pressed) << c.x << "," << c.y;
    }
}

TEST_F(ButtonStripWidget, TheActionCarriesThePressedIndexWhereverTheButtonComesUp)
{
    const auto strip = StripWithItems(ui->root, 100, 5);
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, strip);
    // This second listener is expected to end with exactly one event, the action itself, so an
    // event sent for the press, the move or the release would raise its count.
    const auto others = WidgetEvents::On(EventId(0), strip);
    // With cells of 20, x 45 is in cell 2 and x 85 in cell 4. The event must carry 2, the cell
    // that was pressed, although the button comes up over cell 4.
    strip->MouseDown(MOUSE_LEFT, 45, 5);
    strip->MouseMove(85, 5);
    strip->MouseUp(MOUSE_LEFT, 85, 5);
    ASSERT_EQ(actions->events.size(), 1u);
    EXPECT_EQ(actions->events[0].data, 2);
    EXPECT_EQ(strip->pressedIndex, -1);
    EXPECT_EQ(strip->GetSelectedItem(), -1) << "the application answers the event, not the strip";
    EXPECT_EQ(others->events.size(), 1u) << "no mouse events of its own";

    strip->MouseDown(MOUSE_RIGHT, 45, 5);
    strip->MouseUp(MOUSE_RIGHT, 45, 5);
    strip->MouseDown(MOUSE_LEFT, 45, 5);
    // The first round moved to another cell without leaving the strip and still acted. Here
    // MouseLeave comes between press and release and must drop the press, or the release at x 200
    // would send a second action.
    strip->MouseLeave(200, 5);
    strip->MouseUp(MOUSE_LEFT, 200, 5);
    EXPECT_EQ(actions->events.size(), 1u) << "a right click or a release after leaving emits nothing";
}

TEST_F(ButtonStripWidget, DisabledCellsCannotBePressed)
{
    const auto strip = StripWithItems(ui->root, 90, 3);
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, strip);
    strip->SetItemEnabled(1, false);
    EXPECT_FALSE(strip->GetItemEnabled(1));
    EXPECT_TRUE(strip->GetItemEnabled(2));
    // x 45 is in the middle of the disabled cell 1, which spans 30 to 59.
    strip->MouseDown(MOUSE_LEFT, 45, 5);
    strip->MouseUp(MOUSE_LEFT, 45, 5);
    EXPECT_TRUE(actions->events.empty());
    // Both the setter and the getter reject an index outside 0 to 2 by throwing; 3 is the first
    // one past the end.
    EXPECT_THROW(strip->SetItemEnabled(3, true), std::exception);
    EXPECT_THROW(strip->GetItemEnabled(-1), std::exception);
}

TEST_F(ButtonStripWidget, ItemsAddedAfterClearingStartEnabled)
{
    const auto strip = StripWithItems(ui->root, 90, 3);
    // Cells 0 and 2 are disabled before the clear. If the flags outlived the items, the new items
    // at the same indices would inherit them.
    strip->SetItemEnabled(0, false);
    strip->SetItemEnabled(2, false);
    strip->ClearItems();
    for (int i = 0; i < 3; ++i)
        strip->AddItem(WString("new"));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(strip->GetItemEnabled(i)) << i;
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, strip);
    // The click lands in cell 0, one of those disabled earlier, so it shows that the press also
    // sees the fresh flag and not just the getter.
    strip->MouseDown(MOUSE_LEFT, 5, 5);
    strip->MouseUp(MOUSE_LEFT, 5, 5);
    ASSERT_EQ(actions->events.size(), 1u);
    EXPECT_EQ(actions->events[0].data, 0);
}

TEST_F(ButtonStripWidget, AnEmptyStripDrawsItsBarAndIgnoresClicks)
{
    const auto strip = CreateButtonStrip(0, 0, 100, 20, ui->root);
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, strip);
    strip->Draw(0, 0, 0, 0);
    const auto& blocks = strip->GetBlocks();
    // The filled bar comes first and its outline second; with no items there is nothing else to
    // draw. A cell width cannot be computed from a count of zero, so drawing and pressing both
    // have to cope with that before dividing.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].size, iVec2(100, 20));
    EXPECT_FALSE(blocks[0].wireframe);
    EXPECT_TRUE(blocks[1].wireframe);
    strip->MouseDown(MOUSE_LEFT, 50, 10);
    strip->MouseUp(MOUSE_LEFT, 50, 10);
    EXPECT_EQ(strip->hoveredIndex, -1);
    EXPECT_TRUE(actions->events.empty());
}

TEST_F(ButtonStripWidget, ActiveCellsAreDrawnSunken)
{
    // 100 wide, 5 items: cells of 20, end highlights 20 + 2 x radius 2.
    const struct
    {
        int selected;
        int stateSelected;
        std::vector<iVec4> highlights;  // x, width, radius, and 1 for the inset form
    } cases[] = {
        {-1, -1, {}},
        {0, -1, {{0, 24, 2, 0}}},
        {4, -1, {{76, 24, 2, 0}}},
        {2, -1, {{40, 20, 0, 0}, {41, 18, 0, 1}}},
        {0, 2, {{0, 24, 2, 0}, {40, 20, 2, 0}, {41, 18, 0, 1}}},
        {1, 3, {{60, 20, 0, 0}, {21, 18, 0, 1}, {61, 18, 0, 1}}},
    };
    // The first cell runs from 0 to 24. The last starts at 4 x 20 - 4 = 76 and ends at 100. A
    // middle cell gives a full block and an inset one pixel smaller on each side: 40 and 20 wide,
    // then 41 and 18 wide. With 1 and 3 both active, one full block at 60 is expected and an inset
    // for each, at 21 and 61.
    for (const auto& c : cases)
    {
        const auto strip = StripWithItems(ui->root, 100, 5);
        // Setting an item's state selects it, so the selection comes afterwards.
        if (c.stateSelected >= 0)
            strip->SetItemState(c.stateSelected, WIDGETSTATE_SELECTED);
        if (c.selected >= 0)
            strip->SelectItem(c.selected);
        const auto found = Highlights(*strip);
        ASSERT_EQ(found.size(), c.highlights.size()) << c.selected << "/" << c.stateSelected;
        // Blocks are compared index by index, so drawing order is part of the expectation: the
        // insets come after the full blocks.
        for (size_t i = 0; i < found.size(); ++i)
        {
            EXPECT_EQ(found[i].position.x, c.highlights[i].x);
            EXPECT_EQ(found[i].size.x, c.highlights[i].y);
            EXPECT_EQ(found[i].radius, c.highlights[i].z);
            EXPECT_EQ(found[i].size.y, c.highlights[i].w ? 18 : 20);
        }
    }
}

TEST_F(ButtonStripWidget, APressedCellIsActiveUntilTheButtonComesUp)
{
    const auto strip = StripWithItems(ui->root, 100, 5);
    // x 99 / 20 is 4, the last cell, whose highlight starts at 76. Nothing is selected, so the
    // press alone accounts for the single highlight, and drawing twice must not use it up.
    strip->MouseDown(MOUSE_LEFT, 99, 5);
    ASSERT_EQ(Highlights(*strip).size(), 1u);
    EXPECT_EQ(Highlights(*strip)[0].position.x, 76);
    strip->MouseUp(MOUSE_LEFT, 99, 5);
    EXPECT_TRUE(Highlights(*strip).empty());
}

TEST_F(ButtonStripWidget, CellsAreSeparatedByOnePixelLines)
{
    for (int count : {1, 2, 5})
    {
        const auto strip = StripWithItems(ui->root, 100, count);
        EXPECT_EQ(CountSeparators(*strip), count - 1) << count;
    }
    // With one item the cell is first and last at once, and the form for the first cell wins.
    const auto one = StripWithItems(ui->root, 100, 1);
    one->SelectItem(0);
    const auto found = Highlights(*one);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].radius, 2) << "a single cell gets the rounded first-cell highlight";
}

TEST_F(ButtonStripWidget, IconsAreCentredInTheirCellsAndGoWhenRemoved)
{
    const auto path = std::filesystem::temp_directory_path() / "buttonstrip-icon.svg";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the icon is loaded from the path.
    std::ofstream(path) << "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='8'/>";
    const auto icon = LoadIcon(WString(path.string()));
    // Removed before the assertion, so a failed load does not leave the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(icon);
    const auto strip = StripWithItems(ui->root, 90, 3);
    strip->SetItemIcon(1, icon);
    strip->Draw(0, 0, 0, 0);
    std::vector<WidgetBlock> images;
    for (const auto& block : strip->GetBlocks())
        if (block.pixmap)
            images.push_back(block);
    ASSERT_EQ(images.size(), 1u);
    // Cell 1 starts at 30. Centring a 10 x 8 icon in a 30 x 20 cell adds (30 - 10) / 2 = 10 across
    // and (20 - 8) / 2 = 6 down.
    EXPECT_EQ(images[0].position, iVec2(30 + 10, 6));
    EXPECT_EQ(images[0].size, iVec2(10, 8));
    EXPECT_EQ(images[0].color, Vec4(1, 1, 1, 1));

    strip->SetItemIcon(1, nullptr);
    strip->Draw(0, 0, 0, 0);
    for (const auto& block : strip->GetBlocks())
        EXPECT_FALSE(block.pixmap);
}

TEST_F(ButtonStripWidget, ScriptsBuildAStripAndCountItemsFromOne)
{
    sol::state* lua = Core::CreateLuaState();
    ASSERT_NE(lua, nullptr);
    (*lua)["parent"] = std::static_pointer_cast<Widget>(ui->root);
    std::string error;
    {
        // The result refers to the Lua state, so the inner scope ends its life before the state is
        // replaced; only the copied error text is read afterwards. Item 2 in the script is index 1
        // in C++.
        const auto result = lua->script(R"(
        local strip = CreateButtonStrip(0, 0, 90, 20, parent)
        strip:AddItem("a")
        strip:AddItem("b")
        strip:SetItemEnabled(2, false)
        assert(strip:GetItemEnabled(1) and not strip:GetItemEnabled(2))
        assert(strip:GetParent() == parent)
        return true
    )");
        error = result.valid() ? std::string() : result.get<std::string>();
    }
    // A new state closes this one before the interface goes.
    Core::CreateLuaState();
    EXPECT_EQ(error, "");
}
