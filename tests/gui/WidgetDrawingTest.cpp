// Drawing blocks, colours and redraw: small forms painted into a real window's back buffer (the offscreen painter)
// at scales 1 and 2 and probed pixel by pixel; colour transitions on real timers; colour-scheme files.

#include "InterfaceFixture.h"

#include "core/CoreState.h"
#include "tests/support/TempFolder.h"

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    // A pixel without its alpha. The defaulted comparison and the stream operator below let the
    // test macros compare pixels and print them readably when a check fails.
    struct Rgb
    {
        int r, g, b;
        bool operator==(const Rgb&) const = default;
    };

    std::ostream& operator<<(std::ostream& out, const Rgb& c)
    {
        return out << "(" << c.r << "," << c.g << "," << c.b << ")";
    }

    const Rgb Background{51, 51, 51}, Black{0, 0, 0}, White{255, 255, 255}, Highlight{92, 92, 92}, Red{255, 0, 0};

    class WidgetDrawing : public InterfaceFixture
    {
    protected:
        // Paints the whole window into its back buffer, as a paint message would.
        void PaintAll()
        {
            const iVec2 client = window->ClientSize();
            window->Paint(0, 0, client.x, client.y);
        }

        Rgb At(int x, int y) const
        {
            // The pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top
            // byte is ignored. 0xFF5C5C5C, for example, gives (92,92,92).
            const uint32_t p = window->GetBackBuffer().Pixel(x, y);
            return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
        }

        // Pixels of a rectangle that differ from the colour.
        int CountOther(const iVec4& rect, const Rgb& colour) const
        {
            // The rectangle is x, y, width, height, so the column x + width and the row y + height
            // no longer belong to it.
            int count = 0;
            for (int y = rect.y; y < rect.y + rect.w; ++y)
            {
                for (int x = rect.x; x < rect.x + rect.z; ++x)
                    count += At(x, y) == colour ? 0 : 1;
            }
            return count;
        }

        // Written next to the test program when VORNEK_SAVE_DRAWINGS is set, to look at while changing drawing code.
        void Save(const std::string& name) const
        {
            if (std::getenv("VORNEK_SAVE_DRAWINGS"))
                window->GetBackBuffer().SavePng(name + ".png");
        }

        // Pumps the main thread's messages (timer ticks among them) until the condition holds or a second passed.
        bool PumpUntil(const std::function<bool()>& done)
        {
            // The limit is ten seconds on the steady clock, which a change of the system time does
            // not move. A condition that comes true early ends the wait at once.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < end)
            {
                // Called for its side effect: it lets waiting messages, and with them timer ticks,
                // run. The result does not matter here.
                PeekEvent();
                if (done())
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // Asks once more, since the condition may have come true during the last sleep.
            return done();
        }

        // A bordered panel holding a red panel that reaches past its client area, and a group frame with a caption.
        void BuildForm()
        {
            bordered = CreatePanel(20, 20, 100, 60, ui->root, PANEL_BORDER);
            // The border takes 1 pixel, so the child's left edge lies at 20 + 1 - 5 = 16, outside
            // the panel, and its right edge at 16 + 40 = 56.
            inner = CreatePanel(-5, 10, 40, 20, bordered);
            inner->SetColor(1, 0, 0, 1, WIDGETCOLOR_BACKGROUND);
            group = CreatePanel(150, 20, 150, 100, ui->root, PANEL_GROUP);
            group->SetText("Options");
        }

        std::shared_ptr<Panel> bordered, inner, group;
    };
}

TEST_F(WidgetDrawing, ASmallFormAtScaleOne)
{
    BuildForm();
    PaintAll();
    Save("form-scale1");
    EXPECT_EQ(At(5, 5), Background);
    EXPECT_EQ(At(20, 20), Black) << "the border's corner";
    // The last pixel inside the panel: 20 + 100 - 1 across and 20 + 60 - 1 down.
    EXPECT_EQ(At(119, 79), Black);
    EXPECT_EQ(At(60, 50), Background);
    // The red child is cut at the border's padding: it starts at x = 21 although it was placed at 16.
    EXPECT_EQ(At(20, 40), Black);
    EXPECT_EQ(At(21, 40), Red);
    // Cutting the left side must not shift the right one: the child still ends in front of 56, so
    // 55 is its last red column.
    EXPECT_EQ(At(55, 40), Red);
    EXPECT_EQ(At(56, 40), Background);
    // The group frame: an outline inset by 8 in the highlight colour, hidden behind the caption's patch.
    EXPECT_EQ(At(158, 60), Highlight);
    // The far sides of the outline: 150 + 150 - 1 - 8 = 291 across, and 20 + 100 - 1 - 8 = 111
    // down for the check below.
    EXPECT_EQ(At(291, 60), Highlight);
    EXPECT_EQ(At(200, 111), Highlight);
    EXPECT_EQ(At(164, 28), Background) << "the patch hides the frame line left of the caption";
    // Counts inked pixels instead of naming them, because the exact shape of the letters depends
    // on the font.
    EXPECT_GT(CountOther(iVec4(166, 20, 50, 16), Background), 20) << "the caption is drawn";
}

TEST_F(WidgetDrawing, TheSameFormAtScaleTwo)
{
    BuildForm();
    // The scale changes after the form is built, so the existing widgets have to be brought to the
    // new size.
    ui->SetScale(2.0f);
    EXPECT_EQ(bordered->GetPosition(true), iVec2(40, 40));
    EXPECT_EQ(bordered->GetSize(), iVec2(200, 120));
    EXPECT_EQ(group->GetPadding(), iVec4(40, 40, 40, 40));
    PaintAll();
    Save("form-scale2");
    EXPECT_EQ(At(40, 40), Black);
    EXPECT_EQ(At(239, 159), Black);
    // The border stays 1 pixel wide at scale 2, so red starts at 41. The child was placed at 41 -
    // 10 = 31 and is 80 wide, which makes 110 its last column.
    EXPECT_EQ(At(41, 80), Red) << "the child is again cut at the padding";
    EXPECT_EQ(At(40, 80), Black);
    EXPECT_EQ(At(110, 80), Red);
    EXPECT_EQ(At(111, 80), Background);
}

TEST_F(WidgetDrawing, BlocksAreSkippedWhenTransparentHiddenOrCollapsed)
{
    auto probe = CreateProbe(10, 10, 60, 40, ui->root);
    probe->AddBlock(iVec2(0, 0), iVec2(60, 40), Vec4(1, 1, 1, 0));
    probe->AddBlock("Invisible", iVec2(0, 0), iVec2(60, 40), Vec4(1, 1, 1, 0), TEXT_CENTER | TEXT_MIDDLE);
    // The two transparent blocks are not drawn but still take the indexes 0 and 1, so the red one
    // gets 2.
    const int index = probe->AddBlock(iVec2(5, 5), iVec2(10, 10), Vec4(1, 0, 0, 1));
    EXPECT_EQ(index, 2);
    // A single point makes no shape: the block is refused with -1 and takes up no index.
    EXPECT_EQ(probe->AddBlock(std::vector<iVec2>{iVec2(1, 1)}, Vec4(1)), -1);
    PaintAll();
    // The red square covers 10 x 10 = 100 pixels, so any ink from the transparent text would raise
    // the count.
    EXPECT_EQ(CountOther(iVec4(10, 10, 60, 40), Background), 100) << "only the red square";
    probe->blocks[2].hidden = true;
    PaintAll();
    EXPECT_EQ(CountOther(iVec4(10, 10, 60, 40), Background), 0);

    auto panel = CreatePanel(100, 10, 60, 60, ui->root);
    auto child = CreateProbe(0, 0, 20, 20, panel);
    child->SetColor(1, 0, 0, 1);
    child->AddBlock(iVec2(0, 0), iVec2(20, 20), Vec4(1, 0, 0, 1));
    panel->Collapse();
    // The probe counts its draws, which shows that its blocks were not even rebuilt; looking at
    // pixels alone would not tell.
    const int before = child->draws;
    PaintAll();
    EXPECT_EQ(child->draws, before) << "a collapsed widget's children are not refreshed";
    panel->Expand();
    child->Hide();
    PaintAll();
    EXPECT_EQ(At(105, 15), Background) << "a hidden child is not drawn";
    child->Show();
    PaintAll();
    EXPECT_EQ(At(105, 15), Red);
}

TEST_F(WidgetDrawing, PaintsDuringTheRedrawLockAreDroppedAndEndUpdateRedraws)
{
    auto probe = CreateProbe(10, 10, 60, 40, ui->root);
    const int before = probe->draws;
    ui->BeginUpdate();
    PaintAll();
    EXPECT_EQ(probe->draws, before);
    ui->EndUpdate();
    PaintAll();
    // One draw only: the paint dropped during the lock is not made up for separately.
    EXPECT_EQ(probe->draws, before + 1);
    // A parent's lock keeps the children's blocks as they are.
    ui->root->BeginUpdate();
    PaintAll();
    EXPECT_EQ(probe->draws, before + 1);
    ui->root->EndUpdate();
}

TEST_F(WidgetDrawing, LabelsAlignFrameAndShortenTheirText)
{
    auto framed = CreateLabel("", 10, 10, 50, 20, ui->root, LABEL_BORDER);
    PaintAll();
    EXPECT_EQ(At(10, 10), White) << "an empty label still draws its frame";
    EXPECT_EQ(At(59, 29), White);
    EXPECT_EQ(At(30, 20), Background);

    auto centred = CreateLabel("Hi", 100, 10, 100, 40, ui->root, LABEL_CENTER | LABEL_MIDDLE);
    PaintAll();
    EXPECT_EQ(CountOther(iVec4(100, 10, 30, 40), Background), 0) << "no ink near the left edge";
    EXPECT_GT(CountOther(iVec4(140, 20, 20, 20), Background), 10) << "ink in the middle";

    auto shortened = CreateLabel("Download started", 10, 60, 60, 20, ui->root, LABEL_ELLIPSIS);
    // Draws directly to build the blocks without painting the window, since the test reads the
    // shortened text from the first block.
    shortened->Draw(0, 0, 0, 0);
    const WString shown = shortened->GetBlocks()[0].text;
    // At least one letter has to stand in front of the three dots. The check also keeps the cuts
    // below within the text.
    ASSERT_GE(shown.GetSize(), 4);
    EXPECT_EQ(shown.Right(3), u"...");
    EXPECT_EQ(shown.Left(shown.GetSize() - 3), WString("Download started").Left(shown.GetSize() - 3));
    // The dots count towards the width, so the whole shortened text has to fit into 60.
    EXPECT_LE(ui->GetTextWidth(nullptr, 1.0f, shown, 0), 60);

    // With a width of 8 there is no room for a shortened text, so its block is hidden instead of
    // being drawn cut off.
    auto narrow = CreateLabel("Download", 10, 90, 8, 20, ui->root, LABEL_ELLIPSIS);
    narrow->Draw(0, 0, 0, 0);
    EXPECT_TRUE(narrow->GetBlocks()[0].hidden);
}

TEST_F(WidgetDrawing, ColourTransitionsReachTheirTargetAndLetGoOfEverything)
{
    auto panel = CreatePanel(10, 10, 40, 40, ui->root);
    const Vec4 start = panel->GetColor(WIDGETCOLOR_BACKGROUND), target(1, 0, 0, 1);
    // The widget keeps two values during a transition: the target, which GetColor answers, and the
    // drawn colour in the color array, which the timer moves. Code that needs what is on screen
    // has to read the array.
    panel->SetColor(target, WIDGETCOLOR_BACKGROUND, 1);
    EXPECT_EQ(panel->GetColor(WIDGETCOLOR_BACKGROUND), target) << "GetColor answers the target at once";
    EXPECT_EQ(panel->color[WIDGETCOLOR_BACKGROUND], start) << "the drawn colour waits for the first tick";
    ASSERT_TRUE(PumpUntil([&] { return panel->CountTransitions() == 0; }));
    EXPECT_EQ(panel->color[WIDGETCOLOR_BACKGROUND], target);

    // A running transition keeps neither its widget alive nor its listener.
    const std::size_t listeners = Core::GetCoreState().listeners.Count();
    std::weak_ptr<Widget> gone;
    {
        auto fading = CreatePanel(60, 10, 40, 40, ui->root);
        // Ten seconds is long enough for the transition to be still running when the panel loses
        // its last owner. If the timer's listener held the panel, the weak pointer would not
        // expire.
        fading->SetColor(Vec4(0, 1, 0, 1), WIDGETCOLOR_BACKGROUND, 10000);
        gone = fading;
        std::erase(ui->root->kids, std::shared_ptr<Widget>(fading));
    }
    EXPECT_TRUE(gone.expired());
    // Each round starts a transition and ends it at once with a change of duration 0. One listener
    // left over per round would add 5000, far beyond the margin of 200.
    for (int i = 0; i < 5000; ++i)
    {
        panel->SetColor(Vec4(float(i % 2), 0, 0, 1), WIDGETCOLOR_HIGHLIGHT, 50);
        panel->SetColor(Vec4(0, 0, 1, 1), WIDGETCOLOR_HIGHLIGHT, 0);
    }
    EXPECT_LT(Core::GetCoreState().listeners.Count(), listeners + 200) << "listeners of ended transitions are dropped";
    EXPECT_EQ(panel->CountTransitions(), 0);
}

TEST_F(WidgetDrawing, OwnColoursSurviveSchemeChangesUntilRestored)
{
    auto panel = CreatePanel(10, 10, 40, 40, ui->root);
    auto child = CreatePanel(0, 0, 10, 10, panel);
    // The colour does not change, yet setting it marks the panel as having its own colours, which
    // is what keeps it from following the scheme.
    panel->SetColor(panel->GetColor(WIDGETCOLOR_BORDER), WIDGETCOLOR_BORDER);
    EXPECT_TRUE(panel->owncolors);
    ui->SetColor(Vec4(0, 1, 0, 1), WIDGETCOLOR_BORDER);
    EXPECT_EQ(panel->GetColor(WIDGETCOLOR_BORDER), Vec4(0, 0, 0, 1));
    // The child set no colour itself. It keeps the old one because the change is not passed down
    // through the panel.
    EXPECT_EQ(child->GetColor(WIDGETCOLOR_BORDER), Vec4(0, 0, 0, 1)) << "ResetColor stops at a widget with its own";
    panel->RestoreColors();
    EXPECT_EQ(panel->GetColor(WIDGETCOLOR_BORDER), Vec4(0, 1, 0, 1));
}

TEST_F(WidgetDrawing, ColourSchemeFilesTakeSixOrEightHexDigits)
{
    Testing::TempFolder folder;
    struct Case
    {
        const char* value;
        Vec4 expected;
    };
    const Vec4 unchanged = Interface::DefaultScheme()[WIDGETCOLOR_POPUP];
    // Two digits make one channel: 0x33 is 51, and 51 / 255 is 0.2. Without a fourth pair alpha is
    // 1, and 80 gives 128 / 255. A number or a list is not read as a colour, whatever its value.
    const Case cases[] = {
        {"\"#336699\"", Vec4(0.2f, 0.4f, 0.6f, 1.0f)},
        {"\"336699\"", Vec4(0.2f, 0.4f, 0.6f, 1.0f)},
        {"\"#33669980\"", Vec4(0.2f, 0.4f, 0.6f, 128.0f / 255.0f)},
        {"\"#336699zz\"", unchanged},
        {"\"#3366\"", unchanged},
        {"\"##336699\"", unchanged},
        {"3355443", unchanged},
        {"[1, 2, 3]", unchanged},
    };
    for (const auto& c : cases)
    {
        // Starts from the default scheme each time; otherwise a colour left by an earlier good
        // case could pass for the result of this one.
        ui->scheme = Interface::DefaultScheme();
        const auto path = folder.Write("scheme.json", std::string("{\"colorScheme\": {\"popup\": ") + c.value + "}}");
        // One unusable colour does not make the load fail, it only leaves that entry as it was.
        // The loop below has files whose overall structure is wrong, and those do fail.
        EXPECT_TRUE(ui->LoadColorScheme(WString(path)));
        EXPECT_EQ(ui->scheme[WIDGETCOLOR_POPUP], c.expected) << c.value;
        // Loading must also hand the colours on to the widgets, not just fill the scheme.
        EXPECT_EQ(ui->root->GetColor(WIDGETCOLOR_POPUP), c.expected) << c.value;
    }
    for (const char* file : {"[1]", "{\"colorScheme\": \"#123456\"}", "not json"})
        EXPECT_FALSE(ui->LoadColorScheme(WString(folder.Write("bad.json", file)))) << file;
    EXPECT_FALSE(ui->LoadColorScheme(WString(folder.Path("missing.json"))));
}
