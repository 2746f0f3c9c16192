/*
 * Shows two rows of mods from the community catalogue and takes a chosen one through download,
 * install, play and uninstall. LoadCatalogue saves each result on disk and makes a tile for it;
 * pressing a tile stores its index and opens one shared popup, which ShowMod fills. The popup's
 * main button keeps no state of its own: Act works out what to do from what is installed and
 * downloaded, in the same order in which ShowMod chose the caption. A download runs on a worker
 * while a timer polls it. Build has to run before LoadCatalogue, since the rows go into its panel.
 */
#include "client/DownloadsPanel.h"

#include "client/ClientState.h"
#include "client/ClientWindow.h"
#include "client/CommunityClient.h"
#include "client/DownloadInfo.h"
#include "client/ModPaths.h"
#include "core/Events.h"
#include "core/FileOperations.h"
#include "core/FileQueries.h"
#include "core/JsonFiles.h"
#include "core/JsonText.h"
#include "core/MessageBoxes.h"
#include "core/Paths.h"
#include "core/Thread.h"
#include "core/Timer.h"
#include "gui/Button.h"
#include "gui/ComboBox.h"
#include "gui/Interface.h"
#include "gui/Label.h"
#include "gui/ProgressBar.h"
#include "gui/TextArea.h"
#include "gui/Window.h"
#include "image/Pixmap.h"
#include "platform/ProcessLaunch.h"

#include <algorithm>
#include <cmath>

namespace Vornek::Hub
{
    namespace
    {
        using json = nlohmann::json;

        const iVec2 tileSize(132, 211);
        const int tileGap = 10;
        // The distance between rows: tiles start at 120 + 280 * row and headings at 80 + 280 *
        // row, so the first row's tiles end at 120 + 211 = 331 and the second heading starts at
        // 360.
        const int rowHeight = 280;
        const int pollMilliseconds = 16;
        const int labelEllipsis = 256;
        const int coverAlignment = 2;
        const Vec4 veilResting(1, 1, 1, 0);
        const Vec4 veilLit(1, 1, 1, 0.05f);
        const Vec4 captionResting(0.75f, 0.75f, 0.75f, 1);
        const Vec4 captionLit(1, 1, 1, 1);
        const char* const rowPaths[] = {"/downloads/files?sortBy=updated&sortDir=desc",
                                        "/downloads/files?sortBy=popular&sortDir=desc"};
        const char16_t* const rowTitles[] = {u"Most Recent", u"Highest Rated"};

        // Gives a static null when the value is not an object or lacks the key, so calls can be
        // nested without a test at each level. Otherwise the result refers into the object passed
        // in, which must outlive it.
        const json& Member(const json& object, const char* key)
        {
            static const json none;
            return object.is_object() && object.contains(key) ? object[key] : none;
        }

        WString ReplaceAll(const WString& text, const char16_t* find, const char16_t* replacement)
        {
            return text.Replace(find, replacement);
        }

        bool IsFolderPath(const WString& path)
        {
            return FileType(path, false) == 2;
        }
    }

    // Turns a result's "id" into the number that names the mod's files and marks its tile. true
    // gives 1 and false 0; a value that JsonInteger gives no number for, such as a missing id,
    // becomes 0.
    int CatalogueId(const nlohmann::json& result)
    {
        const json& id = Member(result, "id");
        if (id.is_boolean())
            return id.get<bool>() ? 1 : 0;
        return int(Core::JsonInteger(id, INT32_MIN, INT32_MAX).value_or(0));
    }

    // Turns the listed tags into line breaks and dashes, then trims the lines and parts them with
    // one blank line. "<p>One</p><ul><li>A</li><li>B</li></ul>" becomes "One", "- A" and "- B"
    // with an empty line between each. Tags not listed here stay in the text.
    WString PlainDescription(const WString& html)
    {
        WString text = html;
        text = ReplaceAll(text, u"<p>", u"\n");
        text = ReplaceAll(text, u"<br>", u"\n");
        text = ReplaceAll(text, u"<li>", u"\n- ");
        text = ReplaceAll(text, u"<ul>", u"");
        text = ReplaceAll(text, u"</ul>", u"\n");
        text = ReplaceAll(text, u"</li>", u"\n");
        text = ReplaceAll(text, u"</p>", u"");
        while (text.find(u"\n\n") != WString::npos)
            text = ReplaceAll(text, u"\n\n", u"\n");
        WString joined;
        for (const WString& piece : text.Split(u"\n"))
        {
            const WString line = piece.Trim();
            if (line.empty())
                continue;
            // The separator goes in only once there is text, so the result neither starts nor ends
            // with blank lines.
            if (!joined.empty())
                joined += u"\n\n";
            joined += line;
        }
        return joined;
    }

    // Builds the argument list for Steam. Folder "mymod" and map "start" give -applaunch 2310
    // -skipmovies -game mymod +map start; an empty folder or "id1", the default mod folder, adds
    // no -game. Each value is an element of its own, so the list needs no quoting for a name with
    // spaces.
    std::vector<std::string> SteamLaunchArguments(const WString& folder, const WString& map)
    {
        std::vector<std::string> arguments{"-applaunch", "2310", "-skipmovies"};
        if (!folder.empty() && folder != u"id1")
        {
            arguments.push_back("-game");
            arguments.push_back(folder.ToUtf8String());
        }
        if (!map.empty())
        {
            arguments.push_back("+map");
            arguments.push_back(map.ToUtf8String());
        }
        return arguments;
    }

    void DownloadsPanel::Build(int, int, int width, int height, std::shared_ptr<Widget> parent)
    {
        // Install, uninstall and the installed test all go through this manager, so its game
        // folders are set before any tile exists.
        manager.folderName = u"Quake";
        manager.searchFolders = {u"Quake"};
        manager.steamAppId = 2310;
        manager.gameSubFolder = u"rerelease";
        manager.defaultModFolder = u"id1";
        selectedIndex = -1;
        panel = CreatePanel(0, 0, width, height, parent, PANEL_DEFAULT);
        panel->SetColor(0, 0, 0, 0, WIDGETCOLOR_BACKGROUND);
        panel->SetLayout(1, 1, 1, 1);
        const auto title = CreateLabel(u"Mods", 0, 20, 200, 40, panel, LABEL_DEFAULT);
        title->SetFontScale(1.8f);
        panel->SetHidden(true);
        const auto ui = parent ? parent->GetInterface() : nullptr;
        if (const auto window = ui ? ui->GetWindow() : nullptr)
        {
            Listen(EVENT_WINDOWDESELECT, window);
            Listen(EVENT_WINDOWSIZE, window);
        }
    }

    void DownloadsPanel::LoadCatalogue()
    {
        for (int row = 0; row < 2; ++row)
            LoadRow(row);
    }

    void DownloadsPanel::LoadRow(int row)
    {
        const auto heading = CreateLabel(u"Most Recent", 0, rowHeight * row + 80, 300, 30, panel, LABEL_DEFAULT);
        heading->SetFontScale(1.4f);
        heading->SetText(rowTitles[row]);
        // The sort order is already part of the row's path, so the query is left empty.
        const json reply = Client::CommunityGet(rowPaths[row], Client::GetUserToken().value_or(String()), String());
        const json& results = Member(reply, "results");
        // A failed request gives null, which has no "results": the row then keeps its heading and
        // gets no tiles.
        if (!results.is_array())
            return;
        int x = 0;
        for (const json& result : results)
        {
            const int id = CatalogueId(result);
            // The result is stored on disk as well as in the tile, because ShowMod reads the title
            // and description from the file.
            CreateDir(Client::ModInfoFolder(), true);
            SaveJson(result, Client::ModInfoPath(id));
            entries.push_back(CreateTile(result, id, x, row));
            // The step uses the box's actual size: with the full width of 132 the tiles start at
            // 0, 142, 284 and so on.
            x += entries.back().box->GetSize().x + tileGap;
            for (const EventId event : {EVENT_MOUSEENTER, EVENT_MOUSELEAVE, EVENT_MOUSEDOWN, EVENT_MOUSEUP})
                Listen(event, entries.back().box);
        }
    }

    DownloadsPanel::ImageBox DownloadsPanel::CreateTile(const json& result, int id, int x, int row)
    {
        ImageBox entry;
        entry.info = result;
        entry.id = id;
        entry.box = CreatePanel(x, rowHeight * row + 120, tileSize.x, tileSize.y, panel, PANEL_DEFAULT);
        entry.box->SetColor(0.2f, 0.2f, 0.2f, 0.0f, WIDGETCOLOR_BACKGROUND);
        const iVec2 box = entry.box->GetSize();
        const auto image = CreatePanel(0, 0, box.x, box.y - 40, entry.box, PANEL_BORDER);
        const WString cached = Client::ModScreenshotPath(id);
        // The picture is taken from the cache when a file is there. Otherwise it is loaded from
        // the result's address and saved, which also serves the popup, since ShowMod looks only in
        // the cache.
        auto pixmap = FileType(cached, false) == 1 ? LoadPixmap(cached, LOAD_QUIET) : nullptr;
        if (!pixmap)
        {
            const json& address = Member(Member(result, "primaryScreenshot"), "url");
            pixmap = address.is_string() ? LoadPixmap(WString(address.get<std::string>()), LOAD_QUIET) : nullptr;
            if (pixmap)
                pixmap->Save(cached);
        }
        image->SetPixmap(pixmap, coverAlignment, 1);
        image->SetLayout(1, 1, 1, 1);
        // The image, its veil and the label lie over the box and are made non-interactive so that
        // the pointer reaches the box, the widget that is listened to and that IndexOfBox
        // compares.
        image->SetInteractive(false);
        const iVec2 area = image->GetSize();
        entry.veil = CreatePanel(0, 0, area.x, area.y, image, PANEL_DEFAULT);
        entry.veil->SetColor(0, 0, 0, 0, WIDGETCOLOR_BACKGROUND);
        entry.veil->SetInteractive(false);
        entry.label = CreateLabel(Client::JsonText(Member(result, "title")), 0, box.y - 43, box.x - 10, 40, entry.box,
                                  LABEL_MIDDLE | labelEllipsis);
        entry.label->SetLayout(1, 0, 0, 1);
        entry.label->SetInteractive(false);
        entry.label->SetFontBold(true);
        entry.label->SetFontScale(1.1f);
        return entry;
    }

    // Called on each press of a tile, but the widgets are made only the first time and then reused
    // for whichever mod is shown. The quit listener, also added once, lets ProcessEvent stop a
    // running download.
    void DownloadsPanel::CreatePopup()
    {
        ClearWebCache();
        if (!quitListened)
        {
            Listen(EVENT_QUIT, nullptr);
            quitListened = true;
        }
        if (popup || !Client::overlayPanel)
            return;
        const iVec2 overlay = Client::overlayPanel->GetSize();
        popup = CreatePanel(overlay.x / 2 - 400, overlay.y / 2 - 300, 800, 600, Client::overlayPanel, PANEL_BORDER);
        popup->SetLayout(1, 1, 1, 1);
        const iVec2 size = popup->GetSize();
        actionButton = CreateButton(u"Download", 10, size.y - 50, 140, 40, popup, BUTTON_OK);
        actionButton->SetLayout(1, 0, 0, 1);
        Listen(EVENT_WIDGETACTION, actionButton);
        uninstallButton = CreateButton(u"Uninstall", size.x - 160, size.y - 50, 140, 40, popup, BUTTON_DEFAULT);
        uninstallButton->SetLayout(0, 1, 0, 1);
        Listen(EVENT_WIDGETACTION, uninstallButton);
        screenshot = CreatePanel(0, 0, 800, 300, popup, PANEL_DEFAULT);
        screenshot->SetColor(0, 0, 0, 1, WIDGETCOLOR_BACKGROUND);
        screenshot->SetLayout(1, 1, 1, 0);
        const iVec2 shot = screenshot->GetSize();
        progressBar = CreateProgressBar(0, shot.y - 10, shot.x, 10, screenshot, PROGRESSBAR_DEFAULT);
        progressBar->SetLayout(1, 1, 0, 1);
        progressBar->SetHidden(true);
        titleLabel = CreateLabel(WString(), 10, 310, size.x - 20, 50, popup, labelEllipsis);
        titleLabel->SetLayout(1, 1, 1, 0);
        titleLabel->SetFontScale(2.0f);
        descriptionArea = CreateTextArea(10, 360, size.x - 320, size.y - 430, popup, TEXTAREA_WORDWRAP);
        descriptionArea->SetLayout(1, 1, 1, 1);
        mapBox = CreateComboBox(170, size.y - 45, 200, 30, popup, 0);
        mapBox->SetLayout(1, 0, 0, 1);
    }

    // Fits the popup to its parent and centres it. At scale 1 the width is the parent's less 200,
    // kept between 500 and 800, and the height the parent's less 100, kept between 400 and 600. A
    // parent of 900 by 650 gives 700 by 550 at (100, 50); one 600 wide still gives 500. A larger
    // scale enlarges margins and limits alike.
    void DownloadsPanel::LayoutPopup()
    {
        if (!popup)
            return;
        const auto ui = popup->GetInterface();
        const float scale = ui ? ui->GetScale() : 1.0f;
        const auto parent = popup->GetParent();
        const iVec2 area = parent ? parent->GetSize() : popup->GetSize();
        const auto nearest = [](float v) { return static_cast<int>(std::lround(v)); };
        const auto truncated = [](float v) { return static_cast<int>(v); };
        const int width = std::min(nearest(800 * scale), std::max(truncated(area.x - 200 * scale), nearest(500 * scale)));
        const int height = std::min(nearest(600 * scale), std::max(truncated(area.y - 100 * scale), nearest(400 * scale)));
        popup->SetShape((area.x - width) / 2, (area.y - height) / 2, width, height);
    }

    bool DownloadsPanel::IsModDownloaded(int id)
    {
        // An empty path counts as not downloaded.
        const WString archive = Client::ModArchivePath(id);
        return !archive.empty() && FileType(archive, false) != 0;
    }

    bool DownloadsPanel::IsModInstalled(int id)
    {
        return manager.IsModInstalled(id);
    }

    // Fills the popup for one mod from the files kept under its id, then picks the button's
    // caption: "Play" when installed, else "Install" when the archive is there, else "Download".
    // Act tests in the same order, so call this again after anything that changes the mod's state.
    void DownloadsPanel::ShowMod(int id)
    {
        if (!popup)
            return;
        const json info = LoadJson(Client::ModInfoPath(id));
        if (Member(info, "title").is_string())
            titleLabel->SetText(WString(info["title"].get<std::string>()));
        const WString cached = Client::ModScreenshotPath(id);
        screenshot->SetPixmap(FileType(cached, false) == 1 ? LoadPixmap(cached, LOAD_QUIET) : nullptr, coverAlignment, 1);
        const json& description = Member(info, "description");
        descriptionArea->SetText(PlainDescription(description.is_string() ? WString(description.get<std::string>()) : WString()));
        LayoutPopup();
        popup->SetHidden(false);
        // Play takes the map from this box, so the maps of the mod shown before are removed even
        // when this one is not installed.
        mapBox->SetHidden(true);
        mapBox->ClearItems();
        if (IsModInstalled(id))
        {
            uninstallButton->SetHidden(false);
            const json record = LoadJson(Client::ModRecordPath(id));
            mapBox->ClearItems();
            const json& maps = Member(Member(record, "mod"), "maps");
            // A mod without maps keeps the chooser hidden and is started without one.
            if (maps.is_array() && !maps.empty())
            {
                for (std::size_t i = 0; i < maps.size(); ++i)
                {
                    const WString name = Client::JsonText(maps[i]);
                    // The flag is set for the first map and for one named "start": the maps
                    // "e1m1", "start", "e1m2" give true, true, false.
                    mapBox->AddItem(name, i == 0 || name == u"start");
                }
                mapBox->SetHidden(false);
            }
            actionButton->SetText(u"Play");
            return;
        }
        actionButton->SetText(IsModDownloaded(id) ? u"Install" : u"Download");
        uninstallButton->SetHidden(true);
    }

    // Gives -1 for a null source and for one that is not a tile, such as the timer or a button, so
    // HandleTileEvent can be offered any event.
    int DownloadsPanel::IndexOfBox(const std::shared_ptr<Object>& source) const
    {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (source && entries[i].box == source)
                return static_cast<int>(i);
        return -1;
    }

    void DownloadsPanel::Light(const ImageBox& entry, bool lit)
    {
        entry.veil->SetColor(lit ? veilLit : veilResting, WIDGETCOLOR_BACKGROUND);
        entry.label->SetColor(lit ? captionLit : captionResting, WIDGETCOLOR_FOREGROUND);
    }

    bool DownloadsPanel::ProcessEvent(const Event& event)
    {
        if (event.id == EVENT_QUIT && download)
        {
            // The cancel comes first, or the wait would last for the whole download. Waiting lets
            // the worker delete the partial file before the program ends.
            download->Cancel();
            download->thread->Wait();
        }
        if (timer && event.source == timer)
        {
            PollDownload();
            return false;
        }
        if (uninstallButton && event.source == uninstallButton)
            Uninstall();
        else if (event.id == EVENT_WIDGETACTION && actionButton && event.source == actionButton)
        {
            Act();
            return false;
        }
        if (HandleTileEvent(event))
            return false;
        if (event.id == EVENT_WINDOWSIZE && popup)
            LayoutPopup();
        return true;
    }

    // Tiles answer the pointer only while the client's window is the active one.
    bool DownloadsPanel::HandleTileEvent(const Event& event)
    {
        const auto ui = panel ? panel->GetInterface() : nullptr;
        const auto window = ui ? ui->GetWindow() : nullptr;
        const int index = IndexOfBox(event.source);
        // The index is checked before it is used below; false hands the event back to
        // ProcessEvent.
        if (!window || window != ActiveWindow() || entries.empty() || index < 0)
            return false;
        const ImageBox& entry = entries[static_cast<std::size_t>(index)];
        if (event.id == EVENT_MOUSEDOWN)
        {
            // Act and Uninstall work on this index, so it has to be set before the popup can be
            // used.
            selectedIndex = index;
            if (Client::overlayPanel)
            {
                Client::overlayPanel->SetColor(0, 0, 0, 0, WIDGETCOLOR_BACKGROUND);
                Client::overlayPanel->SetHidden(false);
                Client::overlayPanel->SetColor(0, 0, 0, 0.5f, WIDGETCOLOR_BACKGROUND);
            }
            CreatePopup();
            ShowMod(entry.id);
            return true;
        }
        if (event.id == EVENT_MOUSEENTER)
        {
            Light(entry, true);
            // The other tiles are sent a leave event, so at most one stays lit even if a real one
            // was missed. The nested calls end there, because the leave branch sends nothing
            // further.
            for (const ImageBox& other : entries)
                if (other.box != entry.box)
                    ProcessEvent(Event(EVENT_MOUSELEAVE, other.box));
            return true;
        }
        if (event.id == EVENT_MOUSELEAVE)
        {
            Light(entry, false);
            return true;
        }
        return false;
    }

    // Runs on each timer tick. While the worker is busy it only moves the bar; once the thread has
    // finished it takes the result, ends the polling and gives the button back.
    void DownloadsPanel::PollDownload()
    {
        progressBar->SetProgress(download ? download->GetProgress() : 0.0f);
        if (download && download->thread->GetState() != Thread::Finished)
            return;
        // A download that failed or was cut short leaves no archive: the mod is offered for download again.
        const bool arrived = download && download->GetSuccess();
        // The result was read above because it lives in the job released here. Without the timer
        // no more ticks arrive.
        download.reset();
        timer.reset();
        actionButton->SetText(arrived ? u"Install" : u"Download");
        actionButton->Enable();
    }

    void DownloadsPanel::Uninstall()
    {
        if (selectedIndex < 0 || selectedIndex >= static_cast<int>(entries.size()))
            return;
        const int id = entries[static_cast<std::size_t>(selectedIndex)].id;
        if (manager.UninstallMod(id))
        {
            uninstallButton->SetHidden(true);
            // ShowMod chooses the caption afresh: "Install" if the archive is still there,
            // otherwise "Download".
            ShowMod(id);
        }
        else
            Notify(u"Failed to uninstall mod. Please remove files manually or reinstall the game.", u"Error", true);
    }

    // Does the next step for the selected mod: play if installed, install if downloaded, otherwise
    // download. The installed test comes first, because an installed mod may still have its
    // archive and would otherwise be installed again.
    void DownloadsPanel::Act()
    {
        if (selectedIndex < 0 || selectedIndex >= static_cast<int>(entries.size()))
            return;
        const ImageBox& entry = entries[static_cast<std::size_t>(selectedIndex)];
        const int id = entry.id;
        // Without a downloads folder there is nowhere to keep an archive, and the button does
        // nothing.
        const WString downloads = Client::ModDownloadsFolder();
        if (downloads.empty())
            return;
        if (!IsFolderPath(downloads))
            CreateDir(downloads, true);
        if (IsModInstalled(id))
        {
            Play(id);
            return;
        }
        if (IsModDownloaded(id))
        {
            progressBar->SetHidden(true);
            // The installation runs to its end within this call; after a success ShowMod finds the
            // mod installed and offers "Play".
            if (manager.InstallMod(id))
                ShowMod(id);
            else
                Notify(u"Mod failed to install.", u"Error", true);
            return;
        }
        const json& files = Member(entry.info, "files");
        // The first listed file is the one fetched. With no list or an empty one, Member gives its
        // static null instead of indexing past the end, and the reference does not depend on the
        // temporary.
        const json& address = files.is_array() && !files.empty() ? Member(files[0], "url") : Member(json(), "url");
        download = Client::StartDownload(Client::JsonText(address), Client::ModArchivePath(id));
        timer = CreateTimer(pollMilliseconds);
        progressBar->SetProgress(0);
        progressBar->SetHidden(false);
        Listen(EVENT_TIMERTICK, timer);
        actionButton->SetText(u"Downloading...");
        // The button is shared by all mods and is enabled again only in PollDownload, so no second
        // download can replace the job being polled.
        actionButton->Disable();
    }

    // Starts the mod through Steam once its dependencies are installed. The first missing one
    // stops the start: if it needs 12, which is installed, and 15, which is not, the popup changes
    // to mod 15 and nothing is launched.
    void DownloadsPanel::Play(int id)
    {
        const json record = LoadJson(Client::ModRecordPath(id));
        const json& mod = Member(record, "mod");
        const json& dependencies = Member(mod, "dependencies");
        if (dependencies.is_array())
            for (const json& dependency : dependencies)
            {
                // The bare number is wrapped like a catalogue result, so it is converted by the
                // same rules as the ids of the tiles.
                const int needed = CatalogueId(json{{"id", dependency}});
                if (IsModInstalled(needed))
                    continue;
                Notify(u"This mod requires additional files to be installed before it can be run.",
                       u"Additional Dependencies", false);
                const auto tile = std::find_if(entries.begin(), entries.end(),
                                               [needed](const ImageBox& entry) { return entry.id == needed; });
                // Selecting the dependency's tile makes the next press of the button act on that
                // mod.
                if (tile != entries.end())
                    selectedIndex = static_cast<int>(tile - entries.begin());
                ShowMod(needed);
                return;
            }
        // "subFolder" wins over "modFolder", which is used only when the first gives no text.
        WString folder = Client::JsonText(Member(mod, "subFolder"));
        if (folder.empty())
            folder = Client::JsonText(Member(mod, "modFolder"));
        // With nothing selected the map is empty, and the game is started without a +map argument.
        const WString map = mapBox->GetSelectedItem() >= 0 ? mapBox->GetItemText(mapBox->GetSelectedItem()) : WString();
        const WString steam = manager.GetSteamPath();
        if (steam.empty())
            return;
        const WString script = steam + u"/steam.sh";
        // The script in the Steam folder is preferred when it is a file there; otherwise the bare
        // command name "steam" is used.
        const std::string program = FileType(script, false) == 1 ? Core::NativePath(script) : std::string("steam");
        Platform::StartDetachedProcess(program, SteamLaunchArguments(folder, map));
    }
}
