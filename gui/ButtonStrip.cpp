/*
 * Draws a row of equal icon cells and turns left clicks into events that carry an item index.
 * MouseMove maps the pointer to hoveredIndex, a press on an enabled cell copies that to
 * pressedIndex, and the release reports it and resets it to -1. Enabled flags are kept in a list
 * parallel to the items, which has to be matched to their count before it is indexed. Draw
 * rebuilds the blocks from back to front on each call.
 */
#include "gui/ButtonStrip.h"

#include "core/Events.h"
#include "gui/Interface.h"
#include "gui/KeyCode.h"
#include "image/Icon.h"
#include "math/ScalarMath.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    namespace
    {
        constexpr float BackgroundOpacity = 0.75f;

        Vec4 WithOpacity(Vec4 color, float factor)
        {
            color.w *= factor;
            return color;
        }
    }

    ButtonStrip::ButtonStrip() = default;

    ButtonStrip::~ButtonStrip() = default;

    std::shared_ptr<ButtonStrip> CreateButtonStrip(int x, int y, int width, int height, std::shared_ptr<Widget> parent)
    {
        auto strip = std::make_shared<ButtonStrip>();
        strip->Initialize(x, y, width, height, std::move(parent));
        return strip;
    }

    bool ButtonStrip::Initialize(int x, int y, int width, int height, std::shared_ptr<Widget> parent)
    {
        if (!Widget::Initialize(WString(), x, y, width, height, std::move(parent), 0))
            return false;
        SetColor(color[WIDGETCOLOR_SELECTION], WIDGETCOLOR_FOREGROUND);
        radius = 2;
        return true;
    }

    int ButtonStrip::AddItem(const WString& itemtext, bool selected)
    {
        // Flags left over from items removed by ClearItems must not carry over to the new items.
        itemEnabled.resize(items.size());
        // The item itself is added afterwards, so the flag takes the index that the new item is
        // about to get.
        itemEnabled.push_back(true);
        return Widget::AddItem(itemtext, selected);
    }

    void ButtonStrip::SyncEnabledFlags()
    {
        itemEnabled.resize(items.size(), false);
    }

    void ButtonStrip::SetItemEnabled(int index, bool enabled)
    {
        // Synced before the check, so an index that is valid for the items is also valid in the
        // flag list.
        SyncEnabledFlags();
        CheckItemIndex(index);
        itemEnabled[index] = enabled;
    }

    bool ButtonStrip::GetItemEnabled(int index)
    {
        SyncEnabledFlags();
        CheckItemIndex(index);
        return itemEnabled[index];
    }

    int ButtonStrip::CellWidth() const
    {
        if (items.empty())
            return 0;
        // Rounding means the cells need not fill the bar: 100 pixels over 3 items give 33 each,
        // with one pixel left over.
        return int(Round(double(size.x) / double(items.size())));
    }

    bool ButtonStrip::IsActive(int index) const
    {
        // The item list is read without a check, so the index must belong to an existing item.
        return index == GetSelectedItem() || index == pressedIndex || items[index].state == WIDGETSTATE_SELECTED;
    }

    void ButtonStrip::MouseMove(int x, int y)
    {
        if (x < 0 || y < 0 || x >= size.x || y >= size.y)
            return;
        const int d = CellWidth();
        // The width is 0 without items, and can also round to 0 when there are more than two items
        // per pixel. The division below must not see it.
        if (d <= 0)
        {
            hoveredIndex = -1;
            return;
        }
        const int index = int(std::floor(double(x) / double(d)));
        // Pixels left over by rounding belong to no cell: with three cells of 33, x = 99 gives
        // index 3, which becomes -1.
        hoveredIndex = (index < 0 || index >= int(items.size())) ? -1 : index;
    }

    void ButtonStrip::MouseEnter(int, int) {}

    void ButtonStrip::MouseLeave(int, int)
    {
        hoveredIndex = -1;
    }

    void ButtonStrip::MouseDown(int button, int x, int y)
    {
        if (button != MOUSE_LEFT)
            return;
        // Takes the cell from the press position itself, so the press does not depend on an
        // earlier move.
        MouseMove(x, y);
        if (hoveredIndex != -1 && GetItemEnabled(hoveredIndex))
        {
            pressedIndex = hoveredIndex;
            Redraw();
        }
    }

    void ButtonStrip::MouseUp(int, int, int)
    {
        // The item count is compared again because items may have been removed while the button
        // was held.
        if (hoveredIndex != -1 && pressedIndex != -1 && pressedIndex < int(items.size()))
        {
            if (GetSelectedItem() != hoveredIndex || GetItemEnabled(hoveredIndex))
                EmitWidgetEvent(EVENT_WIDGETACTION, pressedIndex);
        }
        pressedIndex = -1;
        Redraw();
    }

    void ButtonStrip::Draw(int, int, int, int)
    {
        blocks.clear();
        const auto ui = GetInterface();
        const float s = ui ? ui->GetScale() : 1.0f;
        const int n = int(items.size());
        const int W = size.x;
        const int H = size.y;
        const float R = std::trunc(float(radius) * s);
        const Vec4 background = WithOpacity(color[WIDGETCOLOR_BACKGROUND], BackgroundOpacity);
        const Vec4 sunken = color[WIDGETCOLOR_SUNKEN];
        const Vec4 border = color[WIDGETCOLOR_BORDER];

        AddBlock(iVec2(0, 0), size, background, false, R);
        if (n > 0)
        {
            const int d = CellWidth();
            // Two radii wider than a cell, so the rounded inner corners lie under the cover block
            // that starts at d: a cell of 40 with radius 2 gives 44.
            const int endWidth = d + int(2 * R);
            const bool firstActive = IsActive(0);
            // With a single item the first cell is also the last, and it must not be highlighted
            // twice.
            const bool lastActive = n > 1 && IsActive(n - 1);
            if (firstActive)
                AddBlock(iVec2(0, 0), iVec2(endWidth, H), sunken, false, R);
            if (lastActive)
                AddBlock(iVec2(W - endWidth, 0), iVec2(endWidth, H), sunken, false, R);
            // Covers the inner parts of the end highlights: rounded outer corners, square inner edges.
            AddBlock(iVec2(d, 0), iVec2(std::max(W - 2 * d, 0), H), background);
            // The end cells are left out because they have their own highlights. Only the last
            // active inner cell is kept for this block, while DrawCell insets a highlight in each
            // active one.
            int lastMiddle = -1;
            for (int i = 1; i < n - 1; ++i)
                if (IsActive(i))
                    lastMiddle = i;
            if (lastMiddle != -1)
                AddBlock(iVec2(d * lastMiddle, 0), iVec2(d, H), sunken, false,
                         (firstActive || lastActive) ? R : 0.0f);
            for (int i = 0; i < n; ++i)
                DrawCell(i, d, s);
        }
        // Added last, so the outline lies over the cells and highlights.
        AddBlock(iVec2(0, 0), size, border, true, R);
    }

    void ButtonStrip::DrawCell(int i, int d, float s)
    {
        const int n = int(items.size());
        const int H = size.y;
        if (i < n - 1)
            AddBlock(iVec2(d * (i + 1) - 1, 0), iVec2(1, H), color[WIDGETCOLOR_BORDER]);
        // The inset spares the separators: for cells of 33, cell 1 fills x 34 to 64, between the
        // lines at 32 and 65.
        if (i > 0 && i < n - 1 && IsActive(i))
            AddBlock(iVec2(d * i + 1, 1), iVec2(d - 2, H - 2), color[WIDGETCOLOR_SUNKEN]);
        const auto& itemicon = items[i].icon;
        if (!itemicon)
            return;
        // The icon's size after both scales, needed only to centre it: 16 pixels in a cell of 40
        // start 12 from its left edge.
        const int iw = int(Round(float(itemicon->size.x) * fontscale * s));
        const int ih = int(Round(float(itemicon->size.y) * fontscale * s));
        const iVec2 at(d * i + int(Round(double(d - iw) * 0.5)), int(Round(double(H - ih) * 0.5)));
        AddBlock(itemicon, at, fontscale, Vec4(1, 1, 1, 1));
    }
}
