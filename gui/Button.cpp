/*
 * Draws and drives one clickable widget whose style bits choose between a push look and a check
 * look. The mouse handlers maintain hovered and pressed: a press needs hover, and the release
 * passes to Act, which changes the state and emits EVENT_WIDGETACTION. Space and Enter reach Act
 * through ClickByKey without touching pressed. Draw derives the look from these flags and writes
 * it into six blocks addressed by index, so their order must not change.
 */
#include "gui/Button.h"

#include "core/Events.h"
#include "gui/Interface.h"
#include "gui/KeyCode.h"
#include "image/Icon.h"
#include "image/Pixmap.h"
#include "math/ScalarMath.h"

namespace Vornek
{
    namespace
    {
        const Vec4 HoverLift(0.05f, 0.05f, 0.05f, 0.05f);

        // A disabled button's text: half way between its text colour and its face, so it reads as unavailable.
        Vec4 DimmedText(const Vec4& text, const Vec4& face)
        {
            // Text at 1.0 on a face of 0.2 comes out at 0.6; the alpha stays that of the text.
            return Vec4(text.x * 0.5f + face.x * 0.5f, text.y * 0.5f + face.y * 0.5f, text.z * 0.5f + face.z * 0.5f,
                        text.w);
        }
        // The reciprocal of the 0.75 gradient that DrawPushLook gives a raised face.
        constexpr float PressedGradient = 4.0f / 3.0f;
    }

    Button::Button()
    {
        radius = 8;
    }

    Button::~Button() = default;

    std::shared_ptr<Button> CreateButton(const WString& text, int x, int y, int width, int height,
                                         std::shared_ptr<Widget> parent, int style)
    {
        // A button cannot exist without a parent; callers must expect null here and when
        // Initialize fails.
        if (!parent)
            return nullptr;
        auto button = std::make_shared<Button>();
        button->blocks.resize(6);
        if (!button->Initialize(text, x, y, width, height, parent, style))
            return nullptr;
        button->QueueRebuild(false);
        if (const auto ui = button->GetInterface())
        {
            const iVec2 at = button->GetPosition(true);
            ui->Redraw(at.x, at.y, width, height);
        }
        return button;
    }

    void Button::UpdateScale()
    {
        // Cutting to four drops the old mark, so the icon added below lands in slot 4. The later
        // resize to six supplies the dot slot and, when no icon was added, an empty mark slot.
        blocks.resize(4);
        const auto ui = GetInterface();
        if (HasCheckLook())
            color[WIDGETCOLOR_BACKGROUND] = Vec4(0.15f, 0.15f, 0.15f, 1.0f);
        if ((style & BUTTON_CHECKBOX) && !(style & BUTTON_RADIO) && ui && ui->checkicon)
        {
            const int b = Round(BoxSize * ui->GetScale());
            const iVec2 iconsize = ui->checkicon->size;
            AddBlock(ui->checkicon, iVec2((b - iconsize.x) / 2 + 2, (b - iconsize.y) / 2 + 2), 0.8f, Vec4(1, 1, 1, 1));
        }
        blocks.resize(6);
        Widget::UpdateScale();
    }

    void Button::Draw(int, int, int, int)
    {
        // The code below indexes up to slot 5, so a shorter list has to be filled up first.
        if (blocks.size() < 6)
            blocks.resize(6);
        // Mark and dot start each pass hidden and only DrawCheckLook shows one of them again, so a
        // push button shows neither.
        blocks[4].hidden = true;
        blocks[5].hidden = true;
        if (HasCheckLook())
            DrawCheckLook();
        else
            DrawPushLook();
    }

    void Button::DrawPushLook()
    {
        const bool ok = (style & BUTTON_OK) != 0;
        const bool toolbar = (style & BUTTON_TOOLBAR) != 0;
        // A selected button looks the same as one being held down.
        const bool down = pressed || state == WIDGETSTATE_SELECTED;
        const auto ui = GetInterface();
        const float s = ui ? ui->GetScale() : 1.0f;

        auto& face = blocks[0];
        face.color = (ok && !toolbar && !disabled) ? color[WIDGETCOLOR_SELECTION] : color[WIDGETCOLOR_BACKGROUND];
        if (HoverShows())
            face.color = face.color + HoverLift;
        face.gradient = 0.75f;
        if (down)
        {
            // Assigned rather than added to, so the hover lift above is lost while the button is
            // down: a background of 0.4 is drawn as 0.3.
            face.color = (ok ? color[WIDGETCOLOR_SELECTION] : color[WIDGETCOLOR_BACKGROUND]) * 0.75f;
            face.gradient = PressedGradient;
        }
        // Has to come after the general rules, because a toolbar button replaces both the gradient
        // and the face colour they chose, including the selection colour of an OK button.
        if (toolbar)
        {
            face.gradient = 1.0f;
            if (down)
                face.color = color[WIDGETCOLOR_SELECTION] * 0.25f + color[WIDGETCOLOR_BACKGROUND] * 0.75f;
            else if (HoverShows())
                face.color = color[WIDGETCOLOR_HIGHLIGHT];
            else
                face.color = color[WIDGETCOLOR_BACKGROUND];
        }
        face.position = iVec2(0, 0);
        face.size = size;
        face.radius = toolbar ? 0 : radius;
        face.wireframe = false;
        face.hidden = false;

        auto& caption = blocks[1];
        caption.hidden = false;
        caption.color = ok ? color[WIDGETCOLOR_SELECTEDTEXT] : color[WIDGETCOLOR_FOREGROUND];
        // Mixes with the face colour settled above, so the face must be finished first. It also
        // overrides the selected text colour of a disabled OK button.
        if (disabled)
            caption.color = DimmedText(color[WIDGETCOLOR_FOREGROUND], face.color);
        caption.position = iVec2(0, 0);
        caption.size = size;
        caption.SetText(text);
        caption.textalignment = TEXT_CENTER | TEXT_MIDDLE;

        auto& image = blocks[2];
        image.hidden = true;
        if (pixmap)
        {
            image.hidden = false;
            image.SetPixmap(pixmap, color[WIDGETCOLOR_FOREGROUND]);
            image.texturefilter = pixmapfilter;
            image.size = pixmap->size;
            image.position.y = Round((size.y - pixmap->size.y) * 0.5);
            if (text.empty())
                image.position.x = Round((size.x - pixmap->size.x) * 0.5);
            else
            {
                // The image goes left of the centred caption with a scaled gap of 4. At scale 1, a
                // width of 100, a text of 40 and an image of 16 give 30 - 16 - 4 = 10. Without an
                // interface the text counts as zero wide.
                const int t = ui ? ui->GetTextWidth(font, fontscale, text, bold) : 0;
                image.position.x = Round((size.x - t) * 0.5) - pixmap->size.x - Round(s * 4.0f);
            }
        }

        auto& border = blocks[3];
        border.wireframe = true;
        border.hidden = false;
        border.position = iVec2(0, 0);
        border.size = size;
        border.radius = toolbar ? 0 : radius;
        // A toolbar border follows the down state and ignores hover, while an OK button keeps the
        // plain border even under the mouse.
        if (toolbar)
            border.color = down ? color[WIDGETCOLOR_SELECTION] : color[WIDGETCOLOR_BORDER];
        else if (!ok && HoverShows())
            border.color = color[WIDGETCOLOR_SELECTION];
        else
            border.color = color[WIDGETCOLOR_BORDER];
    }

    void Button::DrawCheckLook()
    {
        const auto ui = GetInterface();
        const float s = ui ? ui->GetScale() : 1.0f;
        const int b = Round(BoxSize * s);
        const bool radio = (style & BUTTON_RADIO) != 0;
        // Half the edge as corner radius makes the radio box round: 12 gives 6. Check boxes stay
        // square.
        const int round = radio ? int(b * 0.5) : 0;

        auto& box = blocks[0];
        box.color = pressed ? color[WIDGETCOLOR_SELECTION] * 0.25f + color[WIDGETCOLOR_SUNKEN] * 0.75f
                            : color[WIDGETCOLOR_SUNKEN];
        box.position = iVec2(2, 2);
        box.size = iVec2(b, b);
        box.gradient = 1.0f;
        box.wireframe = false;
        box.radius = round;
        box.hidden = false;

        // This look has no image, but the slot stays in the list because the others are found by
        // index.
        blocks[2].hidden = true;

        auto& outline = blocks[3];
        outline.wireframe = true;
        outline.hidden = false;
        outline.position = iVec2(2, 2);
        outline.size = iVec2(b, b);
        outline.color = (pressed || HoverShows()) ? color[WIDGETCOLOR_SELECTION] : color[WIDGETCOLOR_BORDER];
        outline.radius = round;

        auto& caption = blocks[1];
        caption.color = disabled ? DimmedText(color[WIDGETCOLOR_FOREGROUND], color[WIDGETCOLOR_BACKGROUND])
                                 : color[WIDGETCOLOR_FOREGROUND];
        // The caption starts 8 scaled pixels after the box, which itself begins at 2. At scale 1
        // that is 8 + 12 + 2 = 22, and the caption gets the width that remains.
        caption.position = iVec2(Round(s * 8.0f) + b + 2, 2);
        caption.size = iVec2(size.x - caption.position.x, b);
        caption.SetText(text);
        caption.textalignment = TEXT_LEFT | TEXT_MIDDLE;
        caption.hidden = false;

        if (!radio)
        {
            auto& mark = blocks[4];
            mark.color = color[WIDGETCOLOR_FOREGROUND];
            // An indeterminate box shows the same mark, only fainter, so the unselected state
            // alone hides it.
            mark.color.w = state == WIDGETSTATE_INDETERMINATE ? 0.375f : 1.0f;
            mark.hidden = state == WIDGETSTATE_UNSELECTED;
            mark.wireframe = false;
            mark.position = iVec2(2, 2);
            mark.size = iVec2(b, b);
            return;
        }
        auto& dot = blocks[5];
        dot.hidden = state == WIDGETSTATE_UNSELECTED;
        dot.wireframe = false;
        // Both sizes are truncated: an outline of 12 gives a dot of 4 with radius 2, and centring
        // adds (12 - 4) / 2 = 4 to the outline's 2, which puts it at 6.
        dot.size = iVec2(int(outline.size.x * 0.4), int(outline.size.y * 0.4));
        dot.position = outline.position + iVec2((outline.size.x - dot.size.x) / 2, (outline.size.y - dot.size.y) / 2);
        dot.radius = int(dot.size.x * 0.5);
        dot.color = color[WIDGETCOLOR_FOREGROUND];
    }

    // Only the interface's own enter emits EVENT_MOUSEENTER; moves inside merely restore the hover highlight, so a
    // listener hears one enter per entry.
    void Button::MouseMove(int x, int y)
    {
        // Leaving when hovered is already set spares a redraw for each further move inside.
        if (x <= 0 || y <= 0 || x >= size.x || y >= size.y || hovered)
            return;
        const auto ui = GetInterface();
        // No hover starts while the left button is held. As MouseDown requires hover, dragging
        // onto the button from elsewhere neither lights nor arms it.
        if (ui && ui->ButtonDown(MOUSE_LEFT))
            return;
        hovered = true;
        Redraw();
    }

    void Button::MouseEnter(int x, int y)
    {
        Widget::MouseEnter(x, y);
        const auto ui = GetInterface();
        if (ui && ui->ButtonDown(MOUSE_LEFT))
            return;
        hovered = true;
        Redraw();
    }

    // Leaves pressed as it is: the pointer may be dragged out and back during a press, and the
    // position of the release is judged in MouseUp.
    void Button::MouseLeave(int x, int y)
    {
        Widget::MouseLeave(x, y);
        hovered = false;
        Redraw();
    }

    void Button::MouseDown(int button, int x, int y)
    {
        if (button == MOUSE_RIGHT)
        {
            EmitWidgetEvent(EVENT_WIDGETMENU, 0, x, y);
            return;
        }
        // The press counts only if MouseEnter or MouseMove has already accepted the pointer.
        if (button == MOUSE_LEFT && hovered)
        {
            pressed = true;
            Redraw();
        }
    }

    void Button::MouseUp(int, int x, int y)
    {
        if (pressed)
        {
            // Cleared before Act, so code run by its events finds the button already released.
            pressed = false;
            Act(x >= 0 && x < size.x && y >= 0 && y < size.y);
        }
        // Hover lost by dragging out cannot return while the button is held, so a release inside
        // gets another chance to restore it here.
        MouseMove(x, y);
    }

    void Button::Act(bool inside)
    {
        if (style & BUTTON_RADIO)
            ClickRadio();
        else if (style & (BUTTON_TOGGLE | BUTTON_CHECKBOX))
        {
            // An indeterminate state is not the selected one, so the first click on it selects.
            // The event carries the state after the change.
            SetState(state == WIDGETSTATE_SELECTED ? WIDGETSTATE_UNSELECTED : WIDGETSTATE_SELECTED);
            EmitWidgetEvent(EVENT_WIDGETACTION, state);
        }
        Redraw();
        if (!HasCheckLook() && inside)
            EmitWidgetEvent(EVENT_WIDGETACTION, 0);
    }

    bool Button::HandleEnter()
    {
        return ClickByKey();
    }

    bool Button::KeyDown(int key)
    {
        // The base handler sees every key, but its result is dropped: only a space that really
        // clicked returns true.
        Widget::KeyDown(key);
        return key == KEY_SPACE && ClickByKey();
    }

    // A key has no release position, so it acts at once as if let go inside. Returning false while
    // disabled tells the caller that nothing was done.
    bool Button::ClickByKey()
    {
        if (IsDisabled())
            return false;
        Act(true);
        return true;
    }

    // Clicking the selected radio button changes nothing and emits nothing. Otherwise listeners
    // are told of each cleared sibling with 0 before the new choice is announced with 1.
    void Button::ClickRadio()
    {
        if (state == WIDGETSTATE_SELECTED)
            return;
        for (const auto& sibling : RadioSiblings())
        {
            if (sibling->state == WIDGETSTATE_UNSELECTED)
                continue;
            sibling->SetState(WIDGETSTATE_UNSELECTED);
            sibling->EmitWidgetEvent(EVENT_WIDGETACTION, 0);
        }
        // Written directly, since SetState would search the siblings again although they are
        // already cleared.
        state = WIDGETSTATE_SELECTED;
        EmitWidgetEvent(EVENT_WIDGETACTION, 1);
    }

    // Gathers owning pointers up front, so the caller's loop stays valid even if a listener alters
    // the parent's children. Without a parent the list is empty, and this button is never in it.
    std::vector<std::shared_ptr<Button>> Button::RadioSiblings() const
    {
        std::vector<std::shared_ptr<Button>> found;
        const auto owner = parent.lock();
        if (!owner)
            return found;
        const auto children = owner->kids;
        for (const auto& kid : children)
        {
            auto button = std::dynamic_pointer_cast<Button>(kid);
            if (button && button.get() != this && (button->style & BUTTON_RADIO))
                found.push_back(std::move(button));
        }
        return found;
    }

    // Dropping pressed cancels a click in progress: a later MouseUp finds it false and does not
    // call Act.
    void Button::LoseFocus()
    {
        hovered = false;
        pressed = false;
        Redraw();
    }

    // Emits the action directly instead of going through Act, so a toggle or radio state is left
    // unchanged. Without the OK style the base decides.
    bool Button::ActivateOkButton()
    {
        if (!(style & BUTTON_OK))
            return Widget::ActivateOkButton();
        if (IsDisabled())
            return false;
        EmitWidgetEvent(EVENT_WIDGETACTION, 0);
        return true;
    }

    // The counterpart of ActivateOkButton for the cancel style, with the same rules.
    bool Button::ActivateCancelButton()
    {
        if (!(style & BUTTON_CANCEL))
            return Widget::ActivateCancelButton();
        if (IsDisabled())
            return false;
        EmitWidgetEvent(EVENT_WIDGETACTION, 0);
        return true;
    }

    // Keeps at most one radio sibling selected when the state is set from code. The nested calls
    // pass the unselected state, so they do not search siblings again. Unlike ClickRadio, this
    // method emits no action events itself.
    void Button::SetState(WidgetState newstate)
    {
        if ((style & BUTTON_RADIO) && newstate == WIDGETSTATE_SELECTED)
        {
            for (const auto& sibling : RadioSiblings())
            {
                if (sibling->state != WIDGETSTATE_UNSELECTED)
                    sibling->SetState(WIDGETSTATE_UNSELECTED);
            }
        }
        Widget::SetState(newstate);
    }
}
