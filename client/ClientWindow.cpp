/*
 * Owns the shared pointers to the client's window and panels, and switches the window between its
 * signed-in and signed-out layouts. The sign-in form and the background go together, as do the
 * side panel and the content area, and one pair is hidden whenever the other is shown.
 */
#include "client/ClientWindow.h"

#include "client/CommunityPanel.h"
#include "client/DownloadsPanel.h"
#include "client/InstallPanel.h"
#include "client/LearnPanel.h"
#include "client/LoginPanel.h"
#include "client/SettingsPanel.h"
#include "client/SidePanel.h"
#include "gui/Panel.h"
#include "gui/Window.h"

namespace Vornek::Client
{
    std::shared_ptr<Window> window;
    std::shared_ptr<Panel> backgroundPanel;
    std::shared_ptr<Panel> contentPanel;
    std::shared_ptr<Panel> overlayPanel;
    std::shared_ptr<Hub::LoginPanel> loginPanel;
    std::shared_ptr<Hub::InstallPanel> installPanel;
    std::shared_ptr<Hub::SidePanel> sidePanel;
    std::shared_ptr<Hub::CommunityPanel> communityPanel;
    std::shared_ptr<Hub::LearnPanel> learnPanel;
    std::shared_ptr<Hub::SettingsPanel> settingsPanel;
    std::shared_ptr<Hub::DownloadsPanel> downloadsPanel;

    void ShowSignedInLayout(bool signedIn)
    {
        // Each part is tested first, so this may be called while the layout is only partly built;
        // missing parts are skipped.
        if (loginPanel && loginPanel->form)
            loginPanel->form->SetHidden(signedIn);
        if (backgroundPanel)
            backgroundPanel->SetHidden(signedIn);
        if (sidePanel && sidePanel->panel)
            sidePanel->panel->SetHidden(!signedIn);
        if (contentPanel)
            contentPanel->SetHidden(!signedIn);
    }

    void BuildContentPages()
    {
        // The content panel must exist by now. Its client size is read once, so the three pages
        // start out equally large.
        const iVec2 area = contentPanel->ClientSize();
        communityPanel = std::make_shared<Hub::CommunityPanel>();
        communityPanel->Build(0, 0, area.x, area.y, contentPanel);
        learnPanel = std::make_shared<Hub::LearnPanel>();
        learnPanel->Build(0, 0, area.x, area.y, contentPanel);
        settingsPanel = std::make_shared<Hub::SettingsPanel>();
        settingsPanel->Build(0, 0, area.x, area.y, contentPanel);
    }
}
