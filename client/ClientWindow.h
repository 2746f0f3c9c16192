#pragma once

// The client's window and the areas of its layout, which the panels show and hide.

#include <memory>

namespace Vornek
{
    class Panel;
    class Window;
}

namespace Vornek::Hub
{
    class InstallPanel;
    class LoginPanel;
}

namespace Vornek::Client
{
    extern std::shared_ptr<Window> window;
    // The picture right of the sign-in form, shown while nobody is signed in.
    extern std::shared_ptr<Panel> backgroundPanel;
    // The content area right of the side panel, shown while a user is signed in.
    extern std::shared_ptr<Panel> contentPanel;
    // A transparent panel over the whole window, hidden.
    extern std::shared_ptr<Panel> overlayPanel;
    extern std::shared_ptr<Hub::LoginPanel> loginPanel;
    // The "Updates" page, the content area's first page.
    extern std::shared_ptr<Hub::InstallPanel> installPanel;

    // Shows the signed-in layout or the signed-out one.
    void ShowSignedInLayout(bool signedIn);
}
