/*
 * Puts a scripted display list and a window factory behind the platform layer, so GUI code runs
 * without real windows. The engine's calls on a window change its stored state or add text to the
 * system's shared log, and a test sends input the other way with Send, which hands a message to
 * the window's sink. EventRecorder and RecordingInterface catch what comes out at the event and
 * interface level. A FakeWindowSystem has to exist before the code under test asks for displays or
 * windows. Windows may outlive it, so they share its alive flag and stop logging once that is
 * false.
 */
#pragma once

// A recording stand-in for the window system: windows that keep their rectangles and log every call the engine
// makes on them, and a fixed set of displays. Installed for the life of a FakeWindowSystem.

#include "core/Events.h"
#include "gui/Display.h"
#include "gui/Interface.h"
#include "gui/Window.h"
#include "platform/DisplayList.h"
#include "platform/NativeWindow.h"

#include <memory>
#include <string>
#include <vector>

namespace Vornek::Tests
{
    // Holds the sink and the log by reference and owns neither. The alive flag guards the log, but
    // nothing guards the sink, so Send may be called only while the sink exists.
    class FakeNativeWindow final : public Platform::NativeWindow
    {
    public:
        FakeNativeWindow(const Platform::NativeWindowRequest& request, Platform::WindowMessageSink& sink,
                         std::vector<std::string>& log, std::shared_ptr<const bool> systemalive)
            : request(request), sink(sink), log(log), systemalive(std::move(systemalive))
        {
            // Framed windows get a 4-pixel border and a 30-pixel title bar around the client area.
            if (request.titlebar && request.kind == Platform::NativeWindowKind::TopLevel)
                frame = {4, 30, 4, 4};
            // The requested size is taken as the outer size, so a frame makes the client area
            // smaller and leaves the window as large as requested.
            outer = {request.x, request.y, request.width, request.height};
        }

        // The same number for each fake window, so handles cannot tell two of them apart.
        uint64_t Handle() const override { return 77; }
        void SetTitle(const std::string& utf8) override { Record("title " + utf8); }
        Platform::ScreenRect OuterRect() const override { return outer; }
        // The frame's four fields serve as left, top, right and bottom thickness, not as a
        // rectangle. A framed 300 x 200 window at (10, 10) has its client area at (14, 40), sized
        // 300 - 4 - 4 = 292 by 200 - 30 - 4 = 166.
        Platform::ScreenRect ClientRect() const override
        {
            return {outer.x + frame.x, outer.y + frame.y, outer.width - frame.x - frame.width,
                    outer.height - frame.y - frame.height};
        }
        Platform::ScreenRect FrameExtents() const override { return frame; }
        // Stores the rectangle before logging it, so OuterRect and ClientRect follow at once. No
        // message goes to the sink; a test that needs the engine to hear of a move sends one
        // itself.
        void Place(int x, int y, int width, int height) override
        {
            outer = {x, y, width, height};
            Record("place " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
                          std::to_string(height));
        }
        // Visibility is only logged, not stored, as are the minimised, maximised and enabled
        // states below.
        void Show(bool activate) override { Record(activate ? "show active" : "show"); }
        void Hide() override { Record("hide"); }
        void Minimise() override { Record("minimise"); }
        void Maximise() override { Record("maximise"); }
        void Restore() override { Record("restore"); }
        void SetEnabled(bool enabled) override { Record(enabled ? "enable" : "disable"); }
        // The focus stays set until a test changes the field, because hiding or minimising does
        // not touch it.
        void Activate() override
        {
            focused = true;
            Record("activate");
        }
        // A window a test left alive (through events it still holds) has no focus once its system is gone, so it
        // cannot stand in for the real window system's active window.
        bool HasFocus() const override { return focused && *systemalive; }
        void SetParent(NativeWindow*) override { Record("parent"); }
        void SetMinimumSize(int, int) override { Record("minimum size"); }
        void Invalidate(int x, int y, int width, int height) override
        {
            Record("invalidate " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) +
                          "x" + std::to_string(height));
        }
        void Present(const Platform::Canvas&, int, int, int, int) override { Record("present"); }
        void CaptureMouse(bool capture) override { Record(capture ? "capture" : "release"); }
        void SetCursorShape(int kind) override { Record("cursor " + std::to_string(kind)); }
        void SetCustomCursor(std::shared_ptr<Platform::CustomCursor> cursor) override
        {
            Record(cursor ? "custom cursor" : "no custom cursor");
        }
        void ShowPointer(bool show) override { Record(show ? "show pointer" : "hide pointer"); }
        bool PointerOver() const override { return true; }
        void PointerPosition(int& x, int& y) const override
        {
            x = pointer.x;
            y = pointer.y;
        }
        // Not logged. The position just comes back from PointerPosition.
        void SetPointerPosition(int x, int y) override { pointer = {x, y, 0, 0}; }
        // Each mode is accepted, including sizes that the display list does not offer.
        bool SetFullScreenMode(int width, int height) override
        {
            Record("mode " + std::to_string(width) + "x" + std::to_string(height));
            return true;
        }
        void GrabKeyboard(bool grab) override { Record(grab ? "grab keyboard" : "release keyboard"); }
        int DisplayIndex() const override { return display; }

        // Runs the sink's handler directly, so its effects are there when Send returns.
        void Send(const Platform::WindowMessage& message) { sink.HandleMessage(message); }

        // The log is a member of the FakeWindowSystem, so the reference dangles once that is
        // destroyed. The flag is tested first for that reason.
        void Record(std::string entry)
        {
            if (*systemalive)
                log.push_back(std::move(entry));
        }

        Platform::NativeWindowRequest request;
        Platform::WindowMessageSink& sink;
        std::vector<std::string>& log;
        Platform::ScreenRect outer;
        Platform::ScreenRect frame;
        Platform::ScreenRect pointer;
        // Shared rather than referenced, so that it can still be read after the system has gone.
        std::shared_ptr<const bool> systemalive;
        bool focused = false;
        int display = 0;
    };

    // Two displays side by side unless a test names others: a primary 1920 x 1080 at (0, 0) and a second one at
    // (1920, 0).
    class FakeWindowSystem
    {
    public:
        FakeWindowSystem()
        {
            Platform::DisplayInfo primary;
            primary.id = 1;
            primary.bounds = {0, 0, 1920, 1080};
            primary.workarea = {0, 0, 1920, 1040};
            primary.primary = true;
            primary.modes = {{1920, 1080, 32, 60}, {1280, 720, 32, 60}, {1920, 1080, 32, 144},
                             {1080, 1920, 32, 60}, {1024, 768, 16, 60}};
            // The copy brings the mode list along, so both displays offer the same modes until a
            // test edits one.
            Platform::DisplayInfo second = primary;
            second.id = 2;
            second.primary = false;
            second.bounds = {1920, 0, 1920, 1080};
            second.workarea = second.bounds;
            displays = {primary, second};
            // The source returns the current member at each query, so a test changes the monitors
            // by editing displays in place.
            Platform::SetDisplaySource([this] { return displays; });
            Platform::SetNativeWindowFactory([this](const Platform::NativeWindowRequest& request,
                                                    Platform::WindowMessageSink& sink) {
                auto window = std::make_unique<FakeNativeWindow>(request, sink, log, alive);
                // A plain pointer to the newest window, which the caller owns. It is valid only as
                // long as that window lives, and the next window created replaces it.
                last = window.get();
                return window;
            });
            // Enumerates once with the new source in place, so the engine's displays already match
            // this list when the test begins.
            GetDisplays();
        }

        // Clears the flag first, so a window destroyed or called during the remaining steps no
        // longer logs or claims the focus.
        ~FakeWindowSystem()
        {
            *alive = false;
            // Both callbacks capture this object, so they have to be removed before it goes.
            Platform::SetNativeWindowFactory(nullptr);
            Platform::SetDisplaySource(nullptr);
            // Done in the body, while the members still exist, because they are destroyed only
            // after it ends.
            FlushEvents();
        }

        // Relies on GetDisplays putting the primary first.
        std::shared_ptr<Display> Primary() { return GetDisplays().front(); }

        std::vector<Platform::DisplayInfo> displays;
        std::shared_ptr<bool> alive = std::make_shared<bool>(true);
        std::vector<std::string> log;
        FakeNativeWindow* last = nullptr;
    };

    // Every event a window emits, in order, as listeners see them.
    struct EventRecorder : Object
    {
        std::vector<Event> events;

        // A static function has no object of its own, so the recorder travels as the extra
        // argument. The cast is unchecked and holds because On registers this function with an
        // EventRecorder.
        static bool Record(const Event& event, std::shared_ptr<Object> extra)
        {
            static_cast<EventRecorder*>(extra.get())->events.push_back(event);
            return true;
        }

        // Listens to every event of the source (of every source when empty).
        static std::shared_ptr<EventRecorder> On(std::shared_ptr<Object> source)
        {
            auto recorder = std::make_shared<EventRecorder>();
            ListenEvent(EVENT_NONE, std::move(source), &EventRecorder::Record, recorder);
            return recorder;
        }

        // Keeps order and repeats: for events 5, 7, 5 the filter {5} gives 5, 5. An empty filter
        // lets each event through.
        std::vector<int> Ids(std::initializer_list<int> only = {}) const
        {
            std::vector<int> ids;
            for (const auto& event : events)
            {
                if (only.size() == 0 || std::find(only.begin(), only.end(), int(event.id)) != only.end())
                    ids.push_back(event.id);
            }
            return ids;
        }
    };

    // An interface that records what its window hands it.
    struct RecordingInterface : Interface
    {
        std::vector<int> ids;
        int layouts = 0;
        using Interface::ProcessEvent;
        // Nothing is passed on to the base class, so widgets do not react to events recorded here.
        // The using line keeps the base's other overloads callable, which this override would
        // otherwise hide.
        bool ProcessEvent(EventId id, std::shared_ptr<Object>, int, int, int, int, int) override
        {
            ids.push_back(id);
            return true;
        }
        // Counts requests without running the base layout.
        void UpdateLayout() override { ++layouts; }
    };
}
