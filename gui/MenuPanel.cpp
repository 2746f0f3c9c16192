/*
 * Paints the rows of a popup menu and turns pointer movement and release into submenus and
 * actions. Draw resets three fixed blocks and walks the items downwards, adding further blocks
 * through DrawRow; RowAt walks the same heights to map a pointer position back to a row. MouseMove
 * keeps the result in hoveredRow, which DrawRow reads to place the highlight and MouseUp reads to
 * find the row to fire. The owner menu is held weakly and decides, through its openItem, whether
 * the highlight may be dropped.
 */
#include "gui/MenuPanel.h"

#include "core/Events.h"
#include "gui/Interface.h"
#include "gui/Menu.h"
#include "gui/Window.h"
#include "image/Icon.h"
#include "math/ScalarMath.h"

#include <algorithm>

namespace Vornek
{
    MenuPanel::MenuPanel()
    {
        blocks.resize(3);
    }

    MenuPanel::~MenuPanel()
    {
        owner.reset();
    }

    float MenuPanel::Scale() const
    {
        const auto ui = GetInterface();
        return ui ? ui->GetScale() : 1.0f;
    }

    // An index outside the items gives null, so callers can pass hoveredRow unchecked even while
    // it is -1. The cast also gives null for an item whose extra object is not a Menu.
    std::shared_ptr<Menu> MenuPanel::RowMenu(int row) const
    {
        if (row < 0 || row >= int(items.size()))
            return nullptr;
        return std::dynamic_pointer_cast<Menu>(items[size_t(row)].extra);
    }

    void MenuPanel::Draw(int, int, int, int)
    {
        const auto ownermenu = owner.lock();
        if (!ownermenu)
            return;
        const float s = Scale();
        // Drops the blocks that the rows added in the previous draw, so that they do not pile up.
        blocks.resize(3);
        for (auto& block : blocks)
            block = WidgetBlock();
        blocks[0].Cover(size, color[WIDGETCOLOR_POPUP], false);
        blocks[0].color.w = 1.0f;
        // The outline begins one pixel above the panel and is one pixel taller, so its bottom
        // still meets the panel's bottom while its top edge falls outside.
        blocks[1].Cover(iVec2(size.x, size.y + 1), color[WIDGETCOLOR_MENUBORDER], true);
        blocks[1].position = iVec2(0, -1);
        blocks[2].position = iVec2(1, 0);
        blocks[2].size = iVec2(size.x - 2, 24);
        blocks[2].color = ownermenu->color[WIDGETCOLOR_HIGHLIGHT];
        // The highlight stays hidden unless DrawRow meets the hovered row and moves the block
        // there.
        blocks[2].hidden = true;

        const int pad40 = Round(40.0f * s);
        int y = Menu::PopupPadding(s);
        for (int i = 0; i < int(items.size()); ++i)
        {
            const auto row = RowMenu(i);
            if (!row)
                continue;
            if (row->text.empty())
            {
                // An empty text marks a separator: a line one pixel high in the middle of its
                // band, from the text column to two pixels before the right edge.
                const int separator = Menu::SeparatorHeight(s);
                AddBlock(iVec2(pad40, y + separator / 2), iVec2(size.x - pad40 - 2, 1),
                         row->color[WIDGETCOLOR_MENUBORDER], false, 0.0f, 1.0f);
                y += separator;
                continue;
            }
            DrawRow(*row, *ownermenu, i, y);
            y += Menu::RowHeight(s);
        }
    }

    void MenuPanel::DrawRow(const Menu& row, const Menu& ownermenu, int index, int y)
    {
        const float s = Scale();
        const auto ui = GetInterface();
        const int pad12 = Round(12.0f * s);
        const int pad40 = Round(40.0f * s);
        const int textheight = int(24.0f * s);
        if (index == hoveredRow)
        {
            blocks[2].position.y = y;
            blocks[2].size.y = textheight;
            blocks[2].hidden = false;
        }
        Vec4 c = row.color[WIDGETCOLOR_FOREGROUND];
        // A disabled row's text is the even mix of foreground and popup colour: a channel of 1.0
        // over 0.2 becomes 0.6.
        if (row.disabled)
            c = row.color[WIDGETCOLOR_FOREGROUND] * 0.5f + row.color[WIDGETCOLOR_POPUP] * 0.5f;
        AddBlock(row.text, iVec2(pad40, y), iVec2(size.x - pad40, textheight), c, TEXT_LEFT | TEXT_MIDDLE);
        if (row.shortcutKey != 0)
            AddBlock(const_cast<Menu&>(row).GetShortcutText(), iVec2(0, y),
                     iVec2(size.x - Round(16.0f * s), textheight), c, TEXT_RIGHT | TEXT_MIDDLE);
        // Centres an icon in the 24 unit row. An icon 16 high with factor 1 at scale 2 starts (24
        // - 16) * 2 * 0.5 = 8 pixels below y.
        const auto iconTop = [&](const std::shared_ptr<Icon>& shown, float factor) {
            return y + Round((24.0f - float(shown->size.y) * factor) * s * 0.5f);
        };
        // The check mark takes the place of the row's own icon, so a selected row does not show
        // that icon.
        if (row.state == WIDGETSTATE_SELECTED)
        {
            if (ui && ui->checkicon)
                AddBlock(ui->checkicon, iVec2(pad12, iconTop(ui->checkicon, 1.0f)), 0.8f,
                         color[WIDGETCOLOR_FOREGROUND]);
        }
        else if (row.icon)
            AddBlock(row.icon, iVec2(pad12, iconTop(row.icon, 1.0f)), 1.0f, Vec4(1, 1, 1, 1));
        // Only child menus earn the row an arrow; other kinds of child widget do not count.
        const bool hasrows = std::any_of(row.kids.begin(), row.kids.end(), [](const std::shared_ptr<Widget>& kid) {
            return std::dynamic_pointer_cast<Menu>(kid) != nullptr;
        });
        if (hasrows && ui && ui->arrowright)
        {
            const bool open = ownermenu.popupOpen && ownermenu.openItem.lock().get() == &row;
            const Vec4 arrow = open ? color[WIDGETCOLOR_SELECTION]
                                    : (color[WIDGETCOLOR_MENUBORDER] + color[WIDGETCOLOR_FOREGROUND]) * 0.5f;
            AddBlock(ui->arrowright, iVec2(size.x - Round(12.0f * s) - pad12, iconTop(ui->arrowright, 0.8f)), 0.8f,
                     arrow);
        }
    }

    // Adds up heights in b until a band holds y, and writes bandtop only on a hit. The popup
    // padding is added after the first item instead of before it, so the first band starts at 0
    // and takes in the padding, while later rows start where Draw puts them.
    int MenuPanel::RowAt(int y, int& bandtop) const
    {
        const float s = Scale();
        const int last = int(items.size()) - 1;
        int b = 0;
        for (int i = 0; i <= last; ++i)
        {
            if (items[size_t(i)].text.empty())
                b += Menu::SeparatorHeight(s);
            else
            {
                // At scale 1.5 a middle band is 36 pixels high and the first or last one 6 + 36 =
                // 42.
                int band = int(24.0f * s);
                if (i == 0 || i == last)
                    band = int(4.0f * s + float(int(24.0f * s)));
                if (b <= y && y < b + band)
                {
                    bandtop = b;
                    return i;
                }
                b += Menu::RowHeight(s);
            }
            if (i == 0)
                b += Menu::PopupPadding(s);
        }
        return -1;
    }

    void MenuPanel::MouseMove(int x, int y)
    {
        const int old = hoveredRow;
        const auto ownermenu = owner.lock();
        // While a submenu is open the old highlight survives a move over a separator or off the
        // panel, so the row that opened it stays marked.
        if (!ownermenu || !ownermenu->openItem.lock())
            hoveredRow = -1;
        int bandtop = 0;
        if (x >= 0 && x < size.x && y >= 0 && y < size.y)
        {
            const int row = RowAt(y, bandtop);
            if (row >= 0)
                hoveredRow = row;
        }
        // Without this return, each move within one row would close and reopen its submenu.
        if (hoveredRow == old)
            return;
        const int hovered = hoveredRow;
        // Closing the owner's open submenu clears this panel's highlight too; the row under the pointer keeps it.
        if (old != -1 && ownermenu)
            ownermenu->ClosePopups();
        hoveredRow = hovered;
        Redraw();
        const auto row = RowMenu(hoveredRow);
        const auto ui = GetInterface();
        const auto window = ui ? ui->GetWindow() : nullptr;
        if (!row || !ownermenu || !window)
            return;
        // A new row that is not null can only have come from a hit in RowAt, so bandtop is valid
        // here. Taking off the padding makes up for the padding above the submenu's own first row.
        const iVec2 p = TransformCoord(iVec2(window->GetSize().x, bandtop - Menu::PopupPadding(Scale())), window,
                                       nullptr);
        ownermenu->OpenPopup(row, p.x, p.y);
    }

    void MenuPanel::MouseLeave(int, int)
    {
        if (hoveredRow == -1)
            return;
        // The pointer may have left for the open submenu, so the highlight stays as long as there
        // is one.
        const auto ownermenu = owner.lock();
        if (ownermenu && ownermenu->openItem.lock())
            return;
        hoveredRow = -1;
        Redraw();
    }

    // A press does nothing; rows fire on release.
    void MenuPanel::MouseDown(int, int, int) {}

    void MenuPanel::MouseUp(int, int, int)
    {
        const auto row = RowMenu(hoveredRow);
        if (!row)
            return;
        // Fetched before any menu is closed below and sent along with the action at the end.
        const auto source = GetPopupSource();
        // Releasing on a disabled row leaves the menus open and sends nothing.
        if (row->disabled)
            return;
        const auto ownermenu = owner.lock();
        if (ownermenu)
        {
            if (const auto above = ownermenu->GetParentMenu())
            {
                above->ClosePopups();
                // Closes the popups from the row's parent up through each menu above it, and hides
                // the popup window of a menu that has no parent widget.
                for (auto chain = row->GetParentMenu(); chain; chain = chain->GetParentMenu())
                {
                    chain->ClosePopups();
                    if (chain->popupWindow && !chain->GetParent())
                        chain->HidePopupWindow();
                }
            }
        }
        // Covers a row directly inside a parentless popup menu, also when the owner has no menu
        // above it and the loop did not run.
        if (const auto menu = row->GetParentMenu(); menu && menu->popupWindow && !menu->GetParent())
            menu->HidePopupWindow();
        // Comes last, so handlers run after the closing calls; the local pointer keeps the row
        // alive until then.
        EmitEvent(EVENT_WIDGETACTION, row, 0, 0, 0, 0, 0, source);
    }
}
