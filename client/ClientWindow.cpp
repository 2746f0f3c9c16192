#include "client/ClientWindow.h"

#include "client/InstallPanel.h"
#include "client/LoginPanel.h"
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

    void ShowSignedInLayout(bool signedIn)
    {
        if (loginPanel && loginPanel->form)
            loginPanel->form->SetHidden(signedIn);
        if (backgroundPanel)
            backgroundPanel->SetHidden(signedIn);
        if (contentPanel)
            contentPanel->SetHidden(!signedIn);
    }
}
