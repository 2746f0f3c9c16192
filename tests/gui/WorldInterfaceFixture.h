#pragma once

// An interface drawn in a world with DejaVu Sans, render commands going to a recording render thread and the
// physics inline. Each test gets a fresh core state.

#include "../support/RecordingRenderThread.h"
#include "core/CoreState.h"
#include "core/Events.h"
#include "gui/Interface.h"
#include "image/Font.h"
#include "physics/PhysicsThreadManager.h"
#include "scene/World.h"

#include <gtest/gtest.h>

#include <memory>

namespace Vornek::Tests
{
    class WorldInterfaceFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            previous = Core::ReplaceCoreState(nullptr);
            world = CreateWorld();
            world->physicsthreads->SetInline(true);
            font = LoadFont(u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
            ASSERT_TRUE(font) << "DejaVu Sans is part of the build machine's fonts";
            ui = CreateInterface(world, font, iVec2(800, 600));
            ASSERT_TRUE(ui);
        }

        void TearDown() override
        {
            ui.reset();
            world.reset();
            render.Run();
            FlushEvents();
            Core::ReplaceCoreState(previous);
        }

        Testing::RecordingRenderThread render;
        std::shared_ptr<Core::CoreState> previous;
        std::shared_ptr<World> world;
        std::shared_ptr<Font> font;
        std::shared_ptr<Interface> ui;
    };
}
