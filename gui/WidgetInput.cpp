/*
 * Holds the plain widget's answers to input. The mouse and key handlers pass what they receive on
 * as events with this widget as the source, and the mouse ones also look after the cursor. Enter,
 * Escape and the OK and Cancel requests are answered with a bool, and the last three search down
 * the tree until a child accepts. UpdateHover brings the hover state up to date after the layout
 * has moved widgets under a resting pointer.
 */
#include "gui/Widget.h"

#include "core/Events.h"
#include "gui/Interface.h"
#include "gui/KeyCode.h"
#include "gui/Window.h"
#include "math/ScalarMath.h"

namespace Vornek
{
    namespace
    {
    }

    void Widget::EmitWidgetEvent(int id, int data, int x, int y)
    {
        EmitEvent(EventId(id), SharedFromThis(), data, x, y);
    }

    void Widget::MouseMove(int x, int y)
    {
        const auto ui = GetInterface();
        // The coordinates are the widget's own, so this is a bounds test. Outside the widget, or
        // while the left button is held, the cursor stays as it is, but the event below is sent
        // all the same.
        if (ui && ui->GetWindow() && cursor != CURSOR_DEFAULT && x >= 0 && x < size.x && y >= 0 && y < size.y &&
            !ui->ButtonDown(MOUSE_LEFT))
            ui->GetWindow()->SetCursor(cursor);
        EmitWidgetEvent(EVENT_MOUSEMOVE, 0, x, y);
    }

    void Widget::MouseEnter(int x, int y)
    {
        const auto ui = GetInterface();
        if (ui && ui->GetWindow() && cursor != CURSOR_DEFAULT)
            ui->GetWindow()->SetCursor(cursor);
        EmitWidgetEvent(EVENT_MOUSEENTER, 0, x, y);
    }

    void Widget::MouseLeave(int x, int y)
    {
        const auto ui = GetInterface();
        // Only a widget with a special cursor puts the default back; the others never changed it.
        if (ui && ui->GetWindow() && cursor != CURSOR_DEFAULT)
            ui->GetWindow()->SetCursor(CURSOR_DEFAULT);
        EmitWidgetEvent(EVENT_MOUSELEAVE, 0, x, y);
    }

    void Widget::MouseDown(int button, int x, int y)
    {
        EmitWidgetEvent(EVENT_MOUSEDOWN, button, x, y);
    }

    void Widget::MouseUp(int button, int x, int y)
    {
        EmitWidgetEvent(EVENT_MOUSEUP, button, x, y);
    }

    void Widget::DoubleClick(int button, int x, int y)
    {
        EmitWidgetEvent(EVENT_DOUBLECLICK, button, x, y);
    }

    void Widget::TripleClick(int button, int x, int y)
    {
        EmitWidgetEvent(EVENT_TRIPLECLICK, button, x, y);
    }

    void Widget::MouseWheel(int delta, int x, int y)
    {
        EmitWidgetEvent(EVENT_MOUSEWHEEL, delta, x, y);
    }

    void Widget::MouseWheelFine(float delta, int x, int y)
    {
        // Events carry whole numbers, so the fraction travels in hundredths: a delta of 0.25 is
        // sent as 25.
        EmitWidgetEvent(EVENT_MOUSEWHEELDELTA, Round(delta * 100.0f), x, y);
    }

    bool Widget::KeyDown(int key)
    {
        EmitWidgetEvent(EVENT_KEYDOWN, key);
        return false;
    }

    void Widget::KeyUp(int key)
    {
        EmitWidgetEvent(EVENT_KEYUP, key);
    }

    void Widget::KeyChar(int character)
    {
        EmitWidgetEvent(EVENT_KEYCHAR, character);
    }

    // What has no meaning for a plain widget does nothing here, and the node queries below return
    // null or an empty list, so callers have to expect those results.
    void Widget::NonClientClick() {}
    void Widget::GainFocus() {}
    void Widget::LoseFocus() {}
    void Widget::Cut() {}
    void Widget::Copy() {}
    void Widget::Paste() {}
    void Widget::Undo() {}
    void Widget::SelectText(int, int) {}
    void Widget::EnsureVisible(int) {}
    void Widget::SetDropHighlight(std::shared_ptr<Widget>) {}
    void Widget::SetDropCallback(TreeViewDropCallback) {}
    void Widget::SelectNode(std::shared_ptr<Widget>, bool) {}

    std::shared_ptr<Widget> Widget::GetNodeAtPoint(int, int)
    {
        return nullptr;
    }

    std::shared_ptr<Widget> Widget::GetSelectedNode()
    {
        return nullptr;
    }

    std::vector<std::shared_ptr<Widget>> Widget::GetSelectedNodes()
    {
        return {};
    }

    std::shared_ptr<Widget> Widget::AddNode(const WString&, std::shared_ptr<Icon>)
    {
        return nullptr;
    }

    void Widget::Activate()
    {
        if (const auto ui = GetInterface())
            ui->SetFocus(std::static_pointer_cast<Widget>(SharedFromThis()));
    }

    bool Widget::HandleEnter()
    {
        return false;
    }

    bool Widget::HandleEscape()
    {
        // The search goes depth first in list order and stops at the first kid that returns true,
        // so at most one of them handles the key.
        const auto children = kids;
        for (const auto& kid : children)
        {
            if (!kid->hidden && kid->HandleEscape())
                return true;
        }
        return false;
    }

    // The button kind answers for itself; the base asks its visible children in order.
    bool Widget::ActivateOkButton()
    {
        const auto children = kids;
        for (const auto& kid : children)
        {
            if (!kid->GetHidden(true) && kid->ActivateOkButton())
                return true;
        }
        return false;
    }

    bool Widget::ActivateCancelButton()
    {
        // The same search as in ActivateOkButton, on a copy of the list because the button's
        // action may change the kids.
        const auto children = kids;
        for (const auto& kid : children)
        {
            if (!kid->GetHidden(true) && kid->ActivateCancelButton())
                return true;
        }
        return false;
    }

    void Widget::SetCursor(MouseCursor newcursor)
    {
        if (newcursor == cursor)
            return;
        cursor = newcursor;
        const auto ui = GetInterface();
        if (!ui)
            return;
        const iVec2 pointer = ui->mouseposition;
        // The new cursor shows at once only if the pointer is over this very widget. Otherwise it
        // waits for the next MouseEnter or MouseMove.
        if (ui->GetWidgetAtPoint(pointer.x, pointer.y) == SharedFromThis())
            ui->SetCursor(newcursor);
    }

    void Widget::UpdateHover()
    {
        const auto ui = GetInterface();
        if (!ui)
            return;
        // This shared pointer also keeps the widget alive while the calls below run handlers.
        const auto self = std::static_pointer_cast<Widget>(SharedFromThis());
        // ApplyShape and UpdateLayout call this for each widget they place, and only the one being
        // hovered has anything to update.
        if (ui->GetHoverWidget() != self)
            return;
        const iVec2 pointer = ui->mouseposition;
        const auto now = ui->GetWidgetAtPoint(pointer.x, pointer.y);
        ui->SetHoverWidget(now);
        // With the left button held, no move is reported and the default cursor is shown.
        const bool held = ui->ButtonDown(MOUSE_LEFT);
        const auto window = ui->GetWindow();
        if (!held && window)
            ui->ProcessEvent(EVENT_MOUSEMOVE, window, 0, pointer.x, pointer.y, 0, 0);
        if (now && !held)
            ui->SetCursor(now->IsDisabled() ? CURSOR_DEFAULT : now->cursor);
        else
            ui->SetCursor(CURSOR_DEFAULT);
        if (now != self)
        {
            // The pointer is turned into the widget's own coordinates at its new place: pointer
            // (50,60) over a widget now at (40,40) is reported as (10,20).
            const iVec2 at = GetPosition(true);
            MouseLeave(pointer.x - at.x, pointer.y - at.y);
        }
    }
}
