/*
 * Drives text fields through direct calls for keys, mouse and clipboard, and checks the text, the
 * caret, the undo history and the events that result. The tests create fields on the interface of
 * the shared fixture and record events with WidgetEvents listeners. A listener sees only what
 * comes after its registration, so the point where a test creates it decides what is counted. The
 * last test reaches the same fields from a Lua script.
 */
#include "InterfaceFixture.h"
#include "core/Desktop.h"
#include "core/Timer.h"
#include "gui/TextField.h"
#include "scripting/LuaState.h"
#include "scripting/sol/sol.h"

#include <cctype>

#include <string>

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    class TextFieldTest : public InterfaceFixture
    {
    protected:
        std::shared_ptr<TextField> Field(int style = TEXTFIELD_DEFAULT, int width = 200)
        {
            // A function that returns a value cannot use ASSERT_TRUE, so a failed creation is
            // recorded here and the caller still gets the null pointer.
            auto field = CreateTextField(10, 10, width, 24, ui->root, style);
            EXPECT_TRUE(field);
            return field;
        }

        // Sends characters only, without key-down or key-up; a test that needs those sends them
        // itself.
        static void Type(TextField& field, const std::string& typed)
        {
            for (const char c : typed)
                field.KeyChar(c);
        }

        // The widget actions of one field: the extra text (when any) and the event text.
        static std::vector<std::pair<std::string, std::string>> Actions(const WidgetEvents& events)
        {
            std::vector<std::pair<std::string, std::string>> seen;
            for (const auto& event : events.events)
            {
                const auto extra = std::dynamic_pointer_cast<WString>(event.extra);
                seen.emplace_back(extra ? extra->ToUtf8String() : "<none>", event.text.ToUtf8String());
            }
            return seen;
        }
    };

    // Tests that go through the system clipboard, which every program on the X server shares.
    using TextFieldClipboard = TextFieldTest;
}

TEST_F(TextFieldTest, TypingBackspaceAndForwardDeleteEditAtTheCaretAndUndoStepsBack)
{
    auto field = Field();
    ui->SetFocus(field);
    Type(*field, "abc");
    EXPECT_EQ(field->GetText(), "abc");
    // Key 37 moves the caret from behind c to before it. Character 8 then removes b on its left,
    // and 127 removes c on its right, which leaves "a" with the caret at 1.
    field->KeyDown(37);
    field->KeyChar(8);
    EXPECT_EQ(field->GetText(), "ac");
    field->KeyChar(127);
    EXPECT_EQ(field->GetText(), "a");
    EXPECT_EQ(field->caretPosition, 1);

    field->SetText("abc");
    field->SelectText(0, -1);
    // While key 16 is held, key 37 moves the end of the selection instead of dropping it, so "abc"
    // shrinks to "ab".
    field->KeyDown(16);
    field->KeyDown(37);
    field->KeyUp(16);
    EXPECT_EQ(field->GetText(true), "ab");

    const struct
    {
        const char* text;
        // The caret lands at the end of the restored text, not where it stood before: "ac" gives 2
        // although the caret was at 1 then. SetText counts as a step too, so the first undo leads
        // from the second "abc" back to "a". The last row is an undo with an empty history, which
        // changes nothing.
        int caret;
    } steps[] = {{"a", 1}, {"ac", 2}, {"abc", 3}, {"ab", 2}, {"a", 1}, {"", 0}, {"", 0}};
    for (const auto& step : steps)
    {
        field->Undo();
        EXPECT_EQ(field->GetText(), step.text);
        EXPECT_EQ(field->caretPosition, step.caret);
        EXPECT_EQ(field->selectionLength, 0);
    }
}

TEST_F(TextFieldTest, TheUndoHistoryKeepsOnlyTheLatestTexts)
{
    auto field = Field();
    ui->SetFocus(field);
    // Each character stores the text before it. The first 50 stored texts, with lengths 0 to 49,
    // fall out of the history, so the oldest one left has 50 characters.
    Type(*field, std::string(TextField::HistoryLimit + 50, 'x'));
    EXPECT_EQ(int(field->history.size()), TextField::HistoryLimit);
    // The five undos beyond the limit find nothing to restore and must leave the text alone.
    for (int i = 0; i < TextField::HistoryLimit + 5; ++i)
        field->Undo();
    EXPECT_EQ(field->GetText().GetSize(), 50);
    EXPECT_TRUE(field->history.empty());
}

TEST_F(TextFieldClipboard, EveryEditThatChangesTheTextIsReportedAndMarksTheFieldModified)
{
    // Delete, Paste and Undo count as edits as much as typing does: reported at once with the change style and
    // on focus loss with the default style.
    const struct
    {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, so each one gets the
        // field as its argument.
        void (*edit)(TextField&);
        // The text after the edit. Pasting "\r\nX" behind "hello" gives two blanks and X, since
        // each of the two line-break characters turns into one blank.
        const char* result;
    } edits[] = {
        {"typing", [](TextField& f) { f.SelectText(5, 5); f.KeyChar('!'); }, "hello!"},
        {"delete", [](TextField& f) { f.SelectText(0, 0); f.KeyDown(46); }, "ello"},
        {"paste", [](TextField& f) { f.SelectText(5, 5); SetClipboardText(WString("\r\nX")); f.Paste(); }, "hello  X"},
        {"undo", [](TextField& f) { f.Undo(); }, ""},
    };
    for (const auto& edit : edits)
    {
        SCOPED_TRACE(edit.name);
        for (const int style : {int(TEXTFIELD_DEFAULT), int(TEXTFIELD_CHANGEACTION)})
        {
            auto field = Field(style);
            field->SetText("hello");
            ui->SetFocus(field);
            // Registered after SetText and the focus change, so that only the edit and the later
            // focus loss can be recorded.
            const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, field);
            edit.edit(*field);
            EXPECT_EQ(field->GetText(), edit.result);
            EXPECT_TRUE(field->modified);
            // With the default style this is the moment of the report. With the change style the
            // edit has already been reported, and losing the focus must not add a second action.
            ui->SetFocus(nullptr);
            ASSERT_EQ(actions->events.size(), 1u);
            if (style == TEXTFIELD_DEFAULT)
                EXPECT_EQ(actions->events[0].text, edit.result);
            else
                EXPECT_TRUE(std::dynamic_pointer_cast<WString>(actions->events[0].extra));
        }
    }
}

TEST_F(TextFieldTest, ChangeStyleReportsEachTextAndEnterReportsWithReturnStyle)
{
    auto field = Field(TEXTFIELD_CHANGEACTION);
    ui->SetFocus(field);
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, field);
    Type(*field, "ab");
    ui->SetFocus(nullptr);
    using Seen = std::vector<std::pair<std::string, std::string>>;
    // The change style carries the text in the extra and leaves the event text empty; the return
    // style below does the reverse.
    EXPECT_EQ(Actions(*actions), (Seen{{"a", ""}, {"ab", ""}}));

    auto onenter = Field(TEXTFIELD_RETURNACTION);
    const auto entered = WidgetEvents::On(EVENT_WIDGETACTION, onenter);
    ui->SetFocus(onenter);
    Type(*onenter, "go");
    EXPECT_TRUE(onenter->HandleEnter());
    EXPECT_EQ(Actions(*entered), (Seen{{"<none>", "go"}}));
    EXPECT_FALSE(ui->GetFocus());
}

TEST_F(TextFieldClipboard, APasswordNeverLeavesTheFieldInTheClear)
{
    auto field = Field(TEXTFIELD_PASSWORD | TEXTFIELD_CHANGEACTION | TEXTFIELD_RETURNACTION);
    // Listens to every event and not just those of the field, so a password sent under another id
    // or source would be noticed as well.
    const auto everything = WidgetEvents::On(EVENT_NONE);
    SetClipboardText(WString("clip"));
    ui->SetFocus(field);
    for (const char c : std::string("Secret9"))
    {
        // The cast matters because toupper is undefined for negative char values.
        field->KeyDown(std::toupper(static_cast<unsigned char>(c)));
        field->KeyChar(c);
        field->KeyUp(std::toupper(static_cast<unsigned char>(c)));
    }
    field->SelectText(0, -1);
    field->Copy();
    field->Cut();
    field->HandleEnter();

    EXPECT_EQ(field->GetText(), "Secret9");
    // One bullet for each of the seven characters.
    EXPECT_EQ(field->blocks[3].text, WString(std::u16string(7, char16_t(0x2022))));
    EXPECT_EQ(GetClipboardText(), "clip");
    // Stored earlier texts would be copies of the password, so none are kept and the undo below
    // has nothing to bring back.
    EXPECT_TRUE(field->history.empty());
    field->Undo();
    EXPECT_EQ(field->GetText(), "Secret9");

    int keydowns = 0, actions = 0;
    for (const auto& event : everything->events)
    {
        const auto extra = std::dynamic_pointer_cast<WString>(event.extra);
        // Whatever part has been typed so far begins with S, so looking for that one letter covers
        // each of the partial texts.
        EXPECT_EQ(event.text.Find("S"), -1);
        // A change action may carry an extra, but only an empty one.
        EXPECT_FALSE(extra && !extra->empty()) << extra->ToUtf8String();
        if (event.id == EVENT_KEYDOWN && event.source == field)
        {
            ++keydowns;
            EXPECT_EQ(event.data, 13);
        }
        actions += event.id == EVENT_WIDGETACTION;
    }
    // The seven typed keys must not be reported, since their codes would spell the password. The
    // one key-down that remains has 13 as its data and belongs to the enter.
    EXPECT_EQ(keydowns, 1);
    // Seven changes and one enter; the refused cut and undo add none.
    EXPECT_EQ(actions, 8);
}

TEST_F(TextFieldTest, DoubleClickSelectsAWordASeparatorOrBlanksAndIsSafeOnAnEmptyField)
{
    auto empty = Field();
    // Points left of the field, at its edge, inside it and far to the right must all end at caret
    // 0, as there is no character to hit.
    for (const int x : {-20, 0, 5, 150})
    {
        empty->MouseDown(1, x, 12);
        empty->DoubleClick(1, x, 12);
        EXPECT_EQ(empty->caretPosition, 0);
        EXPECT_EQ(empty->selectionLength, 0);
        EXPECT_EQ(empty->GetText(true), "");
    }

    auto field = Field();
    field->SetText("foo.bar baz");
    // The middle of a character: the mean of the text widths before and after it, plus the 4
    // pixels by which the text is inset. For index 5 these are the widths of "foo.b" and "foo.ba".
    const auto xOf = [&](int index) {
        return (ui->GetTextWidth(nullptr, 1.0f, WString("foo.bar baz").Left(index), false) +
                ui->GetTextWidth(nullptr, 1.0f, WString("foo.bar baz").Left(index + 1), false)) / 2 + 4;
    };
    const struct
    {
        int character;
        const char* selected;
    } cases[] = {{5, "bar"}, {3, "."}, {7, " "}, {0, "foo"}, {10, "baz"}};
    for (const auto& c : cases)
    {
        const int x = xOf(c.character);
        field->MouseDown(1, x, 12);
        field->MouseUp(1, x, 12);
        field->DoubleClick(1, x, 12);
        EXPECT_EQ(field->GetText(true), c.selected) << c.character;
    }
    field->SelectText(0, 0);
    field->MouseDown(1, xOf(5), 12);
    // The second click is 3 pixels away from the press, too far to count as a double click, so the
    // selection stays empty.
    field->DoubleClick(1, xOf(5) + 3, 12);
    EXPECT_EQ(field->GetText(true), "");

    auto password = Field(TEXTFIELD_PASSWORD);
    password->SetText("a.b c");
    password->MouseDown(1, 10, 12);
    password->DoubleClick(1, 10, 12);
    // A password is selected as a whole, because stopping at a separator would show where one is.
    EXPECT_EQ(password->GetText(true), "a.b c");
}

TEST_F(TextFieldClipboard, ReadOnlyFieldsIgnoreEditsButSelectAndCopy)
{
    auto field = Field(TEXTFIELD_READONLY);
    field->SetText("fixed");
    ui->SetFocus(field);
    Type(*field, "x");
    field->KeyChar(8);
    field->KeyDown(46);
    SetClipboardText(WString("other"));
    field->Paste();
    field->Undo();
    field->Cut();
    EXPECT_EQ(field->GetText(), "fixed");
    // Key 65 with 17 held selects the whole text, which Copy then puts in place of "other".
    field->KeyDown(17);
    field->KeyDown(65);
    field->KeyUp(17);
    field->Copy();
    EXPECT_EQ(GetClipboardText(), "fixed");
    EXPECT_EQ(field->cursor, CURSOR_DEFAULT);
    EXPECT_FALSE(field->AcceptsTabFocus());
}

TEST_F(TextFieldTest, ALongTextScrollsToKeepTheCaretInsideAndReturnsWhenItFits)
{
    auto field = Field(TEXTFIELD_DEFAULT, 60);
    ui->SetFocus(field);
    Type(*field, std::string(40, 'm'));
    EXPECT_LT(field->scrollOffset, 0);
    // The offset is negative once the text is shifted left, so adding it to the text width and the
    // 4 pixels of inset gives the caret's place in the field. It has to stay within 56 of the 60
    // pixels.
    const int caretX = field->scrollOffset + ui->GetTextWidth(nullptr, 1.0f, field->GetText(), false) + 4;
    EXPECT_LE(caretX, 60 - 4);
    for (int i = 0; i < 40; ++i)
        field->KeyChar(8);
    EXPECT_EQ(field->scrollOffset, 0);
}

TEST_F(TextFieldTest, TheBlinkTimerRunsOnlyWhileNeededAndKeepsNothingAlive)
{
    // Registered first, so it sees only the ticks that the field lets through.
    const auto passed = WidgetEvents::On(EVENT_TIMERTICK);
    auto field = Field();
    ui->SetFocus(field);
    EXPECT_TRUE(field->blinkTimer);
    const bool visible = field->caretVisible;
    EmitEvent(EVENT_TIMERTICK, field->blinkTimer);
    EXPECT_NE(field->caretVisible, visible);
    // The field's own listener consumes the tick, so nothing reaches the general listener or stays
    // in the queue.
    EXPECT_TRUE(passed->events.empty());
    EXPECT_FALSE(PeekEvent() && WaitEvent().id == EVENT_TIMERTICK);

    std::weak_ptr<Timer> timer = field->blinkTimer;
    ui->SetFocus(nullptr);
    EXPECT_FALSE(field->blinkTimer);
    EXPECT_TRUE(timer.expired());

    field->KeyChar('a');
    std::weak_ptr<TextField> alive = field;
    timer = field->blinkTimer;
    // The focus events still queued hold the field; the blink timer's listener must not.
    field->SetParent(nullptr);
    FlushEvents();
    // Parent and queue have let go by now, so this is the last owner the test knows of.
    field.reset();
    EXPECT_TRUE(alive.expired());
    EXPECT_TRUE(timer.expired());
}

TEST_F(TextFieldTest, LuaCreatesFieldsWithTheirConstants)
{
    sol::state* lua = Core::CreateLuaState();
    ASSERT_NE(lua, nullptr);
    (*lua)["window"] = window;
    // The checks are Lua asserts inside the script. The last one also expects nil, and not an
    // error, for a tabber without a parent.
    const auto result = lua->script(R"(
        local ui = CreateInterface(window)
        local f = CreateTextField(0, 0, 100, 20, ui.background, TEXTFIELD_PASSWORD)
        f:SetText("pw")
        local g = CreateTextField(0, 30, 100, 20, ui.background)
        assert(f:GetText() == "pw" and g.style == TEXTFIELD_DEFAULT and TEXTFIELD_DEFAULT == 24)
        assert(TEXTFIELD_READONLY == 1 and TEXTFIELD_READ_ONLY == 1 and TEXTFIELD_PASSWORD == 64)
        local tabs = CreateTabber(0, 60, 100, 80, ui.background, TABBER_DEFAULT)
        tabs:AddItem("A")
        assert(TABBER_DEFAULT == 0 and tabs ~= nil and CreateTabber(0, 0, 10, 10, nil) == nil)
    )");
    // The result is read as a string only after a failure, when it holds the error message.
    EXPECT_TRUE(result.valid()) << (result.valid() ? "" : result.get<std::string>());
    Core::CreateLuaState();
}
