#pragma once

// An interface drawn in a world, for fuzz targets of what widgets read: the world and its font are made once and
// kept for the run; each call gives a fresh interface, so nothing one input set carries over to the next.

#include "tests/support/FuzzFolder.h"

#include "gui/Interface.h"
#include "image/Font.h"
#include "scene/World.h"

#include <cstdlib>

namespace Vornek::Fuzzing
{
    inline std::shared_ptr<Interface> FreshInterface()
    {
        static std::shared_ptr<World> world;
        static std::shared_ptr<Font> font;
        if (!world)
        {
            world = CreateWorld();
            font = LoadFont(WString(u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), LOAD_QUIET);
            if (!world || !font)
                std::abort();
            std::atexit([] {
                font.reset();
                world.reset();
            });
        }
        auto ui = CreateInterface(world, font, iVec2(64, 48));
        if (!ui)
            std::abort();
        return ui;
    }
}
