// Text areas on a real interface: lines, word wrap, scroll bars, text added piece by piece, and their few inputs.

#include "InterfaceFixture.h"

#include "core/Desktop.h"
#include "gui/Slider.h"
#include "gui/TextArea.h"
#include "platform/WindowMessage.h"
#include "scripting/LuaState.h"
#include "scripting/sol/sol.h"

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    class TextAreaTest : public InterfaceFixture
    {
    protected:
        std::shared_ptr<TextArea> Make(int width, int height, int style = TEXTAREA_DEFAULT)
        {
            auto area = CreateTextArea(10, 10, width, height, ui->root, style);
            EXPECT_TRUE(area);
            return area;
        }

        // Line height and text width are asked from the interface, so the expected layouts hold
        // for whatever font it uses.
        int LineHeight() const { return ui->GetLineHeight(nullptr, 1.0f, 0); }
        int Width(const char* text) const { return ui->GetTextWidth(nullptr, 1.0f, WString(text), 0); }

        // The visual lines as drawn, in order.
        static std::vector<std::string> Lines(TextArea& area)
        {
            // Lines are laid out while drawing, so the blocks are current only after this call.
            // Block 0 is the background, which is why line i is in block i + 1.
            area.Draw(0, 0, area.size.x, area.size.y);
            std::vector<std::string> lines;
            for (int i = 0; i < area.lineCount; ++i)
                lines.push_back(area.blocks[size_t(i) + 1].text.ToUtf8String());
            return lines;
        }

        // A scroll bar's range (visible, total).
        static std::pair<double, double> Range(const Widget& bar)
        {
            const dVec2 range = bar.GetRange();
            return {range.x, range.y};
        }

        static std::string Numbered(int count)
        {
            std::string text;
            for (int i = 0; i < count; ++i)
                text += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
            return text;
        }
    };

    // Tests that go through the system clipboard, which every program on the X server shares.
    using TextAreaClipboard = TextAreaTest;
}

TEST_F(TextAreaTest, TextIsStoredWithLineFeedsAndAnEqualTextBuildsNothing)
{
    const auto area = Make(200, 100);
    area->SetText("one\r\ntwo\r\n\r\nthree");
    EXPECT_EQ(area->GetText().ToUtf8String(), "one\ntwo\n\nthree");
    EXPECT_EQ(Lines(*area), (std::vector<std::string>{"one", "two", "", "three"}));
    EXPECT_FALSE(area->linesDirty);
    // The first text had carriage returns and this one has none, yet they are equal once stored.
    // The layout must therefore stay valid instead of being marked for rebuilding.
    area->SetText("one\ntwo\n\nthree");
    EXPECT_FALSE(area->linesDirty) << "the same text";

    // Background first, border last, the lines between them one line height apart.
    const int h = LineHeight();
    // Background, four lines and border; the empty third line has a block of its own.
    EXPECT_EQ(area->blocks.size(), 6u);
    EXPECT_EQ(area->blocks.front().color, area->color[WIDGETCOLOR_SUNKEN]);
    EXPECT_TRUE(area->blocks.back().wireframe);
    EXPECT_EQ(area->blocks[1].position, iVec2(4, 2));
    EXPECT_EQ(area->blocks[4].position, iVec2(4, 2 + 3 * h));
    EXPECT_EQ(area->blocks[4].size, iVec2(196, h));

    // An empty text has no lines at all, unlike an empty line between two feeds.
    area->SetText("");
    EXPECT_TRUE(Lines(*area).empty()) << "no text: background and border only";
    EXPECT_EQ(area->blocks.size(), 2u);
}

TEST_F(TextAreaTest, LongTextsScrollByLinesAndWideLinesByAbout50Pixels)
{
    const int h = LineHeight();
    // Ten lines and a top margin of 2 fit exactly, so ten of the hundred lines are visible.
    const auto area = Make(200, 10 * h + 2);
    area->SetText(Numbered(100));
    area->Draw(0, 0, 200, area->size.y);
    const Slider& vertical = *area->verticalScrollbar;
    ASSERT_FALSE(vertical.hidden);
    EXPECT_TRUE(area->horizontalScrollbar->hidden);
    EXPECT_EQ(Range(vertical), std::make_pair(double(area->GetVisibleLines(false)), 100.0));
    EXPECT_EQ(area->GetVisibleLines(false), 10);
    EXPECT_EQ(Rect(vertical), iVec4(184, 0, 16, area->size.y));

    area->MouseWheel(1, 5, 5);
    EXPECT_EQ(vertical.GetValue(), 3.0) << "three lines per wheel unit";
    area->Draw(0, 0, 200, area->size.y);
    // With the value at 3, blocks 1 to 3 are above the view and block 4, the fourth line, moves to
    // the top margin at y 2.
    EXPECT_TRUE(area->blocks[1].hidden) << "lines above the view are hidden";
    EXPECT_EQ(area->blocks[4].position.y, 2);
    EXPECT_FALSE(area->blocks[4].hidden);
    EXPECT_TRUE(area->blocks[40].hidden) << "and lines below it";
    // The border ends one pixel inside the scroll bar: 200 - 16 + 1 = 185.
    EXPECT_EQ(area->blocks.back().size.x, 185);

    const auto wide = Make(100, 100);
    std::string longline(60, 'w');
    wide->SetText(longline);
    wide->Draw(0, 0, 100, 100);
    const Slider& horizontal = *wide->horizontalScrollbar;
    ASSERT_FALSE(horizontal.hidden);
    EXPECT_TRUE(wide->verticalScrollbar->hidden);
    const int content = 4 + Width(longline.c_str());
    // The content is divided into steps of at most 50 pixels, both divisions rounding up so that
    // the steps cover all of it. A content of 620 gives 13 steps of 48 pixels, 624 in total, and a
    // view of 100 shows 100 / 48 = 2 of them.
    const int steps = (content + 49) / 50;
    const int unit = (content + steps - 1) / steps;
    EXPECT_EQ(wide->horizontalUnit, unit);
    EXPECT_EQ(Range(horizontal), std::make_pair(double(100 / unit), double(steps)));
    EXPECT_EQ(Rect(horizontal), iVec4(0, 84, 100, 16));
    wide->horizontalScrollbar->SetValue(1);
    wide->Draw(0, 0, 100, 100);
    // One step of the scroll bar moves the text left by one whole unit from its margin of 4.
    EXPECT_EQ(wide->blocks[1].position.x, 4 - unit);
}

// Wrapping changes the spacing only in text that has to be broken. A word wider than the area gets
// a line of its own and is not cut, and even then no horizontal scroll bar appears.
TEST_F(TextAreaTest, WordWrapPacksWordsAndLeavesRoomForTheScrollBar)
{
    const int space = Width("aaaa bbbb");
    const struct
    {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"aaaa  bbbb", {"aaaa  bbbb"}},                       // fits: spacing kept
        {"aaaa bbbb cccc\tdddd", {"aaaa bbbb", "cccc dddd"}},  // packed with single blanks
        {"aaaa wwwwwwwwwwwwwwwwwwwww bbbb", {"aaaa", "wwwwwwwwwwwwwwwwwwwww", "bbbb"}},  // long word alone
        {"   ", {"   "}},                                     // blanks that fit stay one line
    };
    for (const auto& c : cases)
    {
        // Room for two four-letter words, the margin of 4 on both sides and a few spare pixels.
        const auto area = Make(space + 2 * 4 + 6, 200, TEXTAREA_WORDWRAP);
        area->SetText(c.text);
        EXPECT_EQ(Lines(*area), c.lines) << c.text;
        EXPECT_TRUE(area->horizontalScrollbar->hidden);
    }

    // Once the lines pass the visible count, everything is wrapped again to the width less the scroll bar.
    const int h = LineHeight();
    // Three lines are visible here. At two words to a line the text would take four, which is
    // already too many, so the scroll bar appears and takes 16 pixels of the width. The pairs then
    // no longer fit, and more than four lines show that the text was wrapped a second time.
    const auto tall = Make(space + 2 * 4 + 2, 3 * h + 2, TEXTAREA_WORDWRAP);
    tall->SetText("aaaa bbbb cccc dddd eeee ffff gggg hhhh");
    const auto lines = Lines(*tall);
    EXPECT_GT(lines.size(), 4u);
    EXPECT_FALSE(tall->verticalScrollbar->hidden);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_LE(Width(lines[i].c_str()), tall->size.x - 16 - 2 * 4) << lines[i];
}

// Two areas of equal size and style get the same text, one in pieces and one as a whole, and must
// agree after every piece and not only at the end.
TEST_F(TextAreaTest, AddedTextLaysOutAsTheWholeTextWould)
{
    const struct
    {
        int style;
        // The pieces break at awkward places: in the middle of a line, between feeds, between a
        // carriage return and its line feed, and inside a paragraph that is already wrapped, whose
        // last line may have to take in more words.
        std::vector<const char*> pieces;
    } cases[] = {
        {TEXTAREA_DEFAULT, {"first", " line\nsecond", "\n", "\nthird\n", "x", "\n", "\n", "\n\ny"}},
        {TEXTAREA_DEFAULT, {"a\r", "\nb\r\nc", "\r\n"}},
        {TEXTAREA_WORDWRAP, {"aaaa bbbb", " cccc dddd eeee\n", "ffff", " gggg hhhh iiii jjjj\nkkkk"}},
        {TEXTAREA_WORDWRAP | TEXTAREA_SCROLLTOEND, {"one\n", "two\n", "three four five six seven eight\n", "nine"}},
    };
    const int h = LineHeight();
    for (const auto& c : cases)
    {
        // Four lines are visible, so the longer cases pass that limit while they grow. The scroll
        // bar must then appear, and wrapped text must be laid out again, at the same piece as in
        // the whole text.
        const auto grown = Make(Width("aaaa bbbb") + 10, 4 * h + 2, c.style);
        const auto whole = Make(grown->size.x, grown->size.y, c.style);
        std::string text;
        for (const char* piece : c.pieces)
        {
            grown->AddText(piece);
            text += piece;
            whole->SetText(text);
            // This draws both areas, so the grown one is laid out after each piece and the next
            // piece is added to a finished layout. The widths and ranges below are read after that
            // drawing.
            EXPECT_EQ(Lines(*grown), Lines(*whole)) << text;
            EXPECT_EQ(grown->maxLineWidth, whole->maxLineWidth) << text;
            EXPECT_EQ(Range(*grown->verticalScrollbar), Range(*whole->verticalScrollbar)) << text;
            EXPECT_EQ(grown->verticalScrollbar->hidden, whole->verticalScrollbar->hidden) << text;
        }
        EXPECT_EQ(grown->GetText(), whole->GetText());
    }
}

TEST_F(TextAreaTest, ScrollToEndKeepsTheLastLineInView)
{
    const int h = LineHeight();
    const auto area = Make(200, 5 * h + 2, TEXTAREA_SCROLLTOEND);
    for (int i = 0; i < 30; ++i)
    {
        // The feed goes before each line but the first, so the text never ends in an empty line
        // that would count as the last.
        area->AddText(WString((i ? "\nline " : "line ") + std::to_string(i)));
        area->Draw(0, 0, 200, area->size.y);
    }
    const Slider& vertical = *area->verticalScrollbar;
    // The value is the first visible line: with 30 lines and 5 in view it is 25.
    EXPECT_EQ(vertical.GetValue(), double(30 - area->GetVisibleLines(false)));
    // Block 0 is the background, so the index of the last line equals the line count.
    const WidgetBlock& last = area->blocks[size_t(area->lineCount)];
    EXPECT_EQ(last.text.ToUtf8String(), "line 29");
    EXPECT_LE(last.position.y + h, area->size.y);
}

TEST_F(TextAreaClipboard, ScrollingStaysInsideAndOnlyMenuPressesAndCopyAct)
{
    // Registered before the text area, so it would come after the area's own listener.
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION);
    const int h = LineHeight();
    const auto area = Make(200, 5 * h + 2);
    area->SetText(Numbered(40));
    area->Draw(0, 0, 200, area->size.y);
    // The bar's own action is used up by the text area: it may reach neither the recorder nor, as
    // the loop below checks, the event queue.
    area->verticalScrollbar->MouseWheel(1, 2, 2);
    EXPECT_EQ(area->verticalScrollbar->GetValue(), 3.0);
    EXPECT_TRUE(actions->events.empty());
    Event queued;
    // WaitEvent is called only while PeekEvent reports an event, so the loop ends as soon as the
    // queue is empty.
    while (PeekEvent())
    {
        queued = WaitEvent();
        EXPECT_NE(queued.id, EVENT_WIDGETACTION);
    }

    const auto menus = WidgetEvents::On(EVENT_WIDGETMENU, area);
    const auto downs = WidgetEvents::On(EVENT_MOUSEDOWN, area);
    const auto keys = WidgetEvents::On(EVENT_KEYDOWN, area);
    // These points are measured from outside the area, which lies at (10, 10). The right press at
    // (30, 21) is therefore reported at (20, 11), while the left press sends neither a menu nor a
    // mouse event.
    Send(EVENT_MOUSEMOVE, 0, 30, 20);
    Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 30, 20);
    Send(EVENT_MOUSEDOWN, MOUSE_RIGHT, 30, 21);
    ASSERT_EQ(menus->events.size(), 1u);
    EXPECT_EQ(menus->events[0].position, iVec2(20, 11));
    EXPECT_TRUE(downs->events.empty());
    EXPECT_EQ(ui->GetFocus(), area);

    // A known text goes in first, so the last check can only pass if the copy really replaced it.
    // The letter key must neither change the text nor be reported, and character 3 copies the
    // whole text without a selection.
    SetClipboardText(WString("before"));
    Send(EVENT_KEYDOWN, 'A');
    Send(EVENT_KEYCHAR, 3);
    EXPECT_TRUE(keys->events.empty());
    EXPECT_EQ(area->GetText(), WString(Numbered(40)));
    EXPECT_EQ(GetClipboardText(), WString(Numbered(40)));
}

TEST_F(TextAreaTest, ScriptsCreateTextAreas)
{
    sol::state* lua = Core::CreateLuaState();
    ASSERT_NE(lua, nullptr);
    (*lua)["root"] = ui->root;
    int style = -1;
    {
        // The result refers to the Lua state's stack, so this block ends its life before
        // CreateLuaState is called again below.
        const auto result = lua->script(R"(
            local plain = CreateTextArea(0, 0, 100, 50, root)
            local wrapped = CreateTextArea(0, 0, 100, 50, root, TEXTAREA_WORDWRAP)
            assert(TextAreaClass ~= nil and TEXTAREA_DEFAULT == 0)
            wrapped:SetText("a\r\nb")
            assert(wrapped:GetText() == "a\nb")
            return plain.style * 10 + wrapped.style
        )");
        ASSERT_TRUE(result.valid());
        style = result.get<int>();
    }
    // The script packs both styles into one number: 0 * 10 + 1, so the plain area has style 0 and
    // the wrapped one style 1.
    EXPECT_EQ(style, 1);
    Core::CreateLuaState();
}
