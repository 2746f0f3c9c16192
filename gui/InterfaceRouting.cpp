/*
 * Takes window events and passes them to the widgets they concern. ProcessEvent picks a handler by
 * event id; mouse handlers look up the widget at the point and give it coordinates relative to its
 * own corner, while key handlers work through the focused widget, the top-level widgets and the
 * shortcuts. The handlers share the hovered widget, the focused widget, the last pointer position
 * and the key state table. Hover and focus are held weakly, so each use locks them first and copes
 * with a widget that is gone.
 */
#include "gui/Interface.h"

#include "core/Events.h"
#include "gui/KeyCode.h"
#include "gui/Menu.h"
#include "gui/Widget.h"
#include "gui/Window.h"
#include "scene/World.h"

#include <algorithm>

namespace Vornek
{
    namespace
    {

        // The position relative to the widget's top-left corner.
        iVec2 Local(const Widget& widget, int x, int y)
        {
            // A widget at (100, 50) turns the point (90, 60) into (-10, 10); negative results are
            // normal for widgets that get events from outside their area.
            const iVec2 at = widget.GetPosition(true);
            return iVec2(x - at.x, y - at.y);
        }
    }

    bool Interface::ProcessEvent(const Event& event)
    {
        return ProcessEvent(event.id, event.source, event.data, event.position.x, event.position.y, event.size.x,
                            event.size.y);
    }

    bool Interface::ProcessEvent(EventId id, std::shared_ptr<Object> source, int data, int x, int y, int width,
                                 int height)
    {
        // The result is true on this path as well, so callers can't tell an ignored event from a
        // handled one.
        if (!enabled || !source || !std::dynamic_pointer_cast<Window>(source))
            return true;
        // Widgets may drop the interface's last owner (a popup closing itself) while they handle the event.
        const auto keep = weak_from_this().lock();
        switch (id)
        {
        case EVENT_WINDOWPAINT:
            OnPaint(x, y, width, height);
            break;
        case EVENT_WINDOWSIZE:
            // Events from other windows are let through above, but the root follows the size of
            // the interface's own window alone. The comparison also proves that the second lock
            // succeeds, since source keeps that window alive.
            if (root && source == window.lock())
            {
                const iVec2 client = window.lock()->ClientSize();
                root->SetShape(0, 0, client.x, client.y);
            }
            break;
        case EVENT_MOUSEMOVE:
            OnMouseMove(x, y);
            break;
        case EVENT_MOUSELEAVE:
            OnMouseLeave(x, y);
            break;
        case EVENT_MOUSEDOWN:
            OnMouseDown(data, x, y);
            break;
        case EVENT_MOUSEUP:
            OnMouseUp(data, x, y);
            break;
        case EVENT_DOUBLECLICK:
        case EVENT_TRIPLECLICK:
            OnClick(id, data, x, y);
            break;
        case EVENT_MOUSEWHEEL:
        case EVENT_MOUSEWHEELDELTA:
            OnWheel(id, data, x, y);
            break;
        case EVENT_KEYDOWN:
            OnKeyDown(data);
            break;
        case EVENT_KEYREPEAT:
            OnKeyRepeat(data);
            break;
        case EVENT_KEYUP:
            OnKeyUp(data);
            break;
        case EVENT_KEYCHAR:
            OnKeyChar(data);
            break;
        // The focused widget is remembered for RestoreFocus before SetFocus(nullptr) drops it;
        // without a focus the earlier memory stays. The key table is cleared because a key
        // released while another window is active may never be reported here, and a modifier left
        // at 1 would spoil later shortcuts.
        case EVENT_WINDOWDESELECT:
            if (const auto focus = GetFocus())
                focusbeforedeselect = focus;
            SetFocus(nullptr);
            keystate.fill(0);
            break;
        case EVENT_NCMOUSEDOWN:
            if (const auto focus = GetFocus())
                focus->NonClientClick();
            break;
        default:
            break;
        }
        return true;
    }

    void Interface::OnPaint(int x, int y, int width, int height)
    {
        // Widgets may have moved, appeared or gone under a resting pointer, so the hover is
        // brought up to date even when the paint itself is skipped below.
        RefreshHover(mouseposition.x, mouseposition.y);
        if (updatelock > 0 || width < 1 || height < 1)
            return;
        const auto owner = window.lock();
        bool clipping = false;
        iVec4 clip;
        if (owner)
        {
            // Saved here and put back at the end, since the loop changes both the clip rectangle
            // and the clipping switch.
            clipping = owner->GetClipping();
            clip = owner->GetClipRect();
            owner->SetClipping(true);
            owner->SetClipRect(x, y, width, height);
        }
        for (const auto& widget : GetTopLevel())
        {
            widget->DrawArea(x, y, width, height);
            if (!owner)
            {
                // Without a window there is nothing to draw on directly; the interface is entered
                // in its world's redraw set instead.
                if (world)
                    world->redrawinterfaces.insert(std::static_pointer_cast<Interface>(SharedFromThis()));
                continue;
            }
            // Needed on each pass, because the previous one switched clipping off after its
            // DrawWidget.
            owner->SetClipping(true);
            owner->DrawWidget(widget, x, y, width, height);
            owner->SetClipping(false);
        }
        if (owner)
        {
            owner->SetClipRect(clip);
            owner->SetClipping(clipping);
        }
    }

    void Interface::OnMouseMove(int x, int y)
    {
        // Kept for OnPaint, which has no pointer position of its own, and for OnMouseDown, which
        // compares the press with it.
        mouseposition = iVec2(x, y);
        pointerinside = true;
        auto under = GetWidgetAtPoint(x, y);
        // While the left button is held the cursor stays as it is, so a drag keeps its shape
        // across other widgets; OnMouseUp sets it afterwards. This must come before a disabled
        // widget is replaced by null, or the default cursor would not be set for it.
        if (under && !ButtonDown(MOUSE_LEFT))
            SetCursor(under->IsDisabled() ? CURSOR_DEFAULT : under->cursor);
        if (under && under->IsDisabled())
            under = nullptr;
        // The focused widget also follows the pointer outside its area, which lets it track a
        // drag. The test against the widget under the pointer keeps it from getting the same move
        // twice.
        if (const auto focus = GetFocus(); focus && focus != under)
        {
            const iVec2 at = Local(*focus, x, y);
            focus->MouseMove(at.x, at.y);
        }
        if (under && under == hovered.lock())
        {
            const iVec2 at = Local(*under, x, y);
            under->MouseMove(at.x, at.y);
            return;
        }
        MoveHover(under, x, y);
    }

    // Switches the hover and sends MouseLeave to the old widget before MouseEnter to the new one.
    // Either may be null, for instance when the pointer moves onto empty ground.
    void Interface::MoveHover(const std::shared_ptr<Widget>& under, int x, int y)
    {
        const auto previous = hovered.lock();
        if (under == previous)
            return;
        // Set before the calls below, so a handler that leads back here finds the new hover; the
        // local pointer keeps the old widget alive through its MouseLeave.
        hovered = under;
        if (previous)
        {
            const iVec2 at = Local(*previous, x, y);
            previous->MouseLeave(at.x, at.y);
        }
        if (under)
        {
            const iVec2 at = Local(*under, x, y);
            under->MouseEnter(at.x, at.y);
        }
    }

    // Does the hover part of OnMouseMove for a pointer that did not move. It sends no MouseMove,
    // and it does nothing once OnMouseLeave has cleared pointerinside, until the next move sets it
    // again.
    void Interface::RefreshHover(int x, int y)
    {
        if (!pointerinside)
            return;
        auto under = GetWidgetAtPoint(x, y);
        if (under && under->IsDisabled())
            under = nullptr;
        if (under == hovered.lock())
            return;
        if (under && !ButtonDown(MOUSE_LEFT))
            SetCursor(under->cursor);
        MoveHover(under, x, y);
    }

    void Interface::OnMouseLeave(int x, int y)
    {
        if (const auto previous = hovered.lock())
        {
            const iVec2 at = TransformCoord(iVec2(x, y), nullptr, window.lock());
            previous->MouseLeave(at.x, at.y);
        }
        hovered.reset();
        pointerinside = false;
    }

    void Interface::OnMouseDown(int button, int x, int y)
    {
        // Only a press where the pointer rests: a press elsewhere comes after moves the window did not report.
        if (mouseposition == iVec2(x, y))
        {
            // Holds the button just for the length of the refresh, so code reached from MouseEnter
            // can tell an arriving press from a plain move; it is 0 again before MouseDown is
            // sent.
            arrivingpress = button;
            RefreshHover(x, y);
            arrivingpress = 0;
        }
        const auto under = GetWidgetAtPoint(x, y);
        // A widget with its own disabled flag swallows the press and the focus stays where it was.
        // When IsDisabled is true without that flag, the check below clears the focus instead.
        if (!under || under->disabled)
            return;
        if (under->IsDisabled())
        {
            SetFocus(nullptr);
            return;
        }
        keyboardfocus = false;
        const auto before = GetFocus();
        const iVec2 at = Local(*under, x, y);
        under->MouseDown(button, at.x, at.y);
        // The pressed widget takes the focus unless its MouseDown already moved it. A handler that
        // focuses another widget, such as a popup it opened, thus keeps its choice.
        if (GetFocus() == before)
            SetFocus(under);
    }

    // The release goes to the focused widget, not to the one under the pointer. As a press
    // normally gives focus, a widget pressed and dragged off still learns that the button came up.
    void Interface::OnMouseUp(int button, int x, int y)
    {
        if (const auto focus = GetFocus())
        {
            const iVec2 at = Local(*focus, x, y);
            focus->MouseUp(button, at.x, at.y);
        }
        if (button == MOUSE_LEFT)
        {
            if (const auto over = hovered.lock())
                SetCursor(over->cursor);
        }
    }

    void Interface::OnClick(EventId id, int button, int x, int y)
    {
        const auto under = GetWidgetAtPoint(x, y);
        if (!under || under->IsDisabled())
            return;
        const iVec2 at = Local(*under, x, y);
        if (id == EVENT_DOUBLECLICK)
            under->DoubleClick(button, at.x, at.y);
        else
            under->TripleClick(button, at.x, at.y);
    }

    void Interface::OnWheel(EventId id, int data, int x, int y)
    {
        const auto under = GetWidgetAtPoint(x, y);
        if (!under || under->IsDisabled())
            return;
        const iVec2 at = Local(*under, x, y);
        // The delta event carries hundredths: data of 150 reaches the widget as 1.5, while the
        // plain wheel event passes its whole number on.
        if (id == EVENT_MOUSEWHEEL)
            under->MouseWheel(data, at.x, at.y);
        else
            under->MouseWheelFine(float(data) * 0.01f, at.x, at.y);
    }

    // Offers the key in a fixed order and stops at the first taker: Tab navigation, an open
    // context menu for Escape, Enter or Escape handling, the focused widget, then shortcuts. The
    // state is stored first because FireShortcut reads the modifiers from it.
    void Interface::OnKeyDown(int key)
    {
        if (key >= 0 && key < int(keystate.size()))
            keystate[key] = 1;
        if (key == KEY_TAB)
        {
            // Shift+Tab moves forward too.
            MoveFocusByTab();
            return;
        }
        if (key == KEY_ESCAPE && CloseContextMenu())
            return;
        if ((key == KEY_ENTER || key == KEY_ESCAPE) && HandleEnterOrEscape(key == KEY_ENTER))
            return;
        if (const auto focus = GetFocus(); focus && focus->KeyDown(key))
            return;
        FireShortcut(key);
    }

    // Repeats skip Tab, the context menu and the Enter and Escape handling, so holding a key
    // doesn't close or confirm one thing after another. A disabled focus is passed over and the
    // key goes on to the shortcuts.
    void Interface::OnKeyRepeat(int key)
    {
        if (key == KEY_TAB)
            return;
        if (const auto focus = GetFocus(); focus && !focus->IsDisabled() && focus->KeyDown(key))
            return;
        FireShortcut(key);
    }

    void Interface::OnKeyUp(int key)
    {
        if (key >= 0 && key < int(keystate.size()))
            keystate[key] = 0;
        if (const auto focus = GetFocus())
            focus->KeyUp(key);
    }

    void Interface::OnKeyChar(int character)
    {
        const auto focus = GetFocus();
        if (!focus)
            return;
        switch (character)
        {
        // Control characters follow the alphabet: Ctrl+C arrives as 3, V as 22, X as 24 and Z as
        // 26. They are handled before the character filter, which therefore can't block these
        // commands.
        case 3:
            focus->Copy();
            return;
        case 22:
            focus->Paste();
            return;
        case 24:
            focus->Cut();
            return;
        case 26:
            focus->Undo();
            return;
        default:
            break;
        }
        // A filter that returns false drops the character; without a filter all characters pass.
        if (focus->charfilter && !focus->charfilter(character, focus->charfilterextra))
            return;
        focus->KeyChar(character);
    }

    bool Interface::MoveFocusByTab()
    {
        const auto focus = GetFocus();
        const auto parent = focus ? focus->GetParent() : nullptr;
        if (!parent)
            return false;
        // A copy, so the iterators below stay valid whatever happens to the parent's own list.
        // Both searches must run over this same copy.
        const auto kids = parent->kids;
        const auto self = std::find(kids.begin(), kids.end(), focus);
        if (self == kids.end())
            return false;
        const auto stop = [](const std::shared_ptr<Widget>& kid) {
            return kid->AcceptsTabFocus() && !kid->hidden && !kid->IsDisabled();
        };
        // With kids A, B, C, D and the focus on C, this looks at D first, then at A and B. If none
        // qualifies, the second search returns its end, which is self, and the focus stays.
        auto next = std::find_if(self + 1, kids.end(), stop);
        if (next == kids.end())
            next = std::find_if(kids.begin(), self, stop);
        if (next == self)
            return false;
        keyboardfocus = true;
        SetFocus(*next);
        return true;
    }

    bool Interface::CloseContextMenu()
    {
        const auto menu = GetPopupMenu();
        if (!menu)
            return false;
        menu->Collapse();
        return true;
    }

    // The focused widget goes first; if it declines, visible top-level widgets are asked in order
    // for their OK or Cancel button until one accepts. False lets OnKeyDown go on with the key.
    bool Interface::HandleEnterOrEscape(bool enter)
    {
        // An open menu bar answers Escape as the focused widget.
        if (const auto focus = GetFocus(); focus && (enter ? focus->HandleEnter() : focus->HandleEscape()))
            return true;
        for (const auto& widget : GetTopLevel())
        {
            if (widget->GetHidden(true))
                continue;
            if (enter ? widget->ActivateOkButton() : widget->ActivateCancelButton())
                return true;
        }
        return false;
    }

    // Control adds 1, Alt 2 and Shift 4, so Control with Shift gives 5. Shortcuts are looked up by
    // the exact sum: one stored under 1 doesn't fire while Shift is held too.
    int Interface::ModifierMask() const
    {
        return (keystate[KEY_CONTROL] ? 1 : 0) | (keystate[KEY_ALT] ? 2 : 0) | (keystate[KEY_SHIFT] ? 4 : 0);
    }

    void Interface::FireShortcut(int key)
    {
        const auto byKey = shortcuts.find(key);
        if (byKey == shortcuts.end())
            return;
        const auto byMask = byKey->second.find(ModifierMask());
        if (byMask == byKey->second.end())
            return;
        // The copy's source can be changed to the owning widget without touching the stored event,
        // and the event stays valid if a listener changes the shortcut table.
        Event copy = byMask->second;
        const auto owners = shortcutwidgets.find(key);
        if (owners != shortcutwidgets.end())
        {
            if (const auto owner = owners->second.find(byMask->first); owner != owners->second.end())
            {
                const auto widget = owner->second.lock();
                if (!widget)
                {
                    // The owner is gone, so its shortcut is removed from both tables. A living
                    // widget that declines below keeps its entry for the next press.
                    owners->second.erase(owner);
                    byKey->second.erase(byMask);
                    return;
                }
                if (!widget->AcceptsShortcut())
                    return;
                copy.source = widget;
            }
        }
        EmitEvent(copy, true);
    }

    void Interface::SetFocus(std::shared_ptr<Widget> widget)
    {
        const auto previous = focused.lock();
        if (previous == widget)
            return;
        // Stored before any callback, so LoseFocus and the listeners already see the new focus.
        // The old widget is told first, then the new one; setting the same widget again returned
        // above without events.
        focused = widget;
        if (previous)
        {
            previous->LoseFocus();
            previous->Redraw();
            EmitEvent(EVENT_WIDGETLOSEFOCUS, previous);
        }
        if (widget)
        {
            widget->GainFocus();
            widget->Redraw();
            EmitEvent(EVENT_WIDGETGAINFOCUS, widget);
        }
    }

    // Brings back the focus remembered on window deselection, at most once, as the memory is
    // cleared first. It gives way to a focus set meanwhile, and skips a widget that moved to
    // another interface or is now hidden or disabled.
    void Interface::RestoreFocus()
    {
        const auto kept = focusbeforedeselect.lock();
        focusbeforedeselect.reset();
        if (!kept || GetFocus() || kept->GetInterface().get() != this || kept->GetHidden(true) || kept->IsDisabled())
            return;
        SetFocus(kept);
    }

    // Not a plain getter: a focused widget that is hidden, itself or through a parent, loses the
    // focus here, gets LoseFocus, and null is returned.
    std::shared_ptr<Widget> Interface::GetFocus()
    {
        auto focus = focused.lock();
        if (!focus)
            return nullptr;
        if (focus->GetHidden(true))
        {
            focus->LoseFocus();
            focused.reset();
            return nullptr;
        }
        return focus;
    }

    std::shared_ptr<Widget> Interface::GetWidgetAtPoint(int x, int y)
    {
        for (const auto& widget : GetTopLevel())
        {
            const iVec2 at = widget->position;
            const iVec2 extent = widget->size;
            // The right and bottom edges are excluded: a widget at x 10 with width 20 covers 10 to
            // 29, so neighbours don't share a pixel column.
            if (x < at.x || y < at.y || x >= at.x + extent.x || y >= at.y + extent.y)
                continue;
            // A top-level widget may cover the point and still report no hit; the search then goes
            // on with the next one.
            if (auto found = widget->FindWidgetAtPoint(x, y))
                return found;
        }
        return nullptr;
    }
}
