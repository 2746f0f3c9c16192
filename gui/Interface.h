#pragma once

#include "core/Event.h"
#include "core/EventId.h"
#include "core/Object.h"
#include "core/WString.h"
#include "math/Vec4.h"
#include "math/iVec2.h"
#include "math/iVec3.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <vector>

namespace sol
{
    class state;
}

namespace Vornek
{
    class Font;
    class Icon;
    class InterfaceSprites;
    class Material;
    class ShaderFamily;
    class Texture;
    class Stream;
    class Widget;
    class Window;
    class World;

    // The root of a widget tree, on a window (drawn natively into its back buffer) or in a world. It owns the root
    // panel, the colour scheme the widgets copy, the built-in icons, the scale, the keyboard focus and the routing
    // of the window's events to the widgets. Main thread only.
    class Interface : public Object
    {
    public:
        // An interface on neither a window nor a world, without a root (scripts can make one).
        Interface();
        Interface(const Interface&) = delete;
        Interface& operator=(const Interface&) = delete;
        ~Interface() override;

        virtual Event& SetHotKey(int key, int modifiers, const Event& event);
        virtual void SetSize(const iVec2& size);
        virtual void SetColor(const Vec4& color, int index);
        virtual void SetRenderLayers(unsigned layers);
        // Reads "colorScheme" of a JSON file; false (scheme unchanged) when the file holds no such object.
        virtual bool LoadColorScheme(const WString& path, int flags = 0);
        virtual void BeginUpdate();
        // Does nothing when no BeginUpdate is open.
        virtual void EndUpdate();
        virtual void Enable();
        virtual void Disable();
        virtual iVec3 GetMousePosition() const;
        virtual void ResetDrawOrder();
        virtual void Update();
        virtual void SetFocus(std::shared_ptr<Widget> widget);
        virtual std::shared_ptr<Widget> GetFocus();
        virtual int GetLineHeight(std::shared_ptr<Font> font, float fontscale, int style);
        virtual int GetTextHeight(std::shared_ptr<Font> font, float fontscale, int style);
        virtual void SetScale(float scale);
        virtual float GetScale() const;
        virtual void Redraw(int x, int y, int width, int height);
        virtual void SetHidden(bool hidden);
        virtual bool GetHidden() const;
        virtual bool ButtonDown(int button);
        virtual bool Save(nlohmann::json& j, int flags);
        virtual bool Save(const WString& path, int flags);
        virtual bool Save(std::shared_ptr<Stream> stream, int flags);
        virtual void SetCursor(int cursor);
        virtual void UpdateLayout();
        virtual void SetClipRect(int x, int y, int width, int height);
        // Routes one event of a window to the widgets; the result is always true (routing never stops an event).
        virtual bool ProcessEvent(const Event& event);
        virtual bool ProcessEvent(EventId id, std::shared_ptr<Object> source, int data, int x, int y, int width,
                                  int height);
        virtual int GetTextWidth(std::shared_ptr<Font> font, float fontscale, const WString& text, int style);
        virtual std::shared_ptr<Widget> GetHoverWidget() const;
        virtual std::shared_ptr<Window> GetWindow() const;
        virtual std::shared_ptr<Widget> GetWidgetAtPoint(int x, int y);
        virtual bool Load(const nlohmann::json& j);

        // --- What the widgets use ---
        // A shortcut that emits a copy of the event with the widget as source. The widget is held weakly: a
        // released widget's shortcut is forgotten, and one whose AcceptsShortcut answers false does not fire.
        void SetWidgetHotKey(int key, int modifiers, std::shared_ptr<Widget> widget, const Event& event);
        // Appends a top-level widget (expired entries are dropped on the way).
        void AddTopLevel(std::shared_ptr<Widget> widget);
        std::vector<std::shared_ptr<Widget>> GetTopLevel() const;
        void QueueRebuild(std::shared_ptr<Widget> widget);
        std::size_t CountQueuedRebuilds() const { return rebuildqueue.size(); }
        bool IsLocked() const { return updatelock > 0; }
        // The next draw-order number of the 3D blocks.
        int NextDrawOrder() { return ++draworder; }
        // Forgets the hovered widget (the next mouse move finds it again).
        void SetHoverWidget(std::shared_ptr<Widget> widget) { hovered = widget; }
        // Forgets the focused widget without telling it (it was already told).
        void DropFocus() { focused.reset(); }
        // The window has the keys again: the widget that had the focus when the window lost them takes it again,
        // unless the focus has gone elsewhere meanwhile or the widget is gone, hidden or disabled.
        void RestoreFocus();
        std::shared_ptr<World> GetWorld() const { return world; }
        // The material of 3D blocks showing the texture (none: untextured) with that transparency, shared by every
        // such block of the interface while one of them holds it; made (with no base texture yet) when missing.
        std::shared_ptr<Material> BlockMaterial(std::shared_ptr<Texture> texture, bool transparent, bool& made);

        static constexpr int ColorCount = 13;
        // The colours of a new interface, by colour index.
        static const std::array<Vec4, ColorCount>& DefaultScheme();
        // The JSON keys of the colour scheme, by colour index.
        static const std::array<const char*, ColorCount>& ColorNames();
        // A colour-scheme entry: "RRGGBB" or "RRGGBBAA" hexadecimal digits, optionally after one "#"; false for
        // anything else.
        static bool ParseColor(const std::string& text, Vec4& color);

        // Thickness of scroll bars in unscaled pixels, shared by every interface.
        static int scrollbarsize;

        // Publishes "InterfaceClass", "CreateInterface" and "Interface".
        static void BindClass(sol::state* lua);

        std::array<uint8_t, 1024> keystate = {};
        std::map<int, std::map<int, Event>> shortcuts;
        // The widgets of the shortcuts set with SetWidgetHotKey, by key and modifiers.
        std::map<int, std::map<int, std::weak_ptr<Widget>>> shortcutwidgets;
        iVec2 mouseposition;
        std::shared_ptr<Widget> root;
        std::shared_ptr<Font> font;
        iVec2 size;
        std::array<Vec4, ColorCount> scheme;
        float scale = 1.0f;
        std::string defaultfontpath = "Fonts/Arial.ttf";
        bool enabled = true;
        unsigned renderlayers = 1;
        // Whether the focus last moved by the keyboard (Tab): the focused widget then shows a focus ring.
        bool keyboardfocus = false;

        // The widgets' sprites of an interface in a world; null on a window.
        std::shared_ptr<InterfaceSprites> sprites;

        // The built-in icons the kinds draw.
        std::shared_ptr<Icon> checkicon, comboboxarrow, arrowright, arrowleft, arrowup, arrowdown, treeexpanded,
            treecollapsed, knobright, knobdown;

    private:
        friend std::shared_ptr<Interface> CreateInterface(std::shared_ptr<Window> window);
        friend std::shared_ptr<Interface> CreateInterface(std::shared_ptr<World> world, std::shared_ptr<Font> font,
                                                          const iVec2& size);

        void BuildIcons();
        void MakeRoot(const iVec2& rootsize);
        void RedrawTopLevel();

        // Routing, one step per kind of event.
        void OnPaint(int x, int y, int width, int height);
        void OnMouseMove(int x, int y);
        // Makes `under` the hovered widget: the previous one is left, `under` entered (nothing when it already is).
        void MoveHover(const std::shared_ptr<Widget>& under, int x, int y);
        // Widgets appear, vanish and move under a pointer that rests: before a paint and before a press the widget
        // under the pointer is found again, so one that appeared there is entered (and takes the first click).
        void RefreshHover(int x, int y);
        void OnMouseLeave(int x, int y);
        void OnMouseDown(int button, int x, int y);
        void OnMouseUp(int button, int x, int y);
        void OnClick(EventId id, int button, int x, int y);
        void OnWheel(EventId id, int data, int x, int y);
        void OnKeyDown(int key);
        void OnKeyRepeat(int key);
        void OnKeyUp(int key);
        void OnKeyChar(int character);
        // Tab moves the focus to the focused widget's next sibling that is a Tab stop (an editable, enabled, shown
        // text field), wrapping around to the first one before it; without one the focus stays.
        bool MoveFocusByTab();
        bool HandleEnterOrEscape(bool enter);
        // Closes the shown context menu, if any; true when one was open.
        bool CloseContextMenu();
        void FireShortcut(int key);
        int ModifierMask() const;

        int updatelock = 0;
        // Whether the pointer is in the window (a move came since the last leave).
        bool pointerinside = false;
        // The button of the press being routed while the hover is brought up to date for it: the pointer rested
        // there before the press, so the press does not count as held while the widget is entered.
        int arrivingpress = 0;
        std::weak_ptr<Widget> hovered;
        std::weak_ptr<Widget> focused;
        // The widget that had the focus when the window lost it; it takes the focus again when the window comes
        // back (after a message box or another window), unless the focus has gone elsewhere meanwhile.
        std::weak_ptr<Widget> focusbeforedeselect;
        std::weak_ptr<Window> window;
        bool hidden = false;
        std::set<std::weak_ptr<Widget>, std::owner_less<std::weak_ptr<Widget>>> rebuildqueue;
        std::vector<std::weak_ptr<Widget>> toplevel;
        std::shared_ptr<World> world;
        int draworder = 0;
        std::map<std::weak_ptr<Texture>, std::array<std::weak_ptr<Material>, 2>, std::owner_less<std::weak_ptr<Texture>>>
            materialcache;
        // The block materials' shader family, looked for once per interface.
        std::shared_ptr<ShaderFamily> blockfamily;
        bool blockfamilysought = false;
    };

    // An interface on the window, with a root panel that fills its client area; empty for an empty window.
    std::shared_ptr<Interface> CreateInterface(std::shared_ptr<Window> window);
    // An interface drawn in a world with the font; empty for an empty world or font.
    std::shared_ptr<Interface> CreateInterface(std::shared_ptr<World> world, std::shared_ptr<Font> font,
                                               const iVec2& size);
}
