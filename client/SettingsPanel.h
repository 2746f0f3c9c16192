#pragma once

#include "client/UIElement.h"

#include <memory>

namespace Vornek
{
    class Button;
    class Label;
}

namespace Vornek::Hub
{
    // The settings page: two check boxes that write "analyticsEnabled" and "manualRunScripts" into the settings
    // record at once (the record reaches its file with the next save), and the "Sign out" button, which the main
    // loop handles.
    class SettingsPanel : public UIElement
    {
    public:
        bool ProcessEvent(const Event& event) override;
        // Makes the page at 0, 0 of `parent` with the given size (the place given is not used); hidden.
        virtual void Build(int x, int y, int width, int height, std::shared_ptr<Widget> parent);
        // Says under "Sign out" when the sign-in will not outlast the client, and why; hidden otherwise.
        void ShowSignInMemory();

        std::shared_ptr<Panel> panel;
        std::shared_ptr<Button> signOutButton;
        std::shared_ptr<Button> manualScriptsCheckbox;
        std::shared_ptr<Button> analyticsCheckbox;
        std::shared_ptr<Label> signInNote;
    };
}
