#pragma once

#include "math/iVec2.h"
#include "render/RenderNode.h"

#include <memory>
#include <vector>

namespace Vornek::Culling
{
    class CullingModel;
}

namespace Vornek::Render
{
    class RenderMesh;
    class RenderTerrain;

    // The render twin of a model: the render meshes of each level and the level-0 distance. Made with its
    // renderable count 1 and shadows on, before it is shared.
    class RenderModel : public RenderNode
    {
    public:
        // Levels of detail beyond this many are refused (a script could otherwise ask for any number).
        static constexpr int MaxLevels = 64;

        RenderModel();
        ~RenderModel() override = default;

        // Also takes the model's instance ids.
        void SetWorld(std::shared_ptr<RenderWorld> world) override;

        // Appends the mesh to the level's list, growing the list of levels.
        virtual void AddMesh(std::shared_ptr<RenderMesh> mesh, int level);
        // Back to one empty level.
        virtual void Clear();
        virtual void SetLodDistance(int level, float distance);

        size_t CountLevels() const { return levels.size(); }
        const std::vector<std::shared_ptr<RenderMesh>>& MeshesOf(int level) const { return levels.at(level); }

        // A terrain patch's record carries its terrain's id and its patch coordinates.
        std::shared_ptr<RenderNode> GetOwner() const override;
        iVec2 GetPatch() const override { return patch; }
        void SetPatch(int32_t column, int32_t row) override;

        // A terrain patch's twin: its terrain's twin and its patch coordinates, written before it is shared.
        std::weak_ptr<RenderTerrain> terrain;
        iVec2 patch;

    protected:
        // A terrain's twin makes a culling twin of its own kind.
        explicit RenderModel(std::shared_ptr<Culling::CullingNode> twin);

        // Culling-side half of the twin's operations (render/RenderModelCulling.cpp); a twin that is no culling
        // model (a terrain's) takes no mesh commands.
        void PostToCullingModel(std::function<void(Culling::CullingModel&)> change) const;
        void SendCullingMesh(const std::shared_ptr<RenderMesh>& mesh, int level);

        std::vector<std::vector<std::shared_ptr<RenderMesh>>> levels{1};
    };
}
