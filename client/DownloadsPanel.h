#pragma once

#include "client/GameManager.h"
#include "client/UIElement.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Vornek
{
    class Button;
    class ComboBox;
    class Label;
    class ProgressBar;
    class TextArea;
    class Timer;
}

namespace Vornek::Client
{
    class DownloadInfo;
}

namespace Vornek::Hub
{
    // The mod browser for the rereleased Quake of Steam application 2310: two rows of mod tiles from the community
    // site's downloads catalogue ("Most Recent", "Highest Rated"); a click on a tile opens a popup over the
    // darkened window whose main button downloads, installs and plays the mod, with a chooser of its maps and an
    // "Uninstall" button. Start-up creates it; a caller brings it up with Build and LoadCatalogue.
    class DownloadsPanel : public UIElement
    {
    public:
        // One mod tile; copies share the widgets.
        class ImageBox : public Object
        {
        public:
            std::shared_ptr<Panel> box;
            std::shared_ptr<Panel> veil;
            std::shared_ptr<Label> label;
            nlohmann::json info;
            int id = 0;
        };

        ~DownloadsPanel() override = default;
        bool ProcessEvent(const Event& event) override;
        // Asks the site for both rows and makes a tile of every result; call after Build.
        virtual void LoadCatalogue();
        // Sizes the popup between 500 x 400 and 800 x 600 scaled pixels and centres it over the window.
        virtual void LayoutPopup();
        virtual bool IsModDownloaded(int id);
        virtual bool IsModInstalled(int id);
        // Makes the popup on the first call.
        virtual void CreatePopup();
        // Fills the popup with the mod's cached catalogue result and install state, and shows it.
        virtual void ShowMod(int id);
        // Configures the game manager and makes the hidden page at 0, 0 of `parent` (the place given is not used).
        virtual void Build(int x, int y, int width, int height, std::shared_ptr<Widget> parent);

        Client::GameManager manager;
        std::shared_ptr<Timer> timer;
        int selectedIndex = -1;
        std::vector<ImageBox> entries;
        std::shared_ptr<ProgressBar> progressBar;
        std::shared_ptr<Button> uninstallButton;
        std::shared_ptr<ComboBox> mapBox;
        std::shared_ptr<Label> titleLabel;
        std::shared_ptr<Panel> screenshot;
        std::shared_ptr<TextArea> descriptionArea;
        std::shared_ptr<Button> actionButton;
        std::shared_ptr<Panel> popup;
        std::shared_ptr<Panel> panel;
        std::shared_ptr<Client::DownloadInfo> download;

    private:
        void LoadRow(int row);
        ImageBox CreateTile(const nlohmann::json& result, int id, int x, int row);
        void Act();
        void Play(int id);
        void PollDownload();
        void Uninstall();
        bool HandleTileEvent(const Event& event);
        void Light(const ImageBox& entry, bool lit);
        int IndexOfBox(const std::shared_ptr<Object>& source) const;
        bool quitListened = false;
    };

    // A catalogue entry's "id": a number that fits an int (a fraction cut toward zero), or a boolean as 0 or 1;
    // 0 for anything else.
    int CatalogueId(const nlohmann::json& result);
    // The catalogue's simple HTML description as plain paragraphs separated by an empty line; list items begin
    // with "- ".
    WString PlainDescription(const WString& html);
    // The arguments that start the game through Steam: "-applaunch", "2310", "-skipmovies", then "-game" and the
    // folder unless it is empty or "id1", then "+map" and the map when one is chosen. Each is one argument, so
    // nothing in a mod's folder or map name is read as a further option.
    std::vector<std::string> SteamLaunchArguments(const WString& folder, const WString& map);
}
