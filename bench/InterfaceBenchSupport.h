#pragma once

// Shared piece of the interface benchmarks: a hidden window of the given client size with an interface on it, torn
// down in the order the window expects. `window` is empty where no display is reachable.

#include "core/Events.h"
#include "gui/Interface.h"
#include "gui/Window.h"

#include <memory>

namespace Vornek::Benchmarks
{
    struct BenchInterface
    {
        std::shared_ptr<Vornek::Window> window;
        std::shared_ptr<Interface> ui;

        BenchInterface(int width, int height)
        {
            window = CreateWindow("bench", 0, 0, width, height, std::shared_ptr<Vornek::Display>(),
                                  WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS | WINDOW_HIDDEN);
            if (window)
                ui = CreateInterface(window);
        }

        ~BenchInterface()
        {
            ui.reset();
            if (window)
                window->interfaces.clear();
            FlushEvents();
        }

        BenchInterface(const BenchInterface&) = delete;
        BenchInterface& operator=(const BenchInterface&) = delete;
    };
}
