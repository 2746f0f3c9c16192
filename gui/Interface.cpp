/*
 * Holds the state and services of a widget tree: creation on a window, colour scheme, scale,
 * layout, text measuring, shortcuts, saving and loading. Many calls walk the top-level widgets,
 * which are held weakly, or pass the work to the window. Without a window, layout uses the size
 * field, text is measured directly with a font and redraw requests go nowhere. Redraws are dropped
 * while an update is open, and closing the outermost one redraws the top-level widgets.
 */
#include "gui/Interface.h"

#include "core/FileQueries.h"
#include "core/JsonFiles.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "gui/Panel.h"
#include "gui/Widget.h"
#include "gui/Window.h"
#include "image/Font.h"
#include "math/ScalarMath.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace Vornek
{
    int Interface::scrollbarsize = 16;

    const std::array<Vec4, Interface::ColorCount>& Interface::DefaultScheme()
    {
        // Every alpha is at most 1: the hovered slider track is the track colour brightened by half, fully opaque.
        static const std::array<Vec4, ColorCount> scheme = {
            Vec4(0.2f, 0.2f, 0.2f, 1.0f),        Vec4(0.125f, 0.125f, 0.125f, 1.0f), Vec4(0.23f, 0.23f, 0.23f, 1.0f),
            Vec4(0.0f, 0.0f, 0.0f, 1.0f),        Vec4(1.0f, 1.0f, 1.0f, 1.0f),       Vec4(0.16f, 0.4737255f, 1.0f, 1.0f),
            Vec4(0.36f, 0.36f, 0.36f, 1.0f),     Vec4(1.0f, 1.0f, 1.0f, 1.0f),       Vec4(0.407f, 0.407f, 0.407f, 1.0f),
            Vec4(0.4f, 0.4f, 0.4f, 1.0f),        Vec4(0.6f, 0.6f, 0.6f, 1.0f),       Vec4(0.2f, 0.2f, 0.2f, 1.0f),
            Vec4(0.1f, 0.1f, 0.1f, 1.0f),
        };
        return scheme;
    }

    // The order must match DefaultScheme, since one colour index selects from both: index 5 is
    // "selection" here and the blue entry there.
    const std::array<const char*, Interface::ColorCount>& Interface::ColorNames()
    {
        static const std::array<const char*, ColorCount> names = {
            "background", "sunken",      "raised",          "border",             "foreground",
            "selection",  "highlight",   "selectedText",    "sliderArrow",        "sliderTrack",
            "sliderTrackHovered",        "menuBorder",      "popup",
        };
        return names;
    }

    // The colour is written only on success. "#FF8000" gives 1, about 0.502, 0 and, with no alpha
    // digits, alpha 1.
    bool Interface::ParseColor(const std::string& text, Vec4& color)
    {
        const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
        if (digits.size() != 6 && digits.size() != 8)
            return false;
        // Checked first because stoi throws on text that does not start with a number and stops
        // without notice at a later bad character.
        if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c) != 0; }))
            return false;
        const auto channel = [&](std::size_t i) { return float(std::stoi(digits.substr(i * 2, 2), nullptr, 16)) / 255.0f; };
        color = Vec4(channel(0), channel(1), channel(2), digits.size() == 8 ? channel(3) : 1.0f);
        return true;
    }

    Interface::Interface() : scheme(DefaultScheme())
    {
        scrollbarsize = 16;
    }

    Interface::~Interface()
    {
        // An interface made without a window or world has no root.
        if (root)
            root->ReleaseTree();
    }

    std::shared_ptr<Interface> CreateInterface(std::shared_ptr<Window> window)
    {
        if (!window)
            return nullptr;
        auto ui = std::make_shared<Interface>();
        window->SetDoubleBuffer(true);
        // The window must be set before MakeRoot, whose redraw goes through it.
        ui->window = window;
        ui->BuildIcons();
        window->interfaces.push_back(ui);
        ui->MakeRoot(window->ClientSize());
        return ui;
    }

    // Needs an interface already owned by a shared_ptr, because SharedFromThis passes it on to the
    // panel.
    void Interface::MakeRoot(const iVec2& rootsize)
    {
        auto panel = std::make_shared<Panel>();
        panel->Initialize(WString(), 0, 0, rootsize.x, rootsize.y, std::static_pointer_cast<Interface>(SharedFromThis()),
                          PANEL_DEFAULT);
        // Position and size are written again directly, so the panel has exactly these values
        // whatever Initialize made of them.
        panel->position = iVec2(0, 0);
        panel->size = rootsize;
        panel->edgedistance[0] = 0;
        panel->edgedistance[2] = 0;
        panel->QueueRebuild(false);
        const iVec2 at = panel->GetPosition(true);
        Redraw(at.x, at.y, panel->size.x, panel->size.y);
        panel->SetLayout(1, 1, 1, 1);
        root = panel;
    }

    void Interface::AddTopLevel(std::shared_ptr<Widget> widget)
    {
        std::erase_if(toplevel, [](const std::weak_ptr<Widget>& entry) { return entry.expired(); });
        toplevel.push_back(widget);
    }

    // The result is a separate list of strong pointers, so the widgets stay alive and a caller's
    // loop stays valid while its calls into them add or release widgets.
    std::vector<std::shared_ptr<Widget>> Interface::GetTopLevel() const
    {
        std::vector<std::shared_ptr<Widget>> live;
        for (const auto& entry : toplevel)
        {
            if (auto widget = entry.lock())
                live.push_back(std::move(widget));
        }
        return live;
    }

    void Interface::QueueRebuild(std::shared_ptr<Widget> widget)
    {
        // Only a world ever empties the queue; a window interface draws natively and has nothing to rebuild.
        if (world)
            rebuildqueue.insert(widget);
    }

    void Interface::RedrawTopLevel()
    {
        for (const auto& widget : GetTopLevel())
            widget->Redraw();
    }

    // An earlier shortcut of the same key and modifiers is replaced together with its widget
    // binding. The returned reference stays valid as long as the entry exists, since map nodes do
    // not move.
    Event& Interface::SetHotKey(int key, int modifiers, const Event& event)
    {
        Event& slot = shortcuts[key][modifiers];
        slot = event;
        shortcutwidgets[key].erase(modifiers);
        return slot;
    }

    void Interface::SetWidgetHotKey(int key, int modifiers, std::shared_ptr<Widget> widget, const Event& event)
    {
        // SetHotKey erases the widget binding, so the new one must be stored after it. The stored
        // event keeps no source of its own.
        Event& slot = SetHotKey(key, modifiers, event);
        slot.source.reset();
        shortcutwidgets[key][modifiers] = widget;
    }

    void Interface::SetSize(const iVec2& newsize)
    {
        // On a window the layout follows the client area instead, so this call has no effect
        // there.
        if (window.lock() || newsize == size)
            return;
        size = newsize;
        if (!root)
            return;
        root->SetShape(0, 0, newsize.x, newsize.y);
        UpdateLayout();
        root->QueueRebuild(false);
    }

    void Interface::SetColor(const Vec4& color, int index)
    {
        if (index < 0 || index >= ColorCount)
            RuntimeError("Index out of range.");
        scheme[index] = color;
        if (!root)
            return;
        // Widgets hold copies of the scheme, so a new colour must be pushed down the tree.
        root->ResetColor(index);
        root->Redraw();
    }

    void Interface::SetRenderLayers(unsigned layers)
    {
        renderlayers = layers;
    }

    bool Interface::LoadColorScheme(const WString& path, int)
    {
        const nlohmann::json file = LoadJson(path);
        if (!file.is_object())
            return false;
        const auto found = file.find("colorScheme");
        if (found == file.end() || !found->is_object())
            return false;
        // A missing or non-string entry keeps its present colour, and so does a malformed one,
        // with a warning; the result is still true.
        for (int index = 0; index < ColorCount; ++index)
        {
            const auto entry = found->find(ColorNames()[index]);
            if (entry == found->end() || !entry->is_string())
                continue;
            Vec4 color;
            if (ParseColor(entry->get<std::string>(), color))
                scheme[index] = color;
            else
                Print("Warning: Colour \"" + std::string(ColorNames()[index]) + "\" in \"" +
                      std::string(path.ToUtf8String()) + "\" is not #RRGGBB or #RRGGBBAA.");
        }
        if (root)
        {
            // Several colours may have changed, hence -1 and not a single index.
            root->ResetColor(-1);
            root->Redraw();
        }
        return true;
    }

    void Interface::BeginUpdate()
    {
        // Updates nest: two calls need two EndUpdate calls before redraws resume.
        ++updatelock;
    }

    void Interface::EndUpdate()
    {
        if (updatelock <= 0)
            return;
        // The count must reach 0 before the redraw, because Redraw ignores requests while it is
        // above 0. This one pass makes up for those dropped meanwhile.
        if (--updatelock == 0)
            RedrawTopLevel();
    }

    void Interface::Enable()
    {
        enabled = true;
    }

    void Interface::Disable()
    {
        enabled = false;
    }

    iVec3 Interface::GetMousePosition() const
    {
        return iVec3(mouseposition.x, mouseposition.y, 0);
    }

    void Interface::ResetDrawOrder()
    {
        draworder = 0;
        for (const auto& widget : GetTopLevel())
            widget->UpdateDepth(true);
    }

    void Interface::Update()
    {
        // While an update is open the queue is kept for a later call.
        if (updatelock >= 1 || rebuildqueue.empty())
            return;
        // The queue is moved out first, so a Build3D that queues a widget adds it for the next
        // Update and does not disturb this loop.
        const auto queued = std::move(rebuildqueue);
        rebuildqueue.clear();
        for (const auto& entry : queued)
        {
            if (auto widget = entry.lock())
                widget->Build3D();
        }
        if (!window.lock())
            ResetDrawOrder();
    }

    int Interface::GetTextHeight(std::shared_ptr<Font> textfont, float fontscale, int style)
    {
        if (const auto owner = window.lock())
            return owner->GetFontHeight(textfont, float(Round(fontscale * scale)), style);
        const auto measured = (world && textfont) ? textfont : font;
        if (!measured)
            return 0;
        // The font size is scaled and rounded, then the height is raised by half and cut to a
        // whole number: fontscale 1 at scale 1.5 measures at size 21, and a height of 17 gives 25.
        return int(1.5f * measured->GetHeight(Round(fontscale * 14.0f * scale)));
    }

    int Interface::GetLineHeight(std::shared_ptr<Font> textfont, float fontscale, int style)
    {
        if (const auto owner = window.lock())
            return owner->GetLineHeight(textfont, fontscale * scale, style);
        return GetTextHeight(textfont, fontscale, style);
    }

    int Interface::GetTextWidth(std::shared_ptr<Font> textfont, float fontscale, const WString& text, int style)
    {
        if (const auto owner = window.lock())
            return owner->GetTextWidth(textfont, text, fontscale * scale, style);
        const auto measured = textfont ? textfont : font;
        if (!measured)
            return 0;
        return measured->GetTextWidth(text, Round(fontscale * 14.0f * scale));
    }

    // Saves the widgets, changes the scale and loads them back under it, then lets each top-level
    // widget adapt through UpdateScale. The open update holds back redraws until all of this is
    // done.
    void Interface::SetScale(float newscale)
    {
        if (newscale == scale)
            return;
        BeginUpdate();
        nlohmann::json saved;
        Save(saved, 0);
        scale = newscale;
        if (!Load(saved))
            Print("Error: Failed to reload user interface.");
        for (const auto& widget : GetTopLevel())
            widget->UpdateScale();
        EndUpdate();
    }

    float Interface::GetScale() const
    {
        return scale;
    }

    void Interface::Redraw(int x, int y, int width, int height)
    {
        if (updatelock > 0)
            return;
        if (const auto owner = window.lock())
            owner->Invalidate(x, y, width, height);
    }

    void Interface::SetHidden(bool hide)
    {
        hidden = hide;
        if (!hide)
            RedrawTopLevel();
    }

    bool Interface::GetHidden() const
    {
        return hidden;
    }

    bool Interface::ButtonDown(int button)
    {
        // Without a window no button counts as held.
        const auto owner = window.lock();
        // Asked while widgets are laid out and drawn: handling waiting messages here would paint a half-laid-out tree
        // (and take the pending paint with it) or run input in the middle of a layout.
        return owner && button != arrivingpress && owner->MouseButtonHeld(button);
    }

    bool Interface::Save(nlohmann::json& j, int flags)
    {
        nlohmann::json widgets = nlohmann::json::array();
        for (const auto& widget : GetTopLevel())
        {
            nlohmann::json record;
            widget->Save(record, flags);
            widgets.push_back(std::move(record));
        }
        j["interface"] = {{"widgets", std::move(widgets)}, {"scale", double(scale)}};
        return true;
    }

    bool Interface::Save(const WString& path, int flags)
    {
        const auto stream = WriteFile(path);
        if (!stream)
            return false;
        const bool saved = Save(stream, flags);
        if (saved)
            stream->Close();
        return saved;
    }

    bool Interface::Save(std::shared_ptr<Stream> stream, int flags)
    {
        if (!stream)
            return false;
        nlohmann::json j;
        Save(j, flags);
        stream->WriteString(String(j.dump(1, '\t')), false);
        return true;
    }

    // Records are matched to the top-level widgets by position, so the widgets must be the same,
    // in the same order, as when saved. Too few records give false after the earlier widgets were
    // already loaded; extra ones are ignored. The stored scale is not applied here, which SetScale
    // relies on, since its record holds the old one.
    bool Interface::Load(const nlohmann::json& j)
    {
        const auto envelope = j.is_object() ? j.find("interface") : j.end();
        if (!j.is_object() || envelope == j.end() || !envelope->is_object())
            return false;
        const auto widgets = envelope->find("widgets");
        std::size_t i = 0;
        for (const auto& widget : GetTopLevel())
        {
            if (widgets == envelope->end() || !widgets->is_array() || widgets->size() <= i)
                return false;
            if (!widget->Load((*widgets)[i]))
                return false;
            ++i;
        }
        return true;
    }

    void Interface::SetCursor(int cursor)
    {
        if (const auto owner = window.lock())
            owner->SetCursor(MouseCursor(cursor));
    }

    void Interface::UpdateLayout()
    {
        const auto owner = window.lock();
        const iVec2 container = owner ? owner->ClientSize() : size;
        const bool sized = container.x != 0 && container.y != 0;
        // A window with an empty client area is skipped, so widgets are not laid out into nothing,
        // and so is a world interface without a size. An interface with neither is laid out even
        // at size 0.
        if (owner ? !sized : (world && !sized))
            return;
        for (const auto& widget : GetTopLevel())
        {
            const iVec2 before = widget->GetSize();
            widget->UpdateLayout();
            // Only a change of size asks for a redraw here.
            if (widget->GetSize() != before)
                widget->Redraw();
        }
    }

    void Interface::SetClipRect(int x, int y, int width, int height)
    {
        if (const auto owner = window.lock())
            owner->SetClipRect(x, y, width, height);
    }

    std::shared_ptr<Widget> Interface::GetHoverWidget() const
    {
        return hovered.lock();
    }

    std::shared_ptr<Window> Interface::GetWindow() const
    {
        return window.lock();
    }
}
