/*
 * Checks the look of a link label, the events it queues for mouse presses and what becomes of a
 * changed foreground colour. Click sends a move, a press and a release to the interface, and
 * QueuedFrom then drains the queue down to one widget's events in order. Tests that make several
 * links detach each one before the next, since they all take the same place on the root.
 */
#include "gui/LinkLabel.h"

#include "InterfaceFixture.h"

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    class LinkLabelDisplay : public InterfaceFixture
    {
    protected:
        // Presses and releases a mouse button over the middle of the widget, as the window hands it over.
        void Click(const Widget& widget, int button)
        {
            // A link at (10, 10) of 120 by 20 on the root is clicked at (10 + 60, 10 + 10) = (70,
            // 20).
            const iVec2 at = widget.GetPosition(true) + iVec2(widget.size.x / 2, widget.size.y / 2);
            Send(EVENT_MOUSEMOVE, 0, at.x, at.y);
            Send(EVENT_MOUSEDOWN, button, at.x, at.y);
            Send(EVENT_MOUSEUP, button, at.x, at.y);
        }

        // The ids of the queued events whose source is the widget, oldest first; empties the queue.
        std::vector<std::pair<EventId, int>> QueuedFrom(const std::shared_ptr<Widget>& widget)
        {
            std::vector<std::pair<EventId, int>> ids;
            while (PeekEvent())
            {
                const Event event = WaitEvent();
                if (event.source == widget)
                    ids.emplace_back(event.id, event.data);
            }
            return ids;
        }
    };
}

TEST_F(LinkLabelDisplay, LooksLikeALinkInItsSelectionColourWithTheHand)
{
    const auto link = CreateLinkLabel(u"Create account", 10, 10, 120, 20, ui->root, LABEL_CENTER);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->GetColor(WIDGETCOLOR_FOREGROUND), link->GetColor(WIDGETCOLOR_SELECTION));
    EXPECT_EQ(link->cursor, CURSOR_HAND);
    EXPECT_EQ(link->style, LABEL_CENTER);
    EXPECT_FALSE(CreateLinkLabel(u"orphan", 0, 0, 10, 10, nullptr, LABEL_DEFAULT));
}

TEST_F(LinkLabelDisplay, ALeftPressQueuesTheActionBeforeThePressItself)
{
    struct Case
    {
        const char* what;
        WString text;
        int button;
        std::vector<std::pair<EventId, int>> queued;
    };
    // Only the button decides whether there is an action: the right one gives none, and an empty
    // text does not prevent it.
    const std::vector<Case> cases{
        {"left button", u"Lost password?", 1,
         {{EVENT_WIDGETACTION, 0}, {EVENT_MOUSEDOWN, 1}, {EVENT_MOUSEUP, 1}}},
        {"right button", u"Lost password?", 2, {{EVENT_MOUSEDOWN, 2}, {EVENT_MOUSEUP, 2}}},
        {"an empty text", WString(), 1, {{EVENT_WIDGETACTION, 0}, {EVENT_MOUSEDOWN, 1}, {EVENT_MOUSEUP, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto link = CreateLinkLabel(c.text, 10, 10, 120, 20, ui->root, LABEL_DEFAULT);
        // Empties the queue so that nothing from creating this link is counted with the click.
        FlushEvents();
        Click(*link, c.button);
        auto queued = QueuedFrom(link);
        // Entering, moving and the focus are of no interest here.
        std::erase_if(queued, [](const auto& e) { return e.first != EVENT_WIDGETACTION && e.first != EVENT_MOUSEDOWN && e.first != EVENT_MOUSEUP; });
        EXPECT_EQ(queued, c.queued);
        link->SetParent(nullptr);
    }
}

TEST_F(LinkLabelDisplay, ARightAlignedLinkTakesItsColourBackAfterTheNextEvent)
{
    const Vec4 changed(1, 0, 0, 1);
    for (const int style : {LABEL_RIGHT, LABEL_DEFAULT, LABEL_CENTER})
    {
        SCOPED_TRACE(style);
        const auto link = CreateLinkLabel(u"More", 10, 10, 120, 20, ui->root, style);
        link->SetColor(changed, WIDGETCOLOR_FOREGROUND);
        // The right button queues no action, so the colour comes back through the handling of
        // events as such and not through an activation.
        Click(*link, 2);
        // With LABEL_RIGHT the red set above is overwritten by the selection colour; the other two
        // styles keep it.
        const Vec4 expected = style == LABEL_RIGHT ? link->GetColor(WIDGETCOLOR_SELECTION) : changed;
        EXPECT_EQ(link->GetColor(WIDGETCOLOR_FOREGROUND), expected);
        link->SetParent(nullptr);
    }
}
