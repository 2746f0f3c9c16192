#pragma once

// A label that looks and acts like a hyperlink: drawn in its selection colour, with the hand cursor, it emits
// EVENT_WIDGETACTION when the left mouse button goes down on it. Not a kind of its own: a plain Label with a
// listener.

#include "core/Event.h"
#include "gui/Label.h"

namespace Vornek
{
    std::shared_ptr<Label> CreateLinkLabel(const WString& text, int x, int y, int width, int height,
                                           std::shared_ptr<Widget> parent, int style = LABEL_DEFAULT);

    // The listener of every link label (every event whose source is the label). Lets every event pass, the
    // mouse-down included, after queueing the action of a left-button press.
    bool LinkLabelCallback(const Event& event, std::shared_ptr<Object> extra);
}
