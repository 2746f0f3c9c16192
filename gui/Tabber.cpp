/*
 * Draws a strip of tabs above a client area and turns clicks and keys into a selection. Each Draw
 * rebuilds the drawing blocks and, in the same loop, the hit rectangles, so the two agree with the
 * items as they were at that moment. A mouse press therefore draws first and searches the
 * rectangles afterwards. Left clicks and keys meet in Choose, which selects before it reports.
 * Padding keeps the client area below the strip and is worked out again whenever the scale
 * changes.
 */
#include "gui/Tabber.h"

#include "core/Events.h"
#include "gui/Interface.h"
#include "gui/KeyCode.h"
#include "math/ScalarMath.h"

#include <algorithm>

namespace Vornek
{
    namespace
    {
        const int Centered = TEXT_CENTER | TEXT_MIDDLE;

        // Makes a colour ignore the alpha set on the widget, for parts that must hide what lies
        // beneath them.
        Vec4 Opaque(Vec4 c)
        {
            c.w = 1.0f;
            return c;
        }

        WidgetBlock Filled(const iVec2& position, const iVec2& size, const Vec4& color, int radius = 0)
        {
            WidgetBlock block;
            block.position = position;
            block.size = size;
            block.color = color;
            block.radius = radius;
            block.hidden = false;
            return block;
        }

        WidgetBlock Caption(const WString& text, const iVec2& position, const iVec2& size, const Vec4& color)
        {
            WidgetBlock block = Filled(position, size, color);
            block.textalignment = Centered;
            block.SetText(text);
            return block;
        }
    }

    Tabber::Tabber()
    {
        color[WIDGETCOLOR_BACKGROUND] = Vec4(0.2f, 0.2f, 0.2f, 1.0f);
        color[WIDGETCOLOR_BORDER] = Vec4(0.0f, 0.0f, 0.0f, 1.0f);
        color[WIDGETCOLOR_FOREGROUND] = Vec4(1.0f, 1.0f, 1.0f, 1.0f);
        blocks.resize(3);
    }

    Tabber::~Tabber()
    {
        tabRects.clear();
    }

    std::shared_ptr<Tabber> CreateTabber(int x, int y, int width, int height, std::shared_ptr<Widget> parent, int style)
    {
        // Without a parent the tabber would belong to no interface; nothing is made.
        if (!parent)
            return nullptr;
        auto tabber = std::make_shared<Tabber>();
        if (!tabber->Initialize(WString(), x, y, width, height, parent, style))
            return nullptr;
        return tabber;
    }

    float Tabber::Scale() const
    {
        const auto ui = GetInterface();
        return ui ? ui->GetScale() : 1.0f;
    }

    int Tabber::StripHeight() const
    {
        return Round(float(tabHeight) * Scale());
    }

    int Tabber::TabWidth(int index) const
    {
        const auto ui = GetInterface();
        // Without an interface the text cannot be measured and counts as 0 wide.
        const int tw = ui ? ui->GetTextWidth(font, fontscale, items[size_t(index)].text, bold) : 0;
        // The caption's width plus 28 scaled pixels: a text of 50 gives 78 at a scale of 1 and 92
        // at 1.5.
        return int(28.0f * Scale() + float(tw));
    }

    void Tabber::UpdateScale()
    {
        const int H = StripHeight();
        // The raised style leaves one more pixel on each side for the frame around the client
        // area.
        if (style & TABBER_FLAT)
            SetPadding(0, 0, H, 0);
        else
            SetPadding(1, 1, H + 1, 1);
        Widget::UpdateScale();
    }

    void Tabber::Draw(int, int, int, int)
    {
        tabRects.clear();
        if (style & TABBER_FLAT)
            DrawFlat();
        else
            DrawRaised();
    }

    void Tabber::DrawFlat()
    {
        const int H = StripHeight();
        blocks.clear();
        blocks.push_back(Filled(iVec2(0, 0), size, color[WIDGETCOLOR_BACKGROUND]));
        WidgetBlock frame = Filled(iVec2(0, 0), size, color[WIDGETCOLOR_BORDER]);
        frame.wireframe = true;
        frame.hidden = true;
        blocks.push_back(frame);
        // Starts with no width and hidden; the loop gives it the place of the selected tab, so it
        // stays out of sight when no tab is selected.
        WidgetBlock underline = Filled(iVec2(0, H - 4), iVec2(0, 4), color[WIDGETCOLOR_SELECTION]);
        underline.hidden = true;
        blocks.push_back(underline);
        WidgetBlock rule = Filled(iVec2(0, H - 1), iVec2(size.x, 1), color[WIDGETCOLOR_BORDER]);
        rule.hidden = true;
        blocks.push_back(rule);
        // With the constructor's colours this is 0.6 * 1.0 + 0.4 * 0.2 = 0.68 grey for the tabs
        // that are not selected.
        const Vec4 dimmed = color[WIDGETCOLOR_FOREGROUND] * 0.6f + color[WIDGETCOLOR_BACKGROUND] * 0.4f;
        int x = 0;
        for (int i = 0; i < int(items.size()); ++i)
        {
            const int W = TabWidth(i);
            const bool selected = i == GetSelectedItem();
            blocks.push_back(Caption(items[size_t(i)].text, iVec2(x, 1), iVec2(W, H),
                                     selected ? color[WIDGETCOLOR_FOREGROUND] : dimmed));
            if (selected)
            {
                // The underline is block 2. It is reached by index because the push_back calls may
                // move the blocks in memory.
                blocks[2].position.x = x;
                blocks[2].size.x = W;
                blocks[2].hidden = false;
            }
            tabRects.emplace_back(x, 1, W, H);
            x += W;
        }
    }

    void Tabber::DrawRaised()
    {
        const float s = Scale();
        const int H = StripHeight();
        const int r = int(4.0f * s);
        const int t2 = Round(2.0f * s);
        blocks.clear();
        blocks.push_back(Filled(iVec2(0, H), iVec2(size.x, size.y - H), color[WIDGETCOLOR_BACKGROUND]));
        WidgetBlock frame = Filled(iVec2(0, H), iVec2(size.x, size.y - H), color[WIDGETCOLOR_BORDER]);
        frame.wireframe = true;
        blocks.push_back(frame);
        WidgetBlock hiddenbar = Filled(iVec2(0, H - 1), iVec2(size.x, 10), color[WIDGETCOLOR_BORDER]);
        hiddenbar.hidden = true;
        blocks.push_back(hiddenbar);

        const Vec4 background = color[WIDGETCOLOR_BACKGROUND];
        // Unselected tabs are 0.05 darker than the background, stopping at 0: 0.2 becomes 0.15.
        const Vec4 lowered(std::max(background.x - 0.05f, 0.0f), std::max(background.y - 0.05f, 0.0f),
                           std::max(background.z - 0.05f, 0.0f), 1.0f);
        int x = 0;
        for (int i = 0; i < int(items.size()); ++i)
        {
            const int W = TabWidth(i);
            // Taken before the selected tab is shifted and enlarged below, so the hit area keeps
            // the tab's plain place.
            tabRects.emplace_back(x, 0, W, H);
            // Numbers for a scale of 1 and a strip of 32: the rounded top covers rows 2 to 10, the
            // body rows 6 to 32 and the outline rows 2 to 42. The body hides the top's lower round
            // corners, and the outline's lower end falls under the cover block.
            WidgetBlock top = Filled(iVec2(x, t2), iVec2(W, 2 * r), lowered, r);
            WidgetBlock body = Filled(iVec2(x, t2 + r), iVec2(W, H - r - 2), lowered);
            WidgetBlock outline = Filled(iVec2(x, t2), iVec2(W, 2 * r + H), Opaque(color[WIDGETCOLOR_BORDER]), r);
            outline.wireframe = true;
            WidgetBlock caption = Caption(items[size_t(i)].text, iVec2(x + 1, t2),
                                          iVec2(W - 2, r - 2 + H),
                                          Opaque(color[WIDGETCOLOR_FOREGROUND]));
            if (i == GetSelectedItem())
            {
                // The selected tab takes the background colour, rises by t2 and widens by t2, so
                // it stands out from its neighbours.
                top.color = body.color = Opaque(background);
                for (WidgetBlock* block : {&top, &body, &outline, &caption})
                    block->position.y -= t2;
                top.size.y += t2;
                // One pixel more than the rise, so at a scale of 1 the body ends at row 33 and
                // covers the frame's upper line at row 32. Without it a line would part the tab
                // from its page.
                body.size.y += t2 + 1;
                outline.size.y += t2;
                for (WidgetBlock* block : {&top, &body, &outline})
                    block->size.x += t2;
                if (i > 0)
                    for (WidgetBlock* block : {&top, &body, &outline, &caption})
                        block->position.x -= 1;
            }
            blocks.push_back(top);
            blocks.push_back(body);
            blocks.push_back(outline);
            blocks.push_back(caption);
            // Neighbours overlap by one pixel and so share a border line: a first tab 78 wide puts
            // the next at 77, or at 79 when it is selected and 2 pixels wider.
            x = outline.position.x + outline.size.x - 1;
        }
        // Added after the tabs, to cover the ends of the outlines inside the frame.
        WidgetBlock cover = Filled(iVec2(1, H + 1), iVec2(size.x - 2, size.y - H - 2), background);
        cover.gradient = 1.0f;
        blocks.push_back(cover);
    }

    void Tabber::MouseMove(int, int) {}

    void Tabber::MouseDown(int button, int x, int y)
    {
        if (button != MOUSE_LEFT && button != MOUSE_RIGHT)
            return;
        if (x <= 0 || x >= size.x || y <= 0 || float(y) >= float(tabHeight) * Scale())
            return;
        // Brings tabRects up to date in case the items changed since the last drawing.
        Draw(0, 0, size.x, size.y);
        for (int i = 0; i < int(tabRects.size()); ++i)
        {
            const iVec4& rect = tabRects[size_t(i)];
            if (x < rect.x || x >= rect.x + rect.z || y < rect.y || y >= rect.y + rect.w)
                continue;
            // A right click reports the tab under the pointer but leaves the selection alone. The
            // search ends at the first hit, so a column shared by two tabs goes to the left one,
            // and tabRects is not read again after handlers have run.
            if (button == MOUSE_LEFT)
                Choose(i);
            else
                EmitWidgetEvent(EVENT_WIDGETMENU, i);
            return;
        }
    }

    void Tabber::Choose(int index)
    {
        // Selected first, so a handler that asks for the selected item gets the new one.
        SelectItem(index);
        EmitWidgetEvent(EVENT_WIDGETSELECT, index);
    }

    bool Tabber::KeyDown(int key)
    {
        const int n = int(items.size());
        const int selected = GetSelectedItem();
        int target = selected;
        // The steps stop at both ends without wrapping round. With nothing selected (-1) either
        // direction leads to tab 0. With no items the forward step yields -1, which the test for
        // target >= 0 turns away.
        if (key == 9 || key == 39 || key == 40)
            target = std::min(std::max(selected + 1, 0), n - 1);
        else if ((key == 37 || key == 38) && n > 0)
            target = std::min(std::max(selected - 1, 0), n - 1);
        // At either end the target equals the selection, and nothing is reported.
        if (target != selected && target >= 0)
            Choose(target);
        Widget::KeyDown(key);
        return false;
    }
}
