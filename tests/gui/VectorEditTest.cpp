// Vector editors on a real interface: components and captions by style, the cells and when captions give way, the
// events the editor passes on for its spinners, ranges and colours, and the script binding.

#include "InterfaceFixture.h"

#include "gui/Label.h"
#include "gui/Spinner.h"
#include "gui/TextField.h"
#include "gui/VectorEdit.h"
#include "LuaScript.h"

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    using VectorEditWidget = InterfaceFixture;
}

// Each style gets a fresh editor, and its captions are joined into one string, so a wrong letter
// or a wrong order shows up in a single comparison.
TEST_F(VectorEditWidget, TheStyleChoosesComponentsCaptionsAndNumbers)
{
    // The styles are sums of bits. 1 gives two components, 4 gives four and wins when both are
    // set, as in 5; 8 makes the spinners integer and 16 changes the letters to U, V, W. Style 20
    // is 16 + 4: four components but only three letters, so the fourth label exists with an empty
    // text.
    const struct
    {
        int style;
        int count;
        const char* captions;
        int spinnerStyle;
    } cases[] = {
        {0, 3, "XYZ", SPINNER_DECIMAL},  {1, 2, "XY", SPINNER_DECIMAL},     {5, 4, "XYZW", SPINNER_DECIMAL},
        {17, 2, "UV", SPINNER_DECIMAL},  {16, 3, "UVW", SPINNER_DECIMAL},   {12, 4, "XYZW", SPINNER_INTEGER},
        {20, 4, "UVW", SPINNER_DECIMAL},
    };
    for (const auto& c : cases)
    {
        const auto editor = CreateVectorEdit(0, 0, 300, 20, ui->root, c.style);
        ASSERT_EQ(editor->count, c.count) << c.style;
        std::string captions;
        for (int i = 0; i < 4; ++i)
        {
            // Slots from count upwards must hold null. The ASSERT also guards the dereferences
            // below, which would crash on a missing spinner.
            ASSERT_EQ(bool(editor->spinners[size_t(i)]), i < c.count) << c.style;
            if (i >= c.count)
                continue;
            captions += editor->labels[size_t(i)]->GetText().ToUtf8String();
            EXPECT_EQ(editor->spinners[size_t(i)]->style, c.spinnerStyle) << c.style;
            EXPECT_EQ(editor->labels[size_t(i)]->style, LABEL_MIDDLE);
            EXPECT_EQ(editor->labels[size_t(i)]->GetColor(WIDGETCOLOR_FOREGROUND), Vec4(0.5f, 0.5f, 0.5f, 1.0f));
        }
        EXPECT_EQ(captions, c.captions) << c.style;
        // Takes the editor out of the root again, so that editors of earlier cases do not pile up
        // in the tree.
        editor->SetParent(nullptr);
    }
}

TEST_F(VectorEditWidget, EachCellHoldsAGapACaptionAndASpinner)
{
    // With three components a 300 wide editor has cells of 100, so cell 1 starts at 100: a gap of
    // 4, the caption at 104 with 12, the spinner at 116 with the remaining 84. Without captions
    // only the gap is taken off: 150 gives cells of 50 and a spinner at 54 with 46. At scale 2 the
    // gap is 8, and a cell of 100 pixels counts as only 50 units, so the captions give way there
    // too.
    const struct
    {
        int width;
        float scale;
        bool captions;
        iVec4 spinner1;
        iVec4 caption1;
    } cases[] = {
        {300, 1.0f, true, {116, 0, 84, 20}, {104, 0, 12, 20}},
        {180, 1.0f, true, {76, 0, 44, 20}, {64, 0, 12, 20}},
        {150, 1.0f, false, {54, 0, 46, 20}, {}},
        {300, 2.0f, false, {108, 0, 92, 20}, {}},
    };
    for (const auto& c : cases)
    {
        ui->SetScale(c.scale);
        const auto editor = CreateVectorEdit(0, 0, 100, 20, ui->root);
        // SetShape takes final pixels: at scale 2 the 300 is not doubled and the cells stay 100
        // wide.
        editor->SetShape(0, 0, c.width, 20);
        EXPECT_EQ(Rect(*editor->spinners[1]), c.spinner1) << c.width << " at " << c.scale;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(editor->labels[size_t(i)]->GetHidden(), !c.captions) << c.width << " at " << c.scale;
        if (c.captions)
        {
            EXPECT_EQ(Rect(*editor->labels[1]), c.caption1) << c.width;
        }
        editor->SetParent(nullptr);
    }
    ui->SetScale(1.0f);
}

TEST_F(VectorEditWidget, ASpinnerChangeComesFromTheEditorAlone)
{
    const auto editor = CreateVectorEdit(0, 0, 300, 20, ui->root);
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, editor);
    // Empties the queue first, so that the loop at the end sees only what the typing caused.
    FlushEvents();
    const auto& field = editor->spinners[2]->textField;
    ui->SetFocus(field);
    // Character 8 is the backspace, sent so that the old text does not mix with the typed number.
    field->KeyChar(8);
    for (const char c : std::string("2.5"))
        field->KeyChar(c);
    field->HandleEnter();
    ASSERT_EQ(actions->events.size(), 1u);
    // The data stays 0 although the third spinner changed. The event does not name the component,
    // so a listener has to read the spinners.
    EXPECT_EQ(actions->events[0].data, 0);
    EXPECT_EQ(editor->spinners[2]->GetValue(), 2.5);
    // The recorder listens to the editor only, so an action from the spinner itself has to be
    // looked for in the queue.
    int queuedFromSpinner = 0;
    while (PeekEvent())
    {
        const Event event = WaitEvent();
        queuedFromSpinner += event.id == EVENT_WIDGETACTION && event.source == editor->spinners[2];
    }
    EXPECT_EQ(queuedFromSpinner, 0);
}

TEST_F(VectorEditWidget, TheFocusedComponentsCaptionTakesTheSelectionColour)
{
    const auto editor = CreateVectorEdit(0, 0, 300, 20, ui->root);
    const auto gained = WidgetEvents::On(EVENT_WIDGETGAINFOCUS, editor);
    const auto lost = WidgetEvents::On(EVENT_WIDGETLOSEFOCUS, editor);
    // The focus goes to a text field two levels below the editor, yet the editor has to recolour
    // the caption and report the focus events as its own.
    ui->SetFocus(editor->spinners[1]->textField);
    EXPECT_EQ(editor->labels[1]->GetColor(WIDGETCOLOR_FOREGROUND), editor->GetColor(WIDGETCOLOR_SELECTION));
    EXPECT_EQ(editor->labels[0]->GetColor(WIDGETCOLOR_FOREGROUND), Vec4(0.5f, 0.5f, 0.5f, 1.0f));
    ui->SetFocus(nullptr);
    EXPECT_EQ(editor->labels[1]->GetColor(WIDGETCOLOR_FOREGROUND), Vec4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(gained->events.size(), 1u);
    EXPECT_EQ(lost->events.size(), 1u);
}

TEST_F(VectorEditWidget, RangesAndColoursReachEverySpinner)
{
    const auto editor = CreateVectorEdit(0, 0, 300, 20, ui->root, VECTOREDIT_FOUR);
    editor->SetRange(-1, 1, 0.5);
    const Vec4 red(1, 0, 0, 1);
    editor->SetColor(red, WIDGETCOLOR_BACKGROUND);
    for (int i = 0; i < 4; ++i)
    {
        const auto& spinner = editor->spinners[size_t(i)];
        EXPECT_EQ(spinner->GetRange().x, -1.0);
        EXPECT_EQ(spinner->GetRange().y, 1.0);
        // A range set on the editor must also leave every spinner clamping to it, not just storing
        // the limits.
        EXPECT_TRUE(spinner->clampToRange);
        // The colour has to travel two levels down, through the spinner to its text field.
        EXPECT_EQ(spinner->textField->GetColor(WIDGETCOLOR_BACKGROUND), red);
    }
    EXPECT_EQ(editor->GetColor(WIDGETCOLOR_BACKGROUND), red);
}

TEST_F(VectorEditWidget, ScriptsReadTheComponentsFromTheSpinners)
{
    // Script indexes start at 1, so GetSpinner(3) asks for one more than the two components and
    // gets nil. A failed assert comes back as error text, which is why an empty string means
    // success.
    const std::string error = RunWidgetScript(ui->root, R"(
        local v = CreateVectorEdit(0, 0, 300, 20, parent, VECTOREDIT_TWO + VECTOREDIT_INTEGER)
        assert(v.count == 2)
        v:GetSpinner(2):SetValue(7)
        assert(v:GetSpinner(2):GetValue() == 7)
        assert(v:GetLabel(1):GetText() == "X")
        assert(v:GetSpinner(3) == nil)
    )");
    EXPECT_EQ(error, "");
}
