#pragma once

// A model with a render twin, and a world of one octree cell with a camera: the small scenes of the culling walk's
// tests.

#include "CullingTestSupport.h"

#include "render/RenderModel.h"

#include <array>
#include <memory>
#include <vector>

namespace Vornek::Testing
{
    // A model with a render twin, an id and one surface, at a place.
    struct TestModel
    {
        std::shared_ptr<Render::RenderModel> rendertwin = std::make_shared<Render::RenderModel>();
        std::shared_ptr<Culling::CullingModel> culled = std::static_pointer_cast<Culling::CullingModel>(rendertwin->cullingnode);

        TestModel(int id, const Vec3& position, const DrawableMesh& mesh, float half = 0.5f)
        {
            rendertwin->LinkCullingTwin();
            culled->SetIDHandle(HandleAt(id));
            culled->SetMatrix(At(position), true);
            culled->SetBounds(BoxAround(position, half), 0);
            culled->SetBounds(BoxAround(position, half), 1);
            culled->AddMesh(mesh.surface, 0);
        }
    };

    // A world whose root cell (a 2048-unit box) holds the given nodes in band lists, and a camera at the origin
    // looking along +z into an 800 by 600 target.
    struct CellScene
    {
        std::shared_ptr<Culling::CullingWorld> world = std::make_shared<Culling::CullingWorld>();
        std::shared_ptr<Culling::CullingOctreeNode> root = std::make_shared<Culling::CullingOctreeNode>();
        std::shared_ptr<Culling::CullingBuffer> buffer = std::make_shared<Culling::CullingBuffer>(800, 600);
        TestCamera camera;
        DrawableMaterial material;
        DrawableMesh mesh{material.material};

        CellScene()
        {
            root->SetBounds(BoxAround(Vec3(), 1024.0f));
            world->SetOctree(root);
            camera.culled->SetWorld(world);
        }

        void Hold(const std::vector<std::shared_ptr<Culling::CullingNode>>& nodes, int band = 4)
        {
            Culling::CullingOctreeNode::Contents lists;
            std::array<int32_t, 8> counts{};
            lists[size_t(band)] = nodes;
            counts[size_t(band)] = int32_t(nodes.size());
            root->SetContents(counts, lists);
        }

        // The ids the view filed for the scene's mesh, nearest first.
        std::vector<uint16_t> Seen(Culling::CullingCamera& viewer)
        {
            Culling::VisibilityList visibility;
            auto list = viewer.Cull(world, buffer, visibility);
            if (!list)
                return {};
            auto found = list->batchmaps[0].find(mesh.surface->serial);
            std::vector<uint16_t> ids = found == list->batchmaps[0].end() ? std::vector<uint16_t>{} : found->second->ids;
            auto statics = list->batchmaps[1].find(mesh.surface->serial);
            if (statics != list->batchmaps[1].end())
                ids.insert(ids.end(), statics->second->ids.begin(), statics->second->ids.end());
            return ids;
        }
        std::vector<uint16_t> Seen() { return Seen(*camera.culled); }
    };
}
