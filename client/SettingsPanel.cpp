/*
 * Builds the settings page and links its check boxes to the shared settings record. Build fills
 * the boxes from the record through ShowSetting, and ProcessEvent writes each change back through
 * StoreSetting. ShowSignInMemory can run again at any time after Build to bring the note up to
 * date.
 */
#include "client/SettingsPanel.h"

#include "client/ClientSettings.h"
#include "client/ClientState.h"
#include "gui/Button.h"
#include "gui/Label.h"

namespace Vornek::Hub
{
    namespace
    {
        const char* const manualScriptsKey = "manualRunScripts";
        const char* const analyticsKey = "analyticsEnabled";

        std::shared_ptr<Button> CreateCheckbox(const WString& text, int y, const std::shared_ptr<Panel>& page)
        {
            auto box = CreateButton(text, 0, y, 200, 30, page, BUTTON_CHECKBOX);
            box->SetColor(1, 1, 1, 1, WIDGETCOLOR_BORDER);
            return box;
        }

        // A boolean setting shows as the box's state; a missing setting or one of another kind leaves the box alone.
        void ShowSetting(const char* key, const std::shared_ptr<Button>& box)
        {
            if (!Client::settings.is_object())
                return;
            const auto found = Client::settings.find(key);
            if (found != Client::settings.end() && found->is_boolean())
                box->SetState(found->get<bool>());
        }

        void StoreSetting(const char* key, bool value)
        {
            // Indexing by key throws on a JSON array, number or text, so a record that is not an
            // object is replaced by an empty one first.
            if (!Client::settings.is_object())
                Client::settings = nlohmann::json::object();
            Client::settings[key] = value;
        }
    }

    void SettingsPanel::Build(int, int, int width, int height, std::shared_ptr<Widget> parent)
    {
        panel = CreatePanel(0, 0, width, height, parent, PANEL_DEFAULT);
        panel->SetColor(0, 0, 0, 0, WIDGETCOLOR_BACKGROUND);
        panel->SetLayout(1, 1, 1, 1);
        const auto title = CreateLabel(u"Settings", 0, 20, 200, 40, panel, LABEL_DEFAULT);
        title->SetFontScale(1.8f);
        signOutButton = CreateButton(u"Sign out", 0, 160, 110, 32, panel, BUTTON_DEFAULT);
        signInNote = CreateLabel(WString(), 0, 200, width - 40, 40, panel, LABEL_DEFAULT);
        signInNote->SetLayout(1, 1, 1, 0);
        manualScriptsCheckbox = CreateCheckbox(u"Run install scripts manually", 120, panel);
        analyticsCheckbox = CreateCheckbox(u"Allow usage analytics", 80, panel);
        // Ticked is the default. It has to be set before ShowSetting, which overrides it only with
        // a stored boolean; the other way round, a stored false would be lost from view.
        analyticsCheckbox->SetState(true);

        ShowSetting(analyticsKey, analyticsCheckbox);
        ShowSetting(manualScriptsKey, manualScriptsCheckbox);
        // Half of the panel's own sunken colour, given to the children that exist by now; a widget
        // created after this loop would miss it.
        const Vec4 sunken = panel->GetColor(WIDGETCOLOR_SUNKEN) * 0.5f;
        for (const auto& child : panel->kids)
            child->SetColor(sunken, WIDGETCOLOR_SUNKEN);
        ShowSignInMemory();
        panel->SetHidden(true);
        Listen(EVENT_WIDGETACTION, analyticsCheckbox);
        Listen(EVENT_WIDGETACTION, manualScriptsCheckbox);
    }

    void SettingsPanel::ShowSignInMemory()
    {
        // Text and visibility are both set on each call, so the note can change in either
        // direction.
        const bool remembered = Client::SignInRemembered();
        signInNote->SetText(remembered ? WString()
                                       : WString(u"Your sign-in lasts until the client closes: no Secret Service "
                                                 u"(desktop keyring) is running to keep it safely."));
        signInNote->SetHidden(remembered);
    }

    bool SettingsPanel::ProcessEvent(const Event& event)
    {
        // Only a data value of 1 is stored as true. Events from other sources change nothing here,
        // and true is returned in either case.
        if (event.source == manualScriptsCheckbox)
            StoreSetting(manualScriptsKey, event.data == 1);
        else if (event.source == analyticsCheckbox)
            StoreSetting(analyticsKey, event.data == 1);
        return true;
    }
}
