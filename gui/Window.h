#pragma once

#include "core/Object.h"
#include "core/WString.h"
#include "gui/KeyCode.h"
#include "gui/WidgetBlock.h"
#include "gui/WindowStyle.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/iVec2.h"
#include "math/iVec3.h"
#include "math/iVec4.h"
#include "platform/Canvas.h"
#include "platform/WindowMessage.h"

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace sol
{
    class state;
}

namespace Vornek
{
    class Display;
    class Font;
    class Framebuffer;
    class Interface;
    class Mutex;
    class NativeImage;
    class Widget;

    namespace Platform
    {
        class CustomCursor;
        class InstanceChannel;
        struct InstanceMessage;
        class NativeWindow;
        class TextFont;
    }

    // A window of the desktop: top-level (framed or not), a popup owned by another window, a child inside its
    // parent, or full-screen. It turns the window system's messages into engine events, keeps the key and mouse
    // state, and keeps a back buffer that the native painter draws into. Made by CreateWindow only; main thread.
    class Window : public Object, private Platform::WindowMessageSink
    {
    public:
        Window();
        Window(const Window&) = delete;
        Window& operator=(const Window&) = delete;
        sol::table debug(sol::this_state state) const override;
        ~Window() override;

        virtual void UpdateLayout();
        virtual bool Create(std::shared_ptr<Display> display, const WString& title, int x, int y, int width,
                            int height, int style, std::shared_ptr<Window> parent);
        virtual void Enable();
        virtual void Disable();
        virtual void SetText(const WString& text);
        virtual WString GetText() const;
        virtual std::shared_ptr<Window> GetParent() const;
        virtual void SetParent(std::shared_ptr<Window> parent);
        // The live windows made with (or moved under) this window as their parent.
        std::vector<std::shared_ptr<Window>> GetChildren() const;
        virtual Vec3 GetMouseAxis(int divisor = 1000);
        virtual void SetCursor(MouseCursor cursor);
        // The program's own cursor (see Platform::CustomCursor): the kind becomes CURSOR_CUSTOM.
        virtual void SetCursor(std::shared_ptr<Platform::CustomCursor> handle);
        virtual void Paint(int x, int y, int width, int height);
        // The invisible part of the frame on each side (left, top, right, bottom); the window system here draws
        // no invisible frame, so it is zero on every side.
        virtual iVec4 GetBorder();
        virtual std::shared_ptr<Framebuffer> GetFramebuffer() const;
        virtual iVec2 GetSize() const;
        virtual iVec2 ClientSize() const;
        virtual iVec2 GetPosition();
        virtual iVec3 GetMousePosition();
        virtual void SetMousePosition(const iVec2& position);
        virtual void SetMousePosition(int x, int y);

        // --- Shape and state ---
        void SetShape(int x, int y, int width, int height);
        void SetShape(const iVec2& position, const iVec2& size);
        void SetMinSize(int width, int height);
        void SetMinSize(const iVec2& size);
        iVec2 GetMinSize() const { return minsize; }
        void SetHidden(bool hide);
        void Show();
        void Hide();
        bool GetHidden() const { return hidden; }
        void Minimize();
        void Maximize();
        void Restore();
        bool Minimized() const { return minimized; }
        bool Maximized() const { return maximized; }
        // True once after each close request (pumps waiting messages first).
        bool Closed();
        void Close() { closed = true; }
        void Activate();
        uint64_t GetHandle() const;
        // Whether the window system has given this window the keyboard as of the last events it read, even when
        // the matching focus message is still waiting in the queue.
        bool HasKeyboardFocus() const;
        std::shared_ptr<Display> GetDisplay() const { return display; }
        int GetStyle() const { return style; }
        void SetFramebuffer(std::shared_ptr<Framebuffer> framebuffer);
        void Invalidate(int x, int y, int width, int height);
        void SetDoubleBuffer(bool on);
        void UpdateRect();
        // Handles the messages already waiting for every window (this one's children included), unless a pump of
        // this window is already running.
        void PollMessages();

        // --- Input (what the message handling keeps) ---
        // Hands a window event to the attached interfaces, then to the listeners and the queue.
        void EmitEvent(int id, int data = 0, int x = 0, int y = 0, int width = 0, int height = 0);
        bool KeyDown(int key);
        bool KeyHit(int key);
        bool MouseDown(int button);
        // Whether a button is held as far as the messages handled so far tell; unlike MouseDown it handles no
        // waiting message, so widgets may ask while they are laid out or drawn.
        bool MouseButtonHeld(int button) const;
        bool MouseHit(int button);
        void FlushKeys();
        void FlushMouse();
        void HideMouse();
        void ShowMouse();
        // Copied data: programs of this user send bytes to the channel `name` (SendCopiedData), and each arrives as
        // the global event EVENT_COPYDATA (source this window, data the sender's number, extra a Buffer of the
        // bytes). Programs of other users are never heard. False when a live program already receives on `name`.
        bool ReceiveCopiedData(const std::string& name);
        // The copied data that has arrived and was not delivered yet, oldest first.
        std::vector<Platform::InstanceMessage> TakeCopiedData();
        // Handles one message of the window system (the platform layer calls it; tests feed it directly).
        void HandleMessage(const Platform::WindowMessage& message) override;

        // --- Native painter ---
        void SetColor(int r, int g, int b, int mode = 0);
        void SetColor(int grey, int mode = 0);
        void SetAlpha(int alpha) { this->alpha = uint8_t(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha); }
        void SetSecondColor(int r, int g, int b, int alpha);
        void SetClipRect(int x, int y, int width, int height);
        void SetClipRect(const iVec4& rect);
        iVec4 GetClipRect() const { return cliprect; }
        void SetClipping(bool on);
        bool GetClipping() const { return clipping; }
        void SetGradient(bool on) { gradient = on; }
        void Clear();
        void DrawLine(int x1, int y1, int x2, int y2);
        void DrawPolygon(const std::vector<Vec2>& points, bool outline);
        void DrawPolyline(const std::vector<iVec2>& points, float linewidth);
        void DrawRect(int x, int y, int width, int height, int mode = 0, int radius = 0);
        void DrawText(const WString& text, int x, int y, int width, int height, int flags);
        void DrawText(const std::string& utf8, int x, int y, int width, int height, int flags);
        // The image stretched over the rectangle, multiplied by the colour (0..1 each); nearest-neighbour sampling
        // with filter 0, and always when the rectangle has the image's own size; corners clipped round by radius.
        void DrawImage(const std::shared_ptr<Platform::NativeImage>& image, int x, int y, int width, int height,
                       const float colour[4], int filter, int radius);
        void SelectFont(float scale, int bold);
        // Draws the widget's blocks and then its visible children, each cut to its own rectangle (the children to
        // the widget's client area) and to the dirty rectangle.
        void DrawWidget(std::shared_ptr<Widget> widget, int x, int y, int width, int height);
        int GetTextWidth(std::shared_ptr<Font> font, const WString& text, float size, int bold);
        int GetFontHeight(std::shared_ptr<Font> font, float size, int bold);
        int GetLineHeight(std::shared_ptr<Font> font, float size, int bold);
        // The back buffer (the painter's surface); valid after the first paint.
        const Platform::Canvas& GetBackBuffer() const { return backbuffer; }
        Platform::Canvas& GetBackBuffer() { return backbuffer; }

        // Attached interfaces, in attachment order (the interface attaches itself).
        std::list<std::shared_ptr<Interface>> interfaces;

        // Publishes "WindowClass", "CreateWindow", "ActiveWindow", "Window", the WINDOW_ constants and
        // CURSOR_CROSS.
        static void BindClass(sol::state* lua);
        // The engine-wide switch that keeps the system key from the desktop while a full-screen window has focus.
        static bool& BlockSystemKeys();

        // Size of the text-width cache before it is emptied.
        static constexpr size_t TextWidthCacheLimit = 4096;

    private:
        friend std::shared_ptr<Window> ActiveWindow();
        friend iVec2 TransformCoord(const iVec2& point, std::shared_ptr<Window> from, std::shared_ptr<Window> to);

        // The window the engine last saw take the focus.
        static std::weak_ptr<Window>& ActiveSlot();

        // Message handling, one step per kind of message.
        void OnMove(const Platform::WindowMessage& message);
        void OnSize(const Platform::WindowMessage& message);
        void OnFocusGained();
        void OnFocusLost();
        void OnMouseMove(int x, int y);
        void OnMouseLeave();
        void OnButtonDown(int button, int x, int y);
        void OnDoubleClick(int button, int x, int y);
        void OnButtonUp(int button, int x, int y);
        void OnWheel(int delta, int x, int y);
        void OnKeyDown(int key);
        void OnKeyUp(int key);
        void OnCharacter(char16_t character);
        void OnDropFile(const Platform::WindowMessage& message);
        void OnScaleChange(const Platform::WindowMessage& message);
        void TestTripleClick(int button, int x, int y);
        void PressButton(int button, int x, int y);
        void ClearInput();

        // Painter helpers.
        Platform::Rgba DrawColour(uint8_t withalpha) const;
        void RestoreClip();
        void DrawBlock(WidgetBlock& block, const Widget& widget, const iVec2& origin, const iVec4& area, float scale,
                       bool& fontselected);
        void DrawFocusRing(const Widget& widget, const iVec2& origin, const iVec4& area, float scale);
        std::shared_ptr<Platform::TextFont> FontFor(std::shared_ptr<Font> font, float size, int bold);

        WString text;
        iVec2 position;
        iVec2 size;
        iVec2 requestedposition;
        iVec2 requestedsize;
        int style = 0;
        std::shared_ptr<Display> display;
        std::weak_ptr<Window> parent;
        // Windows made with this one as their parent; weak, so a released popup does not stay alive here.
        std::vector<std::weak_ptr<Window>> children;
        std::weak_ptr<Framebuffer> framebuffer;
        std::unique_ptr<Platform::NativeWindow> native;
        std::unique_ptr<Platform::InstanceChannel> copychannel;
        iVec4 windowrect;
        iVec4 clientrect;
        std::array<int, 4> childmargins = {};
        iVec2 minsize;
        bool hidden = false;
        bool closed = false;
        bool minimized = false;
        bool maximized = false;
        bool enabled = true;
        MouseCursor cursor = CURSOR_DEFAULT;
        std::shared_ptr<Platform::CustomCursor> customcursor;
        bool cursorshown = true;
        bool doublebuffered = false;
        Platform::Canvas backbuffer;
        std::shared_ptr<Mutex> mutex;
        bool pumping = false;

        // Input state.
        std::array<bool, 256> keydown = {};
        std::array<bool, 256> keyhit = {};
        std::array<bool, 7> mousedown = {};
        std::array<bool, 7> mousehit = {};
        iVec2 mouseposition = iVec2(-1);
        float wheelposition = 0;
        int wheelnotch = 0;
        float rawx = 0;
        float rawy = 0;
        std::array<iVec2, 7> doubleclickposition = {};
        std::array<uint64_t, 7> doubleclicktime = {};
        bool tracking = false;
        bool firstsizeseen = false;
        iVec2 lastclientsize;
        bool keyboardgrabbed = false;

        // Drawing state.
        Platform::Rgba colour{255, 255, 255, 255};
        uint8_t alpha = 255;
        Platform::Rgba secondcolour{0, 0, 0, 0};
        iVec4 cliprect;
        bool clipping = false;
        bool gradient = false;
        bool painting = false;
        iVec4 paintclip;
        std::map<std::tuple<const void*, int>, std::shared_ptr<Platform::TextFont>> assetfonts;
        std::map<float, std::map<int, std::shared_ptr<Platform::TextFont>>> defaultfonts;
        std::shared_ptr<Platform::TextFont> selectedfont;
        // Keyed by the font too (0 for the interface font), so two fonts of one size never share widths.
        std::map<std::tuple<const void*, float, int, std::u16string>, int> textwidths;
    };

    // A window on the display (the first display when none is given); null when there is none or the window
    // system refuses the window.
    std::shared_ptr<Window> CreateWindow(const WString& title, int x, int y, int width, int height,
                                         std::shared_ptr<Display> display = nullptr, int style = WINDOW_DEFAULT);
    std::shared_ptr<Window> CreateWindow(const WString& title, int x, int y, int width, int height,
                                         std::shared_ptr<Window> parent, int style = WINDOW_DEFAULT);
    // The live window that has the keyboard focus; null when none.
    std::shared_ptr<Window> ActiveWindow();

    // Sends bytes to the window of this user that receives on the channel `name` (Window::ReceiveCopiedData) and
    // waits until it has taken them. False when no window receives there.
    bool SendCopiedData(const std::string& name, int id, const std::string& bytes);
    // A point from the client area of `from` (the screen when null) to the client area of `to` (the screen when
    // null).
    iVec2 TransformCoord(const iVec2& point, std::shared_ptr<Window> from, std::shared_ptr<Window> to);
    iVec2 TransformCoord(int x, int y, std::shared_ptr<Window> from, std::shared_ptr<Window> to);
}
