// Colour editors on a real interface: their parts, when the swatch gives way, typed channels, setting the colour,
// pressing the swatch and the colour requester's answers, and the script binding.

#include "InterfaceFixture.h"

#include "gui/ColorEdit.h"
#include "gui/KeyCode.h"
#include "gui/Label.h"
#include "gui/Spinner.h"
#include "gui/TextField.h"
#include "gui/VectorEdit.h"
#include "image/PackedColor.h"
#include "platform/Requesters.h"
#include "LuaScript.h"

#include <cmath>

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    // Answers colour requesters with a fixed reply and writes down the colours they were started on; the handler in
    // place before is back when the test ends.
    class ColorEditWidget : public InterfaceFixture
    {
    protected:
        // Runs the base fixture first and then swaps in the handler. The lambda reads `reply` at
        // the moment a requester is asked for, so a test may change the answer between two presses
        // without installing anything again.
        void SetUp() override
        {
            // A fatal failure in the base set-up returns from here, before the handler is
            // replaced.
            ASSERT_NO_FATAL_FAILURE(InterfaceFixture::SetUp());
            previousHandler = Platform::SetRequesterHandler([this](const Platform::RequesterRequest& request) {
                started.push_back(request.color);
                return reply;
            });
        }

        // The installed lambda holds a pointer to this fixture, so the earlier handler has to be
        // back before the object goes away.
        void TearDown() override
        {
            Platform::SetRequesterHandler(previousHandler);
            InterfaceFixture::TearDown();
        }

        // Presses at (3, 3) in the swatch's own coordinates, while x and y move just the release.
        // The widget's mouse methods are called directly, so the interface takes no part in
        // finding the target.
        void ClickSwatch(ColorEdit& editor, int x = 3, int y = 3)
        {
            editor.swatch->MouseDown(MOUSE_LEFT, 3, 3);
            editor.swatch->MouseUp(MOUSE_LEFT, x, y);
        }

        Platform::RequesterHandler previousHandler;
        Platform::RequesterAnswer reply;
        std::vector<uint32_t> started;
    };

    // Reads the spinners on their 0 to 255 scale, unlike GetColor, which works from 0 to 1. The
    // vector editor's count bounds the loop: three values without the alpha style, four with it.
    std::vector<double> Channels(const ColorEdit& editor)
    {
        std::vector<double> values;
        for (int i = 0; i < editor.vectorEdit->count; ++i)
            values.push_back(editor.vectorEdit->spinners[size_t(i)]->GetValue());
        return values;
    }
}

TEST_F(ColorEditWidget, CreationShowsWhiteWithOneSpinnerPerChannel)
{
    for (const int style : {COLOREDIT_DEFAULT, COLOREDIT_ALPHA})
    {
        const auto editor = CreateColorEdit(0, 0, 200, 20, ui->root, style);
        EXPECT_EQ(editor->GetColor(0), Vec4(1, 1, 1, 1));
        // The swatch is a 16 pixel square set 2 pixels into the 20 pixel high editor. The vector
        // part starts at x 16 and takes the rest of the width, 200 - 16 = 184.
        EXPECT_EQ(Rect(*editor->swatch), iVec4(2, 2, 16, 16));
        EXPECT_EQ(editor->swatch->style, PANEL_BORDER);
        EXPECT_EQ(editor->swatch->GetColor(WIDGETCOLOR_BACKGROUND), Vec4(1, 1, 1, 1));
        EXPECT_TRUE(editor->pressOverlay->GetHidden());
        EXPECT_EQ(editor->pressOverlay->GetColor(WIDGETCOLOR_BACKGROUND), Vec4(1, 1, 1, 0.5f));
        EXPECT_EQ(Rect(*editor->vectorEdit), iVec4(16, 0, 184, 20));
        // Relies on COLOREDIT_DEFAULT being zero, so that any other style here means a fourth
        // channel.
        const int count = style ? 4 : 3;
        ASSERT_EQ(editor->vectorEdit->count, count);
        EXPECT_EQ(Channels(*editor), std::vector<double>(size_t(count), 255.0));
        const char* const captions[] = {"R", "G", "B", "W"};
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(editor->vectorEdit->labels[size_t(i)]->GetText(), captions[i]);
            EXPECT_EQ(editor->vectorEdit->spinners[size_t(i)]->style, SPINNER_INTEGER);
            EXPECT_EQ(editor->vectorEdit->spinners[size_t(i)]->GetRange().y, 255.0);
        }
        editor->SetParent(nullptr);
    }
}

TEST_F(ColorEditWidget, NarrowEditorsHideTheSwatch)
{
    // The limit is 140 pixels times the interface scale: 139 hides the swatch at scale 1, and 279
    // still does at scale 2. When hidden, the vector part takes the full width from x 0; otherwise
    // it starts at 16 at both scales, so 280 leaves 264.
    const struct
    {
        int width;
        float scale;
        bool swatch;
        iVec4 vector;
    } cases[] = {
        {139, 1.0f, false, {0, 0, 139, 20}},
        {140, 1.0f, true, {16, 0, 124, 20}},
        {279, 2.0f, false, {0, 0, 279, 20}},
        {280, 2.0f, true, {16, 0, 264, 20}},
    };
    for (const auto& c : cases)
    {
        ui->SetScale(c.scale);
        // Created 300 wide, above both limits, and then resized, so the layout being checked comes
        // from SetShape and not from creation.
        const auto editor = CreateColorEdit(0, 0, 300, 20, ui->root);
        editor->SetShape(0, 0, c.width, 20);
        EXPECT_EQ(!editor->swatch->GetHidden(), c.swatch) << c.width;
        EXPECT_EQ(Rect(*editor->vectorEdit), c.vector) << c.width;
        editor->SetParent(nullptr);
    }
    ui->SetScale(1.0f);
}

TEST_F(ColorEditWidget, ATypedChannelIsAnnouncedAsOnePackedColour)
{
    const auto editor = CreateColorEdit(0, 0, 200, 20, ui->root);
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, editor);
    // Drops what creation put in the queue, so that the count at the end of the test sees just the
    // events caused by typing.
    FlushEvents();
    const auto& field = editor->vectorEdit->spinners[1]->textField;
    ui->SetFocus(field);
    // Character 8 is a backspace. This one has to empty the focused field, since the digits typed
    // next would otherwise join what is left of 255.
    field->KeyChar(8);
    for (const char c : std::string("128"))
        field->KeyChar(c);
    field->HandleEnter();
    // Three typed digits and the Enter together give a single action from the editor; the white
    // channels that were not touched stay at 255 in the packed value.
    ASSERT_EQ(actions->events.size(), 1u);
    EXPECT_EQ(uint32_t(actions->events[0].data), Rgba(255, 128, 255, 255));
    EXPECT_EQ(editor->GetColor(0), Vec4(1, 128.0f / 255.0f, 1, 1));
    EXPECT_EQ(editor->swatch->GetColor(WIDGETCOLOR_BACKGROUND), Vec4(1, 128.0f / 255.0f, 1, 1));
    // The vector editor is an inner part, so its own action must not be left in the queue for the
    // program to see. PeekEvent guards WaitEvent, which is called just when something is waiting.
    int fromVector = 0;
    while (PeekEvent())
    {
        const Event event = WaitEvent();
        fromVector += event.id == EVENT_WIDGETACTION && event.source == editor->vectorEdit;
    }
    EXPECT_EQ(fromVector, 0);
}

TEST_F(ColorEditWidget, SettingTheColourFillsTheSpinnersQuietly)
{
    const auto editor = CreateColorEdit(0, 0, 200, 20, ui->root, COLOREDIT_ALPHA);
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, editor);
    editor->SetColor(Vec4(0.2f, 0.4f, 0.6f, 0.8f));
    EXPECT_EQ(editor->GetColor(0), Vec4(0.2f, 0.4f, 0.6f, 0.8f));
    const std::vector<double> channels = Channels(*editor);
    // The channels times 255: 0.2 gives 51, 0.4 gives 102, 0.6 gives 153 and 0.8 gives 204. The
    // comparison has a tolerance because the inputs are floats that do not hold these fractions
    // exactly.
    const double expected[] = {51, 102, 153, 204};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(channels[size_t(i)], expected[i], 1e-4) << i;
    EXPECT_EQ(editor->swatch->GetColor(WIDGETCOLOR_BACKGROUND), Vec4(0.2f, 0.4f, 0.6f, 0.8f));

    // NaN in all channels stands for no colour: the editor hands the NaN back and the swatch turns
    // fully transparent. The test asks isnan because NaN compares unequal even to itself.
    editor->SetColor(NAN, NAN, NAN, NAN, 0, 0);
    EXPECT_TRUE(std::isnan(editor->GetColor(0).x));
    EXPECT_EQ(editor->swatch->GetColor(WIDGETCOLOR_BACKGROUND), Vec4(0, 0, 0, 0));
    for (const auto& spinner : editor->vectorEdit->spinners)
        EXPECT_EQ(spinner->GetText(), "");

    const Vec4 red(1, 0, 0, 1);
    editor->SetColor(red, WIDGETCOLOR_BORDER);
    EXPECT_EQ(editor->GetColor(WIDGETCOLOR_BORDER), red);
    EXPECT_TRUE(std::isnan(editor->GetColor(0).x)) << "other indexes leave the edited colour alone";
    // Covers the three SetColor calls above: setting a colour from code raises no action, unlike
    // typing or choosing one.
    EXPECT_TRUE(actions->events.empty());
}

TEST_F(ColorEditWidget, PressingTheSwatchLightsItsBorderByTheAlpha)
{
    const auto editor = CreateColorEdit(0, 0, 200, 20, ui->root, COLOREDIT_ALPHA);
    // With alpha 0 the border of the pressed swatch must come out as zero in all four channels,
    // which sets it apart from the normal border saved next.
    editor->SetColor(Vec4(1, 0, 0, 0));
    const Vec4 border = editor->swatch->GetColor(WIDGETCOLOR_BORDER);
    editor->swatch->MouseDown(MOUSE_LEFT, 3, 3);
    EXPECT_EQ(editor->swatch->GetColor(WIDGETCOLOR_BORDER), Vec4(0, 0, 0, 0));
    EXPECT_FALSE(editor->pressOverlay->GetHidden());
    // x 40 lies beyond the 16 pixel swatch. The release still has to undo the pressed look, giving
    // back the border and hiding the overlay, but it must not start a requester.
    editor->swatch->MouseUp(MOUSE_LEFT, 40, 3);
    EXPECT_EQ(editor->swatch->GetColor(WIDGETCOLOR_BORDER), editor->vectorEdit->GetColor(WIDGETCOLOR_BORDER));
    EXPECT_EQ(editor->swatch->GetColor(WIDGETCOLOR_BORDER), border);
    EXPECT_TRUE(editor->pressOverlay->GetHidden());
    EXPECT_TRUE(started.empty()) << "a release outside the swatch opens nothing";
}

TEST_F(ColorEditWidget, TheRequesterAnswerBecomesTheColourUnlessItIsTheSame)
{
    // Requester colours hold red in the lowest byte and leave the top byte zero: 0x00332211 is red
    // 0x11, green 0x22, blue 0x33. The unchanged case answers with the starting colour. The `data`
    // column is read just for cases that emit.
    const struct
    {
        const char* what;
        bool chosen;
        uint32_t answer;
        int style;
        bool emits;
        uint32_t data;
    } cases[] = {
        {"cancelled", false, 0, COLOREDIT_DEFAULT, false, 0},
        {"unchanged", true, 0x00996633, COLOREDIT_DEFAULT, false, 0},
        {"new colour", true, 0x00332211, COLOREDIT_DEFAULT, true, Rgba(0x11, 0x22, 0x33, 255)},
        {"new colour, alpha kept", true, 0x00332211, COLOREDIT_ALPHA, true, Rgba(0x11, 0x22, 0x33, 0x80)},
    };
    for (const auto& c : cases)
    {
        const auto editor = CreateColorEdit(0, 0, 200, 20, ui->root, c.style);
        // The starting alpha is 0x80 for both styles. An accepted answer keeps it with the alpha
        // style and gives 255 without it.
        editor->SetColor(Vec4(0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 0x80 / 255.0f));
        const Vec4 before = editor->GetColor(0);
        const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, editor);
        reply = Platform::RequesterAnswer();
        reply.chosen = c.chosen;
        reply.color = c.answer;
        started.clear();
        ClickSwatch(*editor);
        ASSERT_EQ(started.size(), 1u) << c.what;
        // The requester is started on the three colour channels alone; the alpha of 0x80 does not
        // show in the top byte.
        EXPECT_EQ(started[0], 0x00996633u) << c.what;
        ASSERT_EQ(actions->events.size(), c.emits ? 1u : 0u) << c.what;
        // A cancelled or identical answer must leave the colour exactly as it was, alpha included,
        // so there is no event whose data could be read below.
        if (!c.emits)
        {
            EXPECT_EQ(editor->GetColor(0), before) << c.what;
            editor->SetParent(nullptr);
            continue;
        }
        EXPECT_EQ(uint32_t(actions->events[0].data), c.data) << c.what;
        EXPECT_EQ(Channels(*editor)[0], 0x11) << c.what;
        EXPECT_EQ(Channels(*editor)[2], 0x33) << c.what;
        EXPECT_EQ(editor->GetColor(0), Vec4(0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, Alpha(c.data) / 255.0f));
        // After an accepted answer the swatch is opaque for both styles, even where the colour
        // itself keeps an alpha of 0x80.
        EXPECT_EQ(editor->swatch->GetColor(WIDGETCOLOR_BACKGROUND), Vec4(0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 1));
        editor->SetParent(nullptr);
    }
}

TEST_F(ColorEditWidget, ScriptsMakeColourEditors)
{
    // Scripts count spinners from 1, so GetSpinner(1) is red and GetSpinner(2) is green, where the
    // C++ vector starts at 0. A failed assert raises a Lua error, whose text would come back as
    // the result and fail the test.
    const std::string error = RunWidgetScript(ui->root, R"(
        local c = CreateColorEdit(0, 0, 200, 20, parent, COLOREDIT_ALPHA)
        assert(c.vectorEdit.count == 4)
        c:SetColor(0, 1, 0, 1)
        assert(c.vectorEdit:GetSpinner(1):GetValue() == 0)
        assert(c.vectorEdit:GetSpinner(2):GetValue() == 255)
    )");
    EXPECT_EQ(error, "");
}
