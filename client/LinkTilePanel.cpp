/*
 * Builds a hidden page from the title and tiles that a derived class supplies, and reacts to the
 * mouse on them. Build makes each tile with CreateTile, keeps its widgets in entries and listens
 * to the tile's box. ProcessEvent then finds the tile by comparing the event's source with each
 * stored box, and takes the link and the widgets to light from that same entry.
 */
#include "client/LinkTilePanel.h"

#include "client/ClientState.h"
#include "core/Desktop.h"
#include "gui/Interface.h"
#include "gui/Label.h"
#include "gui/Window.h"
#include "image/Icon.h"

namespace Vornek::Hub
{
    namespace
    {
        const iVec2 tileSize(300, 200);
        const int captionHeight = 40;
        const int hoverTransition = 100;
        // The veil is the icon panel's white background: alpha 0 leaves the picture's colour as it
        // is, 0.15 lightens it.
        const Vec4 veilResting(1, 1, 1, 0);
        const Vec4 veilLit(1, 1, 1, 0.15f);
        const Vec4 captionResting(0.75f, 0.75f, 0.75f, 1);
        const Vec4 captionLit(1, 1, 1, 1);
    }

    void LinkTilePanel::Build(int, int, int width, int height, std::shared_ptr<Widget> parent)
    {
        panel = CreatePanel(0, 0, width, height, parent, PANEL_DEFAULT);
        panel->SetColor(0, 0, 0, 0, WIDGETCOLOR_BACKGROUND);
        panel->SetLayout(1, 1, 1, 1);
        const auto title = CreateLabel(Title(), 0, 20, 200, 40, panel, LABEL_DEFAULT);
        title->SetFontScale(1.8f);
        for (const Tile& tile : Tiles())
        {
            entries.push_back(CreateTile(tile));
            for (const EventId id : {EVENT_MOUSEENTER, EVENT_MOUSELEAVE, EVENT_MOUSEDOWN, EVENT_MOUSEUP})
                Listen(id, entries.back().box);
        }
        // Sets the resting colours without a transition, so the page doesn't start with a fade.
        for (const ImageBox& entry : entries)
        {
            entry.box->SetCursor(CURSOR_HAND);
            entry.icon->SetColor(veilResting);
            entry.label->SetColor(captionResting, WIDGETCOLOR_FOREGROUND);
        }
        panel->SetHidden(true);
    }

    ImageBox LinkTilePanel::CreateTile(const Tile& tile)
    {
        ImageBox entry;
        entry.url = WString(Client::siteAddress) + tile.path;
        entry.box = CreatePanel(tile.position.x, tile.position.y, tileSize.x, tileSize.y, panel, PANEL_BORDER);
        entry.box->SetColor(0.2f, 0.2f, 0.2f, 1.0f);
        entry.box->SetCursor(CURSOR_HAND);
        const iVec2 box = entry.box->GetSize();
        const auto picture = CreatePanel(0, 0, box.x, box.y - captionHeight, entry.box, PANEL_BORDER);
        picture->SetColor(tile.pictureColor);
        picture->SetLayout(1, 1, 1, 1);
        picture->SetCursor(CURSOR_HAND);
        // Picture, icon and caption take no pointer input, so that the box stays the source of the
        // mouse events; ProcessEvent compares with nothing else.
        picture->SetInteractive(false);
        const iVec2 area = picture->GetSize();
        entry.icon = CreatePanel(0, 0, area.x, area.y, picture, PANEL_DEFAULT);
        entry.icon->SetColor(0, 0, 0, 0);
        entry.icon->SetIcon(LoadIcon(u"UI/Icons/Client/" + tile.iconFile), 0, 1.0f);
        entry.icon->SetInteractive(false);
        // In a box 200 high the picture fills the top 160 and the caption runs from 157 to 197.
        entry.label = CreateLabel(tile.caption, 10, box.y - 43, box.x - 10, captionHeight, entry.box, LABEL_MIDDLE);
        entry.label->SetLayout(1, 0, 0, 1);
        entry.label->SetInteractive(false);
        entry.label->SetFontScale(1.1f);
        return entry;
    }

    // False before Build, and whenever the panel has no interface or the interface no window.
    bool LinkTilePanel::WindowActive() const
    {
        const auto ui = panel ? panel->GetInterface() : nullptr;
        const auto window = ui ? ui->GetWindow() : nullptr;
        return window && window == ActiveWindow();
    }

    void LinkTilePanel::Light(const ImageBox& entry, bool lit)
    {
        entry.icon->SetColor(lit ? veilLit : veilResting, WIDGETCOLOR_BACKGROUND, hoverTransition);
        entry.label->SetColor(lit ? captionLit : captionResting, WIDGETCOLOR_FOREGROUND, hoverTransition);
    }

    bool LinkTilePanel::ProcessEvent(const Event& event)
    {
        // Presses are handled ahead of the window check, so a click opens the page even when the
        // window is not the active one.
        if (event.id == EVENT_MOUSEDOWN)
        {
            for (const ImageBox& entry : entries)
                if (entry.box == event.source)
                {
                    // Dims the tile before the browser opens. Once another window is active, a
                    // real leave event would be turned away by the check below and the tile would
                    // stay lit.
                    Event leave = event;
                    leave.id = EVENT_MOUSELEAVE;
                    ProcessEvent(leave);
                    RunFile(entry.url);
                }
            return false;
        }
        if (!WindowActive())
            return true;
        // Mouse-up events are listened to as well, but end here.
        if (event.id != EVENT_MOUSEENTER && event.id != EVENT_MOUSELEAVE)
            return true;
        for (const ImageBox& entry : entries)
            if (entry.box == event.source)
                Light(entry, event.id == EVENT_MOUSEENTER);
        return false;
    }
}
