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
    class CommunityPanel;
    class DownloadsPanel;
    class InstallPanel;
    class LearnPanel;
    class LoginPanel;
    class SettingsPanel;
    class SidePanel;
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
    extern std::shared_ptr<Hub::SidePanel> sidePanel;
    extern std::shared_ptr<Hub::CommunityPanel> communityPanel;
    extern std::shared_ptr<Hub::LearnPanel> learnPanel;
    extern std::shared_ptr<Hub::SettingsPanel> settingsPanel;
    // The mod browser: made at start-up but not built; a caller builds it and loads its catalogue.
    extern std::shared_ptr<Hub::DownloadsPanel> downloadsPanel;

    // Builds the community, learn and settings pages into the content area, after its updates page (child 0), so
    // that child i is the page of the side panel's entry i.
    void BuildContentPages();

    // Shows the signed-in layout or the signed-out one.
    void ShowSignedInLayout(bool signedIn);
}
