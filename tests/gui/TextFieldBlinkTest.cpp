/*
 * Checks which part of a text field is repainted when its caret blinks, and when the blink timer
 * stops and starts again. Each test begins with a focused field that holds "ab" and has been
 * painted once, and with an empty log. Timer ticks are sent by hand, and the repaints they cause
 * are read back from the log of the window system.
 */
#include "FakeWindowSystem.h"

#include "core/CoreState.h"
#include "core/Timer.h"
#include "gui/Panel.h"
#include "gui/TextField.h"

#include <gtest/gtest.h>

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    // A focused field in a form, on a window of the recording window system, which logs every rectangle the
    // interface asks to repaint.
    class TextFieldBlink : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The swap gives the test a core state of its own; TearDown puts the earlier one back
            // as its last step.
            previous = Core::ReplaceCoreState(nullptr);
            window = CreateWindow("blink", 0, 0, 320, 200, std::shared_ptr<Vornek::Display>(),
                                  WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
            ASSERT_TRUE(window);
            ui = CreateInterface(window);
            form = CreatePanel(20, 30, 280, 100, ui->root);
            field = CreateTextField(10, 10, 200, 24, form);
            ui->SetFocus(field);
            field->KeyChar('a');
            field->KeyChar('b');
            // The blocks as the first paint leaves them.
            field->Draw(0, 0, field->size.x, field->size.y);
            system.log.clear();
        }

        void TearDown() override
        {
            // The widgets go before the window, and the queue is flushed while the test's own core
            // state is still in place, because queued events can hold widgets.
            field.reset();
            form.reset();
            ui.reset();
            if (window)
                window->interfaces.clear();
            window.reset();
            FlushEvents();
            Core::ReplaceCoreState(previous);
        }

        std::vector<std::string> Repaints() const
        {
            std::vector<std::string> repaints;
            for (const std::string& entry : system.log)
                if (entry.rfind("invalidate", 0) == 0)
                    repaints.push_back(entry);
            return repaints;
        }

        // The tick names the field's own timer as its source, so it reaches the field without any
        // waiting.
        void Tick() { EmitEvent(EVENT_TIMERTICK, field->blinkTimer); }

        FakeWindowSystem system;
        std::shared_ptr<Core::CoreState> previous;
        std::shared_ptr<Vornek::Window> window;
        std::shared_ptr<Interface> ui;
        std::shared_ptr<Panel> form;
        std::shared_ptr<TextField> field;
    };
}

TEST_F(TextFieldBlink, ABlinkRepaintsTheCaretsRectangleAlone)
{
    ASSERT_TRUE(field->blinkTimer);
    const WidgetBlock& caret = field->blocks[2];
    ASSERT_EQ(caret.size.x, 1);
    // Block positions are relative to the field, while the log holds window coordinates.
    const iVec2 at = field->GetPosition(true) + caret.position;
    const std::string expected = "invalidate " + std::to_string(at.x) + "," + std::to_string(at.y) + " 1x" +
                                 std::to_string(caret.size.y);
    // Two ticks cover both directions, hiding the caret and showing it, and each may log just one
    // rectangle.
    for (int tick = 0; tick < 2; ++tick)
    {
        SCOPED_TRACE(tick);
        const bool shown = field->caretVisible;
        system.log.clear();
        Tick();
        EXPECT_NE(field->caretVisible, shown);
        EXPECT_EQ(Repaints(), std::vector<std::string>{expected});
    }
}

TEST_F(TextFieldBlink, ACaretNobodyCanSeeStopsItsTimerUntilTheFieldIsUsedAgain)
{
    form->SetHidden(true);
    system.log.clear();
    // A weak pointer tells whether the field really let go of the timer or something else still
    // holds it.
    std::weak_ptr<Timer> timer = field->blinkTimer;
    Tick();
    EXPECT_FALSE(field->blinkTimer);
    EXPECT_TRUE(timer.expired());
    EXPECT_TRUE(field->caretVisible) << "a caret shown again later starts visible";
    EXPECT_TRUE(Repaints().empty());

    form->SetHidden(false);
    field->KeyChar('c');
    EXPECT_TRUE(field->blinkTimer) << "typing blinks again";
    form->SetHidden(true);
    Tick();
    EXPECT_FALSE(field->blinkTimer);
    form->SetHidden(false);
    // Focus is taken away first, so that giving it back is a real change.
    ui->SetFocus(nullptr);
    field->SetText(WString());
    ui->SetFocus(field);
    EXPECT_TRUE(field->blinkTimer) << "taking the focus blinks again";
}
