/*
 * Builds a link out of a plain label: the factory gives it a listener, a colour and a cursor, and
 * the listener turns a left press into a widget action. Both go through ShowLinkColor, so they set
 * the same colour.
 */
#include "gui/LinkLabel.h"

#include "core/Events.h"

namespace Vornek
{
    namespace
    {
        const int leftButton = 1;

        void ShowLinkColor(Widget& label)
        {
            // Copies the selection colour over the foreground, which Label::Draw uses for text and
            // frame alike.
            label.SetColor(label.GetColor(WIDGETCOLOR_SELECTION), WIDGETCOLOR_FOREGROUND, 0);
        }
    }

    std::shared_ptr<Label> CreateLinkLabel(const WString& text, int x, int y, int width, int height,
                                           std::shared_ptr<Widget> parent, int style)
    {
        auto label = CreateLabel(text, x, y, width, height, std::move(parent), style);
        if (!label)
            return nullptr;
        ListenEvent(EVENT_NONE, label, LinkLabelCallback, nullptr);
        ShowLinkColor(*label);
        label->SetCursor(CURSOR_HAND);
        return label;
    }

    bool LinkLabelCallback(const Event& event, std::shared_ptr<Object>)
    {
        const auto label = std::dynamic_pointer_cast<Label>(event.source);
        // An event whose source is not a Label passes through untouched.
        if (!label)
            return true;
        label->BeginUpdate();
        if (event.id == EVENT_MOUSEDOWN && event.data == leftButton)
            EmitEvent(EVENT_WIDGETACTION, label);
        // A right-aligned link takes its link colour back after any event (a program may have recoloured it).
        if ((label->style & LABEL_RIGHT) != 0)
            ShowLinkColor(*label);
        label->EndUpdate();
        return true;
    }
}
