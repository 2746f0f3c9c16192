#pragma once

#include "scene/World.h"

#include <memory>
#include <string>
#include <vector>

namespace Vornek::Testing
{
    // A world that notes when its render and pick steps reach the interface redraw, the terrain-edit hook and the
    // octree flush, each still doing its work.
    struct TracingWorld : World
    {
        static std::shared_ptr<TracingWorld> Create()
        {
            auto world = std::make_shared<TracingWorld>();
            if (!world->Initialize())
                return nullptr;
            world->physicsthreads->SetInline(true);
            return world;
        }

        void RedrawInterfaces() override
        {
            calls.push_back("RedrawInterfaces");
            World::RedrawInterfaces();
        }
        void DiscardTerrainEdits() override
        {
            World::DiscardTerrainEdits();
            calls.push_back("DiscardTerrainEdits");
        }
        void FlushOctree() override
        {
            calls.push_back("FlushOctree");
            World::FlushOctree();
        }

        std::vector<std::string> calls;
    };
}
