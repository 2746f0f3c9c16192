/*
 * Builds the blocks a widget is made of, keeps its colours and their timed transitions, and gets
 * it redrawn. The AddBlock overloads append to one shared list and return the new index. SetColor
 * either stores a colour at once or starts a timer whose ticks come back through the listener to
 * StepTransition, which mixes the colours and asks for a redraw. Redraw checks the update locks
 * and hands over to Invalidate, which reports the area to the interface, while DrawArea paints the
 * widget and its visible children inside a clip rectangle.
 */
#include "gui/Widget.h"

#include "core/SystemServices.h"
#include "core/Events.h"
#include "core/Print.h"
#include "core/Timer.h"
#include "gui/Interface.h"
#include "gui/InterfaceSprites.h"
#include "gui/Window.h"
#include "image/Font.h"
#include "image/Icon.h"
#include "image/Pixmap.h"

#include <algorithm>
#include <climits>

namespace Vornek
{
    // The extra object of a colour-transition listener. It holds its widget weakly, so a running transition never
    // keeps a widget alive; the listener itself goes with its timer (the listener table drops entries whose source
    // is gone).
    class WidgetTransitionListener : public Object
    {
    public:
        explicit WidgetTransitionListener(std::weak_ptr<Widget> widget) : widget(std::move(widget)) {}

        static bool OnTick(const Event& event, std::shared_ptr<Object> extra)
        {
            const auto self = static_cast<WidgetTransitionListener*>(extra.get());
            const auto target = self->widget.lock();
            if (!target)
                return true;
            // True means the tick moved nothing: its timer no longer belongs to a running
            // transition of the widget.
            return !target->StepTransition(event.source.get());
        }

    private:
        std::weak_ptr<Widget> widget;
    };

    namespace
    {
        void CheckColorIndex(int index)
        {
            if (index < 0 || index >= WIDGETCOLOR_COUNT)
                RuntimeError("Index out of range.");
        }
    }

    // --- Blocks ---

    int Widget::AddBlock(const std::vector<iVec2>& points, const Vec4& blockcolor)
    {
        if (points.size() < 2)
            return -1;
        WidgetBlock block;
        block.points = points;
        block.color = blockcolor;
        // The bounding box starts at the first point, which the check above guarantees to exist.
        // Points (2,5), (10,3) and (6,9) give position (2,3) and size (8,6): the size is the
        // difference of the corners, not a count of pixels.
        iVec2 low = points.front(), high = points.front();
        for (const auto& point : points)
        {
            low = iVec2(std::min(low.x, point.x), std::min(low.y, point.y));
            high = iVec2(std::max(high.x, point.x), std::max(high.y, point.y));
        }
        block.position = low;
        block.size = high - low;
        blocks.push_back(std::move(block));
        return int(blocks.size()) - 1;
    }

    int Widget::AddBlock(const WString& blocktext, const iVec2& at, const iVec2& extent, const Vec4& blockcolor,
                         int textalignment)
    {
        WidgetBlock block;
        block.text = blocktext;
        block.textblock = true;
        block.position = at;
        block.size = extent;
        block.color = blockcolor;
        block.textalignment = textalignment;
        block.hidden = false;
        block.edgedistance[0] = at.x;
        block.edgedistance[2] = at.y;
        blocks.push_back(std::move(block));
        const auto ui = GetInterface();
        if (ui && ui->font)
            ui->font->GetHeight(int(ui->GetScale() * fontscale * 14.0f));
        return int(blocks.size()) - 1;
    }

    int Widget::AddBlock(const iVec2& at, const iVec2& extent, const Vec4& blockcolor, bool wireframe,
                         float cornerradius, float gradient)
    {
        WidgetBlock block;
        block.position = at;
        block.size = extent;
        block.color = blockcolor;
        block.wireframe = wireframe;
        block.radius = int(cornerradius);
        block.gradient = gradient;
        block.hidden = false;
        block.textblock = false;
        block.edgedistance[0] = at.x;
        block.edgedistance[2] = at.y;
        blocks.push_back(std::move(block));
        return int(blocks.size()) - 1;
    }

    int Widget::AddBlock(std::shared_ptr<Pixmap> image, const iVec2& at, const Vec4& blockcolor)
    {
        // A block needs a picture to take its size from.
        if (!image)
            return -1;
        WidgetBlock block;
        block.pixmap = image;
        block.position = at;
        block.size = image->size;
        block.color = blockcolor;
        block.hidden = false;
        block.edgedistance[0] = at.x;
        block.edgedistance[2] = at.y;
        const auto ui = GetInterface();
        if (ui && ui->GetWindow())
            block.bitmap = image->GetBitmap();
        else if (ui && ui->sprites)
            block.texture = ui->sprites->BlockTexture(*image, block.texturefilter);
        blocks.push_back(std::move(block));
        return int(blocks.size()) - 1;
    }

    int Widget::AddBlock(std::shared_ptr<Icon> blockicon, const iVec2& at, float scale, const Vec4& blockcolor)
    {
        const auto ui = GetInterface();
        // The icon is rasterized at its own scale times the interface scale: 1.5 on an interface
        // scaled by 2 gives a picture made at 3.
        const float s = ui ? ui->GetScale() : 1.0f;
        const auto image = blockicon ? blockicon->Rasterize(scale * s) : nullptr;
        // A null picture, from a missing icon or a failed rasterization, makes the pixmap overload
        // return -1, so past the check below the picture exists.
        const int index = AddBlock(image, at, blockcolor);
        if (index < 0)
            return index;
        auto& block = blocks[index];
        block.rasterscale = scale * s;
        block.icon = blockicon;
        block.iconscale = scale;
        block.size = image->size;
        return index;
    }

    // --- Colours ---

    void Widget::SetColor(const Vec4& newcolor, int index, int transition)
    {
        SetColor(newcolor.x, newcolor.y, newcolor.z, newcolor.w, index, transition);
    }

    void Widget::SetColor(float r, float g, float b, float a, int index, int transition)
    {
        CheckColorIndex(index);
        const Vec4 target(r, g, b, a);
        owncolors = true;
        // A non-null timer is the mark of a running transition for this colour index; GetColor,
        // StepTransition and CountTransitions rely on it.
        auto& timer = transitiontimer[index];
        if (transition < 1)
        {
            // While a timer runs, the stored colour is only a mix, so a match with the target does
            // not count and the timer still has to go.
            if (!timer && color[index] == target)
                return;
            timer.reset();
            color[index] = target;
            Redraw();
            return;
        }
        // Asking again for the transition already under way must not restart its clock, or
        // repeated calls could keep it from ever ending.
        if (timer && transitiontarget[index] == target && transitionduration[index] == transition)
            return;
        if (!timer && color[index] == target)
            return;
        // The start is the colour shown now, so a transition redirected halfway goes on from there
        // without a jump.
        transitionstart[index] = color[index];
        transitiontarget[index] = target;
        transitiontime[index] = Millisecs();
        transitionduration[index] = transition;
        // Assigning replaces the timer of an earlier transition; a tick still arriving from that
        // one finds no match in StepTransition.
        timer = CreateTimer(16);
        if (!timer)
        {
            // Without a clock to run on, the colour changes at once.
            color[index] = target;
            Redraw();
            return;
        }
        ListenEvent(EVENT_TIMERTICK, timer, &WidgetTransitionListener::OnTick,
                    std::make_shared<WidgetTransitionListener>(std::static_pointer_cast<Widget>(SharedFromThis())));
    }

    bool Widget::StepTransition(const Object* source)
    {
        int index = -1;
        for (int i = 0; i < WIDGETCOLOR_COUNT; ++i)
        {
            if (transitiontimer[i] && transitiontimer[i].get() == source)
            {
                index = i;
                break;
            }
        }
        if (index < 0)
            return false;
        // The share of the duration that has passed, both in milliseconds. After 50 of 200, f is
        // 0.25 and the colour is three quarters start and one quarter target.
        float f = float(Millisecs() - transitiontime[index]) / float(transitionduration[index]);
        if (f >= 1.0f)
        {
            // Dropping the timer ends the transition, and pinning f to 1 makes a late tick land
            // exactly on the target instead of past it.
            transitiontimer[index].reset();
            f = 1.0f;
        }
        color[index] = transitionstart[index] * (1.0f - f) + transitiontarget[index] * f;
        Redraw();
        return true;
    }

    int Widget::CountTransitions() const
    {
        return int(std::count_if(transitiontimer.begin(), transitiontimer.end(),
                                 [](const std::shared_ptr<Timer>& timer) { return bool(timer); }));
    }

    Vec4 Widget::GetColor(int index) const
    {
        CheckColorIndex(index);
        // During a transition callers get the colour being headed for, not the mix on screen.
        return transitiontimer[index] ? transitiontarget[index] : color[index];
    }

    void Widget::ResetColor(int index)
    {
        if (index != -1)
            CheckColorIndex(index);
        // A widget with colours of its own ends the walk, so its children are not reached through
        // it either.
        if (owncolors)
            return;
        if (const auto ui = GetInterface())
        {
            if (index == -1)
                color = ui->scheme;
            else
                color[index] = ui->scheme[index];
        }
        // A copy of the list, so that a change to kids during the calls cannot invalidate the
        // loop.
        const auto children = kids;
        for (const auto& kid : children)
            kid->ResetColor(-1);
    }

    void Widget::RestoreColors()
    {
        owncolors = false;
        CopySchemeColors();
        Redraw();
    }

    // --- Redraw ---

    void Widget::Redraw()
    {
        // A lock on the widget or on one of its ancestors holds the redraw back.
        for (const Widget* walk = this; walk;)
        {
            if (walk->updatelock > 0)
                return;
            const auto owner = walk->parent.lock();
            walk = owner.get();
        }
        Invalidate(0, 0, size.x, size.y);
    }

    void Widget::Paint()
    {
        Redraw();
    }

    void Widget::Paint(int x, int y, int width, int height)
    {
        if (updatelock > 0)
            return;
        Invalidate(x, y, width, height);
    }

    void Widget::Invalidate(int x, int y, int width, int height)
    {
        const auto ui = GetInterface();
        if (!ui)
            return;
        // Without a window the widget is drawn at once and in full, whatever area was asked for.
        if (!ui->GetWindow())
        {
            RasterizePendingIcon();
            Draw(0, 0, size.x, size.y);
        }
        if (hidden)
            return;
        QueueRebuild(false);
        // The area comes in the widget's own coordinates and is moved to those of the interface.
        // An empty one has still queued the rebuild above.
        const iVec2 at = GetPosition(true);
        if (width > 0 && height > 0)
            ui->Redraw(x + at.x, y + at.y, width, height);
    }

    void Widget::DrawArea(int x, int y, int width, int height)
    {
        QueueRebuild(false);
        const auto ui = GetInterface();
        const auto window = ui ? ui->GetWindow() : nullptr;
        const iVec4 savedclip = window ? window->GetClipRect() : iVec4();
        if (width <= 0 || height <= 0 || size.x <= 0 || size.y <= 0)
            return;
        // The requested area and g are both in interface coordinates. A widget at (10,10) of size
        // 100x50, asked for (0,0,60,30), is clipped to (10,10) with size 50x20.
        const iVec2 g = GetPosition(true);
        const int left = std::max(x, g.x), right = std::min(x + width, g.x + size.x);
        const int top = std::max(y, g.y), bottom = std::min(y + height, g.y + size.y);
        if (right - left <= 0 || bottom - top <= 0)
            return;
        if (window)
        {
            window->SetClipping(true);
            window->SetClipRect(left, top, right - left, bottom - top);
        }
        RasterizePendingIcon();
        Draw(x, y, width, height);
        // Children are confined to the client area, the widget less its padding, cut by the
        // requested area.
        const int cl = std::max(g.x + padding[0], x), cr = std::min(g.x + size.x - padding[1], x + width);
        const int ct = std::max(g.y + padding[2], y), cb = std::min(g.y + size.y - padding[3], y + height);
        if (cr - cl <= 0 || cb - ct <= 0)
            return;
        // A collapsed or locked widget still draws itself, but not its children.
        if (expanded && updatelock == 0)
        {
            // Later kids are drawn over earlier ones, which is why FindWidgetAtPoint searches the
            // list backwards.
            const auto children = kids;
            for (const auto& kid : children)
            {
                if (kid->hidden)
                    continue;
                const iVec2 k = kid->GetPosition(true);
                if (cr >= k.x && cl < k.x + kid->size.x && k.y < cb && ct < k.y + kid->size.y)
                    kid->DrawArea(cl, ct, cr - cl, cb - ct);
            }
        }
        if (window)
        {
            window->SetClipRect(savedclip);
            window->SetClipping(true);
        }
    }

    void Widget::Draw(int, int, int, int)
    {
    }
}
