/*
 * Shows the signed-in user and a column of entries that switch the pages of the client's content
 * panel. Build creates the widgets once, with the first entry marked; SetUser later fills in the
 * photo, name and account kind from a JSON profile. Mouse events arrive in ProcessEvent, which
 * recolours entries on hover and passes a click to SelectEntry. One index ties everything
 * together: caption, entry, indicator bar and content page at the same position belong to each
 * other.
 */
#include "client/SidePanel.h"

#include "client/ClientHelpers.h"
#include "client/ClientState.h"
#include "client/ClientWindow.h"
#include "core/Desktop.h"
#include "core/JsonText.h"
#include "gui/Label.h"
#include "image/Icon.h"
#include "image/Pixmap.h"

#include <algorithm>

namespace Vornek::Hub
{
    namespace
    {
        const int entryTop = 100;
        const int entryHeight = 36;
        const int hoverTransition = 50;
        const Vec4 clear(0, 0, 0, 0);
        const Vec4 entryGrey(0.2f, 0.2f, 0.2f, 0.5f);
        const WString defaultPhoto = u"Icons/defaultphoto.png";

        Vec4 EntryColor(float alpha)
        {
            // Only the alpha varies, so a transition between two of these colours changes the
            // opacity and not the shade; at 0 the entry shows no background.
            return Vec4(0.2f, 0.2f, 0.2f, alpha);
        }

        std::shared_ptr<Panel> CreateEntry(const WString& caption, int index, const std::shared_ptr<Panel>& column)
        {
            // Entries stack without gaps: index 0 sits at 100, index 3 at 100 + 36 * 3 = 208.
            auto entry = CreatePanel(30, entryTop + entryHeight * index, 210, entryHeight, column, PANEL_DEFAULT);
            const auto icon = CreatePanel(0, 0, entryHeight, entryHeight, entry, PANEL_DEFAULT);
            // Icon and label take no mouse input, so events come from the entry itself, the widget
            // that is listened to and looked up in items.
            icon->SetInteractive(false);
            // The caption is also the icon's file name, so changing a caption needs a picture of
            // the same name.
            icon->SetIcon(LoadIcon(u"UI/Icons/Client/" + caption + u".svg"), 0, 1.0f);
            icon->SetColor(clear);
            const iVec2 size = entry->GetSize();
            const auto label = CreateLabel(caption, 40, 0, size.x, size.y, entry, LABEL_MIDDLE);
            label->SetInteractive(false);
            label->SetFontScale(1.1f);
            return entry;
        }
    }

    const std::vector<WString>& SidePanel::Captions()
    {
        // The order is part of the contract: SelectEntry uses the position to pick the content
        // page, and gives position 0 the update highlight.
        static const std::vector<WString> captions{u"Updates", u"Community", u"Learn", u"Settings"};
        return captions;
    }

    WString SidePanel::AccountKind(int groupId)
    {
        switch (groupId)
        {
        case 4: return u"Admin account";
        case 23: return u"Staff account";
        case 25: return u"Partner account";
        default: return u"Personal account";
        }
    }

    void SidePanel::Build(int, int, int width, int height, std::shared_ptr<Widget> parent)
    {
        selectedIndex = 0;
        panel = CreatePanel(0, 0, width, height, parent, PANEL_DEFAULT);
        panel->SetColor(clear);
        panel->SetLayout(1, 0, 1, 1);
        // Hidden until a sign-in shows it; its icons become pixels then.
        panel->SetHidden(true);
        photo = CreatePanel(20, 20, 50, 50, panel, PANEL_BORDER);
        // Half of the 50 by 50 size, which makes the photo round.
        photo->SetCornerRadius(25);
        photo->SetCursor(CURSOR_HAND);
        nameLabel = CreateLabel(WString(), 80, 20, 100, 40, panel, LABEL_ELLIPSIS);
        nameLabel->SetFontScale(1.5f);
        nameLabel->SetFontBold(true);
        accountLabel = CreateLabel(WString(), 80, 50, 150, 40, panel, LABEL_DEFAULT);
        accountLabel->SetFontScale(1.1f);
        Listen(EVENT_MOUSEDOWN, photo);

        const std::vector<WString>& captions = Captions();
        for (int i = 0; i < static_cast<int>(captions.size()); ++i)
        {
            const auto entry = CreateEntry(captions[i], i, panel);
            entry->SetColor(i == 0 ? entryGrey : parent->GetColor(WIDGETCOLOR_BACKGROUND));
            // The entry and its bar are appended in the same round, so index i means the same row
            // in both lists. Neither list is cleared, which is why Build should run once per
            // object.
            items.push_back(entry);
            const auto bar = CreatePanel(26, entry->GetPosition().y, 4, entryHeight, panel, PANEL_DEFAULT);
            bar->SetColor(bar->GetColor(WIDGETCOLOR_SELECTION));
            bar->SetHidden(i != 0);
            indicators.push_back(bar);
            for (const EventId id : {EVENT_MOUSEDOWN, EVENT_MOUSEENTER, EVENT_MOUSELEAVE})
                Listen(id, entry);
        }

        const iVec2 area = panel->GetSize();
        const auto build = CreateLabel(WString(u"Client build ") + WString(Client::clientVersion), 4, area.y - 16,
                                       area.x - 4, 20, panel, LABEL_DEFAULT);
        build->SetLayout(1, 0, 0, 1);
        build->SetColor(0.6f, 0.6f, 0.6f, 1.0f, WIDGETCOLOR_FOREGROUND);
        build->SetFontScale(0.8f);
    }

    std::shared_ptr<Pixmap> SidePanel::CenteredSquare(std::shared_ptr<Pixmap> picture)
    {
        if (!picture || picture->size.x == picture->size.y)
            return picture;
        // A 300 by 200 picture gives side 200 and is copied from x = (300 - 200) / 2 = 50, y = 0.
        // When the square cannot be made or filled, the uncropped picture is returned instead.
        const int side = std::min(picture->size.x, picture->size.y);
        auto square = CreatePixmap(side, side, picture->format);
        if (!square || !picture->CopyRect((picture->size.x - side) / 2, (picture->size.y - side) / 2, side, side,
                                          square, 0, 0))
            return picture;
        return square;
    }

    std::shared_ptr<Pixmap> SidePanel::LoadPhoto(const WString& address)
    {
        // Only an address without a scheme, starting with "//", is fetched; anything else gets the
        // default photo, as does a fetch that fails.
        if (!address.StartsWith(u"//"))
            return LoadPixmap(defaultPhoto);
        auto picture = LoadPixmap(WString(Client::PhotoAddress(address.ToUtf8String())));
        if (!picture)
            picture = LoadPixmap(defaultPhoto);
        return CenteredSquare(picture);
    }

    void SidePanel::SetUser(const nlohmann::json& profile)
    {
        // Gives a pointer into profile, or null when the key is missing or profile is no object,
        // so each field is optional. The pointer is good only while profile lives.
        const auto member = [&profile](const char* key) -> const nlohmann::json* {
            if (!profile.is_object())
                return nullptr;
            const auto found = profile.find(key);
            return found != profile.end() ? &*found : nullptr;
        };
        if (const auto* name = member("name"); name && name->is_string())
            nameLabel->SetText(WString(name->get<std::string>()));
        std::shared_ptr<Pixmap> picture;
        if (const auto* address = member("photoUrl"); address && address->is_string())
            picture = LoadPhoto(WString(address->get<std::string>()));
        // Runs on each call, with a null picture when there is no text address; the other fields
        // are touched only when their value has the expected type.
        photo->SetPixmap(picture, 2, 1);
        if (const auto* address = member("profileUrl"); address && address->is_string())
            profileUrl = WString(address->get<std::string>());
        if (const auto* group = member("primaryGroup"); group && group->is_object())
        {
            const auto id = group->find("id");
            // A number for which JsonInteger gives no value becomes -1, which AccountKind answers
            // with its default, "Personal account".
            if (id != group->end() && id->is_number())
                accountLabel->SetText(AccountKind(int(Core::JsonInteger(*id, INT32_MIN, INT32_MAX).value_or(-1))));
        }
    }

    bool SidePanel::ProcessEvent(const Event& event)
    {
        // The test of photo matters before Build: a null photo would otherwise equal an event
        // without a source.
        if (event.id == EVENT_MOUSEDOWN && photo && event.source == photo)
        {
            if (!profileUrl.empty())
                RunFile(profileUrl);
            return false;
        }
        const auto found = std::find(items.begin(), items.end(), event.source);
        // True is returned for sources that are neither the photo nor an entry; events of the
        // panel's own widgets end with false.
        if (found == items.end())
            return true;
        const int index = static_cast<int>(found - items.begin());
        const auto& entry = *found;
        if (event.id == EVENT_MOUSEENTER)
            entry->SetColor(EntryColor(1.0f), WIDGETCOLOR_BACKGROUND, hoverTransition);
        else if (event.id == EVENT_MOUSELEAVE)
            entry->SetColor(EntryColor(index == selectedIndex ? 0.75f : 0.0f), WIDGETCOLOR_BACKGROUND,
                            hoverTransition);
        else if (event.id == EVENT_MOUSEDOWN)
            SelectEntry(index);
        return false;
    }

    void SidePanel::SelectEntry(int index)
    {
        selectedIndex = index;
        panel->BeginUpdate();
        // Because the other branch is a temporary, pages is a copy of the child list that lives
        // until the function returns, and it is empty when there is no content panel.
        const auto& pages = Client::contentPanel ? Client::contentPanel->kids : std::vector<std::shared_ptr<Widget>>();
        if (index < static_cast<int>(pages.size()))
            pages[index]->SetHidden(false);
        // The bar may still carry the highlight colour from the loop below, so the selection
        // colour is set again.
        indicators[index]->SetColor(panel->GetColor(WIDGETCOLOR_SELECTION));
        indicators[index]->SetHidden(false);
        for (int j = 0; j < static_cast<int>(items.size()); ++j)
        {
            if (j == index)
                continue;
            items[j]->SetColor(EntryColor(0.0f));
            // While an update is available, the first entry's bar is recoloured and not hidden
            // when another entry is chosen. This branch does not unhide a bar that is already
            // hidden. The callback is optional, hence the test before the call.
            if (j == 0 && updateAvailable && updateAvailable())
                indicators[j]->SetColor(panel->GetColor(WIDGETCOLOR_HIGHLIGHT));
            else
                indicators[j]->SetHidden(true);
        }
        panel->EndUpdate();
        // The old pages are hidden only after the new one was shown, so there is no moment in
        // between without a page.
        for (int j = 0; j < static_cast<int>(pages.size()); ++j)
            if (j != index)
                pages[j]->SetHidden(true);
    }
}
