// The widget base class on a real interface: life in the tree, the redraw lock, items, values, text and flags.

#include "InterfaceFixture.h"

#include "image/Icon.h"
#include "image/Pixmap.h"
#include "image/Texture.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <unistd.h>

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    using WidgetBase = InterfaceFixture;

    // Copies the texts in list order, so that one comparison checks content, length and order
    // together.
    std::vector<std::u16string> Texts(const std::vector<WidgetItem>& items)
    {
        std::vector<std::u16string> texts;
        for (const auto& item : items)
            texts.push_back(item.text);
        return texts;
    }
}

TEST_F(WidgetBase, AnUninitialisedWidgetHasTheDefaultsAndInitialiseRefusesMissingOwners)
{
    auto widget = std::make_shared<ProbeWidget>();
    EXPECT_EQ(widget->GetColor(WIDGETCOLOR_SELECTION), Interface::DefaultScheme()[WIDGETCOLOR_SELECTION]);
    // The order is left, right, top, bottom, as the SetLayout calls in the widget record tests
    // show. A new widget therefore holds on to its left and top edges.
    EXPECT_EQ(widget->alignment, (std::array<int, 4>{1, 0, 1, 0}));
    EXPECT_EQ(widget->GetRange().x, 0.0);
    EXPECT_EQ(widget->GetRange().y, 9.0);
    EXPECT_EQ(widget->step, 1.0);
    EXPECT_EQ(widget->selecteditem, -1);
    EXPECT_EQ(widget->cursor, CURSOR_DEFAULT);
    EXPECT_FALSE(widget->GetHidden(true));
    EXPECT_FALSE(widget->GetInterface());

    // The null pointers are typed because Initialize has one overload for an interface and one for
    // a parent widget; a bare nullptr could not choose between them.
    EXPECT_FALSE(widget->Initialize("x", 1, 2, 3, 4, std::shared_ptr<Interface>(), 0));
    EXPECT_FALSE(widget->Initialize("x", 1, 2, 3, 4, std::shared_ptr<Widget>(), 0));
    // A refused Initialize must not leave half its work behind: neither the text "x" nor the size
    // 3 x 4 may have been taken over.
    EXPECT_EQ(widget->GetText(), u"");
    EXPECT_EQ(widget->GetSize(), iVec2(0, 0));
}

TEST_F(WidgetBase, EveryDefaultSchemeColourLiesWithinZeroAndOne)
{
    for (const Vec4& colour : Interface::DefaultScheme())
    {
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_GE(colour[i], 0.0f);
            EXPECT_LE(colour[i], 1.0f);
        }
    }
    EXPECT_EQ(Interface::DefaultScheme()[WIDGETCOLOR_SLIDERTRACKHOVERED], Vec4(0.6f, 0.6f, 0.6f, 1.0f));
}

TEST_F(WidgetBase, ChildrenJoinTheirParentAndDieWithItUnlessHeldElsewhere)
{
    auto panel = CreatePanel(10, 10, 200, 100, ui->root);
    auto kept = CreateProbe(0, 0, 10, 10, panel);
    // Only the panel's list of kids owns this probe, while the one above is also held by a local
    // pointer. That difference decides which of them outlives the panel.
    std::weak_ptr<Widget> dropped = CreateProbe(20, 0, 10, 10, panel);
    ASSERT_EQ(panel->kids.size(), 2u);
    EXPECT_EQ(kept->GetParent(), panel);
    EXPECT_EQ(kept->GetInterface(), ui);
    EXPECT_EQ(kept->edgedistance[0], 0);

    std::weak_ptr<Widget> panelref = panel;
    // Removes the tree's own reference by hand; the reset below then drops the last one. If a
    // child held its parent strongly, the panel would stay alive here and panelref would not
    // expire.
    std::erase(ui->root->kids, std::shared_ptr<Widget>(panel));
    panel.reset();
    EXPECT_TRUE(panelref.expired());
    EXPECT_TRUE(dropped.expired());
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->GetParent());
}

TEST_F(WidgetBase, TheRedrawLockNestsAndAnUnmatchedEndDoesNothing)
{
    auto probe = CreateProbe(0, 0, 40, 40, ui->root);
    ui->BeginUpdate();
    ui->BeginUpdate();
    // Two begins and one end leave a count of 1, so the interface is still locked.
    ui->EndUpdate();
    EXPECT_TRUE(ui->IsLocked());
    ui->EndUpdate();
    EXPECT_FALSE(ui->IsLocked());
    // An EndUpdate too many must not leave the interface owing a BeginUpdate.
    ui->EndUpdate();
    ui->EndUpdate();
    ui->BeginUpdate();
    EXPECT_TRUE(ui->IsLocked());
    ui->EndUpdate();
    EXPECT_FALSE(ui->IsLocked());

    // Each widget has a lock count of its own beside the interface's, and it too stops at zero
    // instead of going negative.
    probe->EndUpdate();
    EXPECT_EQ(probe->updatelock, 0);
    probe->BeginUpdate();
    probe->BeginUpdate();
    probe->EndUpdate();
    EXPECT_EQ(probe->updatelock, 1);
}

TEST_F(WidgetBase, ItemsKeepTheSelectionInStepAndRefuseBadIndexes)
{
    auto w = CreateProbe(0, 0, 10, 10, ui->root);
    EXPECT_EQ(w->AddItem("a"), 0);
    EXPECT_EQ(w->AddItem("b", true), 1);
    EXPECT_EQ(w->GetSelectedItem(), 1);
    w->AddItem("c");
    // The list a, b, c becomes b, c while the index stays 1. Code that remembers a selection by
    // index must expect it to name another item after a removal in front of it.
    w->RemoveItem(0);
    EXPECT_EQ(w->GetSelectedItem(), 1) << "the selection index stays and now names the former third item";
    EXPECT_EQ(w->GetItemText(1), u"c");
    w->RemoveItem(1);
    EXPECT_EQ(w->GetSelectedItem(), 0) << "removing the selected last item selects the new last one";
    // With the list empty there is no last item to fall back on, so the selection becomes -1.
    w->RemoveItem(0);
    EXPECT_EQ(w->GetSelectedItem(), -1);

    for (const char* text : {"x", "y", "z"})
        w->AddItem(text);
    // Three items allow the indexes 0 to 2. Each refused call must also leave the list alone,
    // which the count below confirms.
    EXPECT_THROW(w->SelectItem(3), std::exception);
    EXPECT_THROW(w->GetItemText(-1), std::exception);
    EXPECT_THROW(w->SetItemText(3, "q"), std::exception);
    EXPECT_THROW(w->RemoveItem(3), std::exception);
    EXPECT_EQ(w->CountItems(), 3);
    w->SelectItem(2);
    // SelectItem accepts -1 as "nothing selected", unlike GetItemText, which throws for the same
    // number.
    w->SelectItem(-1);
    EXPECT_EQ(w->GetSelectedItem(), -1);
    // State 1 makes the item the selected one, and state 0 on the selected item clears the
    // selection, so both ways of selecting stay in step.
    w->SetItemState(1, 1);
    EXPECT_EQ(w->GetSelectedItem(), 1);
    w->SetItemState(1, 0);
    EXPECT_EQ(w->GetSelectedItem(), -1);
}

TEST_F(WidgetBase, MultiSelectionDeselectsEachSelectedItemWithAnEvent)
{
    auto w = CreateProbe(0, 0, 10, 10, ui->root, 2);
    for (const char* text : {"a", "b", "c"})
        w->AddItem(text);
    // The states are written straight into the items, so selecteditem knows nothing of them.
    // SelectItem has to go by the state of each item to find what it must deselect.
    w->items[0].state = 1;
    w->items[1].state = 1;
    const auto deselected = WidgetEvents::On(EVENT_WIDGETDESELECT, w);
    w->SelectItem(2);
    // One event for each item that was selected, in list order, with the item's index as its data.
    ASSERT_EQ(deselected->events.size(), 2u);
    EXPECT_EQ(deselected->events[0].data, 0);
    EXPECT_EQ(deselected->events[1].data, 1);
    EXPECT_EQ(w->items[0].state, 0);
    EXPECT_EQ(w->GetSelectedItem(), 2);
}

TEST_F(WidgetBase, TheFilteredListFollowsAddedRemovedAndRenamedItems)
{
    auto w = CreateProbe(0, 0, 10, 10, ui->root);
    for (const char* text : {"Banana", "apple", "ANT"})
        w->AddItem(text);
    // The match may lie anywhere in the text but respects case: "Banana" contains "an", "ANT" does
    // not.
    w->SetFilter("an");
    EXPECT_EQ(Texts(w->filtereditems), (std::vector<std::u16string>{u"Banana"}));
    w->AddItem("cantor");
    EXPECT_EQ(Texts(w->filtereditems), (std::vector<std::u16string>{u"Banana", u"cantor"}));
    w->SetItemText(0, "Cherry");
    EXPECT_EQ(Texts(w->filtereditems), (std::vector<std::u16string>{u"cantor"})) << "no stale copy of Banana";
    // The renamed item enters in front of "cantor", because the filtered list keeps the order of
    // the full list and does not append late matches.
    w->SetItemText(1, "banana");
    EXPECT_EQ(Texts(w->filtereditems), (std::vector<std::u16string>{u"banana", u"cantor"}));
    // The index counts in the full list, which is now Cherry, banana, ANT, cantor; it is not a
    // position in the filtered one.
    w->RemoveItem(3);
    EXPECT_EQ(Texts(w->filtereditems), (std::vector<std::u16string>{u"banana"}));
    // Clearing removes the items from both lists but keeps the filter text.
    w->ClearItems();
    EXPECT_TRUE(w->filtereditems.empty());
    EXPECT_EQ(w->filter, u"an");
}

TEST_F(WidgetBase, SortingAndFindingCompareCodeUnits)
{
    auto w = CreateProbe(0, 0, 10, 10, ui->root);
    for (const char* text : {"b", "B", "a", "apple"})
        w->AddItem(text);
    w->SelectItem(1);
    // Capital B (0x42) sorts before small a (0x61), and "a" comes before "apple" because it is a
    // prefix of it. The old selection is dropped, since its index would name a different item
    // after the sort.
    w->SortItems();
    EXPECT_EQ(Texts(w->items), (std::vector<std::u16string>{u"B", u"a", u"apple", u"b"}));
    EXPECT_EQ(w->selecteditem, -1);
    // With false as second argument case is ignored, and the answer is the position after sorting.
    EXPECT_EQ(w->FindItem("APPLE", false), 2);
    EXPECT_EQ(w->FindItem("APPLE", true), -1);
}

TEST_F(WidgetBase, ValuesAreClampedToTheRangeAndNaNPassesThrough)
{
    struct Case
    {
        double minimum, maximum, input, expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The reversed range 5 to 1 turns 3 into 1: the lower limit lifts it to 5, then the upper
    // limit, applied last, brings it down. A NaN limit does not limit: with 0 and NaN, -1 is still
    // raised to 0, while with two NaN limits -7 stays as it is.
    const Case cases[] = {
        {0, 9, -3, 0}, {0, 9, 4.5, 4.5}, {0, 9, 12, 9}, {5, 1, 3, 1}, {nan, nan, -7, -7}, {0, nan, -1, 0},
    };
    for (const auto& c : cases)
    {
        auto w = CreateProbe(0, 0, 10, 10, ui->root);
        w->SetRange(c.minimum, c.maximum);
        w->SetValue(c.input);
        EXPECT_EQ(w->GetValue(), c.expected) << c.minimum << ".." << c.maximum << " <- " << c.input;
    }
    auto w = CreateProbe(0, 0, 10, 10, ui->root);
    w->SetValue(nan);
    // NaN is unequal even to itself, so this needs isnan instead of a comparison.
    EXPECT_TRUE(std::isnan(w->GetValue()));
    w->SetRange(0, 100, 5);
    w->SetValue(150);
    EXPECT_EQ(w->GetValue(), 100);
    // Only the step differs from the call before, and such a call does not take the new step over.
    w->SetRange(0, 100, 10);
    EXPECT_EQ(w->step, 5) << "the same range keeps the step";
}

TEST_F(WidgetBase, TextChildrenAndFlags)
{
    auto panel = CreatePanel(0, 0, 100, 100, ui->root);
    auto ok = CreateLabel("ok", 0, 0, 10, 10, panel);
    auto inner = CreatePanel(20, 0, 50, 50, panel);
    auto deep = CreateLabel("Deep", 0, 0, 10, 10, inner);
    // The second argument asks for a search below the direct children. Case is ignored either way:
    // "OK" finds "ok" and "deep" finds "Deep".
    EXPECT_EQ(panel->FindChild("OK", false), ok);
    EXPECT_FALSE(panel->FindChild("deep", false));
    EXPECT_EQ(panel->FindChild("deep", true), deep);

    ok->SetText("Hello");
    ok->AddText(", world");
    EXPECT_EQ(ok->GetText(), u"Hello, world");
    EXPECT_EQ(ok->GetText(true), u"");

    inner->Hide();
    // With false GetHidden answers for the widget's own flag, with true also for its ancestors.
    // IsDisabled below takes the ancestors into account without being asked.
    EXPECT_FALSE(deep->GetHidden(false));
    EXPECT_TRUE(deep->GetHidden(true));
    inner->Disable();
    EXPECT_TRUE(deep->IsDisabled());
    EXPECT_FALSE(ok->IsDisabled());

    // The wanted radius of 20 is limited to half the shorter side: a 30 x 100 label allows 15.
    ok->SetCornerRadius(20);
    ok->SetShape(0, 0, 30, 100);
    EXPECT_EQ(ok->GetCornerRadius(), 15);
}

TEST_F(WidgetBase, SiblingsWrapAndAnOnlyChildHasNone)
{
    auto panel = CreatePanel(0, 0, 100, 100, ui->root);
    auto a = CreateProbe(0, 0, 1, 1, panel), b = CreateProbe(0, 0, 1, 1, panel), c = CreateProbe(0, 0, 1, 1, panel);
    // The last child is followed by the first and the first is preceded by the last. An only child
    // would meet itself that way, so it gets null instead.
    EXPECT_EQ(c->GetNextSibling(), a);
    EXPECT_EQ(a->GetPreviousSibling(), c);
    EXPECT_EQ(a->GetNextSibling(), b);
    auto lonely = CreatePanel(0, 0, 10, 10, ui->root);
    auto only = CreateProbe(0, 0, 1, 1, lonely);
    EXPECT_FALSE(only->GetNextSibling());
    EXPECT_FALSE(only->GetPreviousSibling());
}

TEST_F(WidgetBase, SetParentMovesAndRefusesCycles)
{
    auto outer = CreatePanel(0, 0, 200, 200, ui->root);
    auto middle = CreatePanel(0, 0, 100, 100, outer);
    auto inner = CreatePanel(0, 0, 50, 50, middle);
    // Every form that would make a widget its own ancestor fails and leaves the tree as it was.
    EXPECT_THROW(outer->SetParent(inner), std::exception);
    // The form with an index needs the same cycle check as the plain one, so both are tried, for a
    // direct child as well as for a deeper descendant.
    EXPECT_THROW(outer->SetParent(middle, 0), std::exception);
    EXPECT_THROW(middle->SetParent(inner, 0), std::exception);
    // Making a widget its own parent is ignored without an exception, unlike the cycles above.
    middle->SetParent(std::shared_ptr<Widget>(middle));
    EXPECT_EQ(middle->GetParent(), outer);
    EXPECT_EQ(inner->GetParent(), middle);
    EXPECT_EQ(outer->GetParent(), ui->root);

    // Without an index the widget goes to the end of its new parent's list and leaves the old one.
    inner->SetParent(outer);
    EXPECT_EQ(inner->GetParent(), outer);
    EXPECT_TRUE(middle->kids.empty());
    EXPECT_EQ(outer->kids.back(), inner);

    // Indexed moves count the old place as still present.
    auto a = CreateProbe(0, 0, 1, 1, middle), b = CreateProbe(0, 0, 1, 1, middle), c = CreateProbe(0, 0, 1, 1, middle);
    // In a, b, c the index 2 means "in front of c". Once a is taken out the target slips to 1,
    // which gives b, a, c.
    a->SetParent(middle, 2);
    EXPECT_EQ(middle->kids, (std::vector<std::shared_ptr<Widget>>{b, a, c}));
    EXPECT_THROW(a->SetParent(middle, 4), std::exception);
    // The index may equal the number of children, here 3, and then means the end; 4 is refused
    // above.
    a->SetParent(middle, 3);
    EXPECT_EQ(middle->kids, (std::vector<std::shared_ptr<Widget>>{b, c, a}));
}

TEST_F(WidgetBase, TheRootAndLabelsTakeTheInterfacesScheme)
{
    auto label = CreateLabel("x", 0, 0, 10, 10, ui->root);
    const Vec4 popup(0.2f, 0.4f, 0.6f, 1.0f);
    ui->SetColor(popup, WIDGETCOLOR_POPUP);
    // The label existed before the change, so the interface has to hand new colours on to the
    // widgets in its tree. The label made further down takes the changed scheme at creation.
    EXPECT_EQ(label->GetColor(WIDGETCOLOR_POPUP), popup);
    EXPECT_THROW(ui->SetColor(popup, 13), std::exception);
    EXPECT_THROW(label->GetColor(-1), std::exception);
    auto later = CreateLabel("y", 0, 0, 10, 10, ui->root);
    EXPECT_EQ(later->GetColor(WIDGETCOLOR_POPUP), popup);
}

TEST_F(WidgetBase, TexturesAreShownByWorldInterfacesOnly)
{
    auto panel = CreatePanel(0, 0, 50, 50, ui->root);
    auto texture = std::make_shared<Texture>();
    panel->SetTexture(texture, 0);
    // On a window interface the texture is not even stored, so GetPixmap has nothing to give
    // either.
    EXPECT_FALSE(panel->texture);
    EXPECT_FALSE(panel->GetPixmap());
}

TEST_F(WidgetBase, AHiddenWidgetsIconBecomesPixelsWhenItIsDrawnOrAskedFor)
{
    // The process id keeps test programs that run at the same time from writing and removing each
    // other's file.
    const auto path = std::filesystem::temp_directory_path() / ("widget-icon-" + std::to_string(getpid()) + ".svg");
    std::ofstream(path) << "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='8'>"
                           "<rect width='10' height='8' fill='#ff0000'/></svg>";
    const auto icon = LoadIcon(WString(path.string()));
    // The file goes as soon as the icon is loaded, so all drawing below has to work from memory.
    std::filesystem::remove(path);
    ASSERT_TRUE(icon);

    // Shown: drawn into pixels at once, at the icon's scale.
    const auto shown = CreatePanel(0, 0, 50, 50, ui->root);
    // The size follows from the icon's 10 x 8 times the scale of 2: 20 x 16.
    shown->SetIcon(icon, 0, 2.0f);
    ASSERT_TRUE(shown->pixmap);
    EXPECT_EQ(shown->pixmap->size, iVec2(20, 16));

    // Inside a hidden page: nothing until the page is shown and painted, then the same pixels.
    const auto page = CreatePanel(0, 0, 100, 100, ui->root);
    page->SetHidden(true);
    // The panel itself is not hidden, only its page is, so the decision to wait has to look at the
    // ancestors.
    const auto drawn = CreatePanel(0, 0, 50, 50, page);
    drawn->SetIcon(icon, 0, 2.0f);
    EXPECT_FALSE(drawn->pixmap);
    page->SetHidden(false);
    window->Paint(0, 0, 320, 200);
    ASSERT_TRUE(drawn->pixmap);
    EXPECT_EQ(drawn->pixmap->size, iVec2(20, 16));
    EXPECT_EQ(drawn->pixmap->ReadPixel(5, 4), shown->pixmap->ReadPixel(5, 4));
    // A pixmap that exists is not yet a pixmap on display, so a visible block carrying it is
    // looked for as well.
    bool pictured = false;
    for (const auto& block : drawn->GetBlocks())
        pictured = pictured || (block.pixmap == drawn->pixmap && !block.hidden);
    EXPECT_TRUE(pictured) << "the painted panel shows its icon";

    // Asked for while hidden: the pixmap is made then; a pixmap set afterwards replaces the waiting icon.
    const auto asked = CreatePanel(0, 0, 50, 50, page);
    // The page is hidden again before the icon is set, so the icon waits, and the pixmap can only
    // come from the GetPixmap call.
    page->SetHidden(true);
    asked->SetIcon(icon, 0, 1.0f);
    ASSERT_TRUE(asked->GetPixmap());
    EXPECT_EQ(asked->GetPixmap()->size, iVec2(10, 8));
    const auto cleared = CreatePanel(0, 0, 50, 50, page);
    cleared->SetIcon(icon, 0, 1.0f);
    // Clearing the pixmap must drop the waiting icon too; otherwise the next GetPixmap would turn
    // it into pixels after all.
    cleared->SetPixmap(nullptr);
    EXPECT_FALSE(cleared->GetPixmap());
    EXPECT_FALSE(cleared->icon);
}

TEST_F(WidgetBase, AWindowInterfaceQueuesNoSpriteRebuilds)
{
    // Nothing ever empties the rebuild queue of an interface on a window, so nothing may enter it.
    auto panel = CreatePanel(0, 0, 100, 100, ui->root);
    // Creating, reshaping and redrawing are each tried a hundred times, and the direct
    // QueueRebuild call afterwards must be turned away as well.
    for (int i = 0; i < 100; ++i)
    {
        auto label = CreateLabel("x", i, i, 10, 10, panel);
        label->SetShape(i + 1, i, 10, 10);
        label->Redraw();
    }
    panel->QueueRebuild(true);
    EXPECT_EQ(ui->CountQueuedRebuilds(), 0u);
}
