#pragma once

// A real window on the X server with an interface on it, a widget that writes down what the interface asks of it,
// and a recorder of the events widgets emit. Each test gets a fresh core state (listeners, queue), so nothing a
// test registers reaches the next one.

#include "core/CoreState.h"
#include "core/Events.h"
#include "gui/Interface.h"
#include "gui/Label.h"
#include "gui/Panel.h"
#include "gui/Widget.h"
#include "gui/Window.h"
#include "platform/WindowMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Vornek::Tests
{
    // A widget of a kind made up for the tests: it logs every input operation with its arguments and can answer
    // as a default button.
    class ProbeWidget : public Widget
    {
    public:
        std::vector<std::string> calls;
        bool okbutton = false;
        bool cancelbutton = false;
        bool consumeskeys = false;
        bool handlesenter = false;
        int draws = 0;

        void Log(const std::string& call, int a = 0, int b = 0, int c = 0)
        {
            calls.push_back(call + " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
        }
        void MouseMove(int x, int y) override { Log("move", x, y); Widget::MouseMove(x, y); }
        void MouseEnter(int x, int y) override { Log("enter", x, y); Widget::MouseEnter(x, y); }
        void MouseLeave(int x, int y) override { Log("leave", x, y); Widget::MouseLeave(x, y); }
        void MouseDown(int button, int x, int y) override { Log("down", button, x, y); Widget::MouseDown(button, x, y); }
        void MouseUp(int button, int x, int y) override { Log("up", button, x, y); Widget::MouseUp(button, x, y); }
        void DoubleClick(int button, int x, int y) override { Log("double", button, x, y); }
        void MouseWheel(int delta, int x, int y) override { Log("wheel", delta, x, y); }
        bool KeyDown(int key) override
        {
            Log("keydown", key);
            Widget::KeyDown(key);
            return consumeskeys;
        }
        void KeyUp(int key) override { Log("keyup", key); }
        void KeyChar(int character) override { Log("char", character); }
        void GainFocus() override { Log("gain"); }
        void LoseFocus() override { Log("lose"); }
        void Copy() override { Log("copy"); }
        void Paste() override { Log("paste"); }
        void Cut() override { Log("cut"); }
        void Undo() override { Log("undo"); }
        bool HandleEnter() override { return handlesenter; }
        bool ActivateOkButton() override { return okbutton ? Act() : Widget::ActivateOkButton(); }
        bool ActivateCancelButton() override { return cancelbutton ? Act() : Widget::ActivateCancelButton(); }
        void Draw(int x, int y, int width, int height) override
        {
            ++draws;
            Widget::Draw(x, y, width, height);
        }

        std::vector<std::string> Take()
        {
            auto taken = std::move(calls);
            calls.clear();
            return taken;
        }

    private:
        bool Act()
        {
            EmitWidgetEvent(EVENT_WIDGETACTION, 0);
            return true;
        }
    };

    inline std::shared_ptr<ProbeWidget> CreateProbe(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                                    int style = 0)
    {
        auto probe = std::make_shared<ProbeWidget>();
        if (!probe->Initialize(WString(), x, y, width, height, parent, style))
            return nullptr;
        return probe;
    }

    // One message as the window system hands it over, so the window keeps its key and button state.
    inline void Deliver(Vornek::Window& target, Platform::WindowMessageKind kind, int x = 0, int y = 0, int button = 0,
                        int key = 0)
    {
        Platform::WindowMessage message;
        message.kind = kind;
        message.x = x;
        message.y = y;
        message.button = button;
        message.key = key;
        target.HandleMessage(message);
    }

    // A widget's position and size as one rectangle.
    inline iVec4 Rect(const Widget& w)
    {
        return iVec4(w.position.x, w.position.y, w.size.x, w.size.y);
    }

    // Events of one id (or all) from one source (or all), as listeners saw them.
    struct WidgetEvents : Object
    {
        std::vector<Event> events;

        static bool Record(const Event& event, std::shared_ptr<Object> extra)
        {
            static_cast<WidgetEvents*>(extra.get())->events.push_back(event);
            return true;
        }

        static std::shared_ptr<WidgetEvents> On(EventId id, std::shared_ptr<Object> source = nullptr)
        {
            auto recorder = std::make_shared<WidgetEvents>();
            ListenEvent(id, std::move(source), &WidgetEvents::Record, recorder);
            return recorder;
        }
    };

    class InterfaceFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            previous = Core::ReplaceCoreState(nullptr);
            window = CreateWindow("interface", 0, 0, 320, 200, std::shared_ptr<Vornek::Display>(),
                                  WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS | WINDOW_HIDDEN);
            ASSERT_TRUE(window) << "needs an X server (run under xvfb-run -a)";
            ui = CreateInterface(window);
            ASSERT_TRUE(ui);
            ASSERT_EQ(ui->root->GetSize(), iVec2(320, 200));
        }

        void TearDown() override
        {
            ui.reset();
            if (window)
                window->interfaces.clear();
            window.reset();
            FlushEvents();
            Core::ReplaceCoreState(previous);
        }

        // Hands one window event to the interface, as the window does before queueing it.
        void Send(EventId id, int data = 0, int x = 0, int y = 0, int width = 0, int height = 0)
        {
            ui->ProcessEvent(id, window, data, x, y, width, height);
        }

        std::shared_ptr<Core::CoreState> previous;
        std::shared_ptr<Vornek::Window> window;
        std::shared_ptr<Interface> ui;
    };
}
