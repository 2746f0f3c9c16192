#pragma once

#include "core/Object.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "render/NodeMotionList.h"
#include "render/RenderStats.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Vornek
{
    class World;
}

namespace Vornek::Culling
{
    class CullingWorld;
    class VisibilityList;
}

namespace Vornek::Render
{
    class EnvironmentFilter;
    class FullscreenPass;
    class RenderBuffer;
    class RenderCamera;
    class RenderLight;
    class RenderShader;
    class RenderTerrain;
    class GPUCommandBuffer;
    class RenderMesh;
    class RenderNode;
    class RenderOctreeNode;
    class RenderTexture;
    struct VkRenderer;

    // The render-thread twin of a world: it owns the culling world, holds the newest visibility list, the world's
    // lighting settings, its sub-worlds and its moving and modified nodes, and keeps the clock that draws moving
    // nodes between the main thread's updates.
    class RenderWorld : public Object
    {
    public:
        // Hook kinds: run while the frame is recorded, or with the frame's transfers.
        static constexpr int RenderHook = 1;
        static constexpr int TransferHook = 2;

        using Hook = std::function<void(const VkRenderer&, std::shared_ptr<Object>)>;
        struct HookRecord
        {
            Hook function;
            bool keep = false;
            std::weak_ptr<Object> extra;
            bool hasextra = false;
            // How many frames still in flight keep the object alive for the hook's commands: those references do not
            // count as the caller keeping it.
            std::shared_ptr<int> framesholding = std::make_shared<int>(0);
        };

        RenderWorld();
        // Its packed nodes take their motion back first: members destroyed after may hold nodes.
        ~RenderWorld() override;

        virtual void SetOctree(std::shared_ptr<RenderOctreeNode> root);
        virtual void AddSubWorld(std::shared_ptr<RenderWorld> other);
        // Two values the world block carries for the shaders (words 22 and 23).
        virtual void SetBlockValues(float value, int count);
        // The node whose first id, a vector and a pair the world block carries (words 16 to 21).
        virtual void SetBlockNode(std::shared_ptr<RenderNode> node, const Vec3& vector, const Vec2& pair);
        // Hands each environment map that is set, in index order, to the receiver.
        void RegisterEnvironmentMaps(const std::function<void(const std::shared_ptr<RenderTexture>&)>& receiver) const;
        // Starts the frame's statistics afresh and forgets the ids of the list taken; the target is not read.
        void ResetFrameState(const std::shared_ptr<RenderBuffer>& target);
        virtual void AddHook(int id, Hook function, std::shared_ptr<Object> extra, bool keep);
        // Calls the hooks of one kind in the order they were added (1: while the frame is recorded, 2: with the
        // frame's transfers). A hook whose object is gone is dropped uncalled; one added without "keep" runs once.
        // The command buffer keeps each live object until the frame has finished with it.
        void RunHooks(int id, const VkRenderer& renderer, GPUCommandBuffer& commands);
        virtual void Release();
        virtual void SetSkyMesh(std::shared_ptr<RenderMesh> mesh);
        virtual void SetCubeMesh(std::shared_ptr<RenderMesh> mesh);
        virtual void SetSphereMesh(std::shared_ptr<RenderMesh> mesh);
        // Index 0 is also the sky's texture, and the sky then neither tests nor writes depth.
        virtual void SetEnvironmentMap(std::shared_ptr<RenderTexture> texture, int index);
        virtual void SetIblIntensity(float intensity);
        virtual void SetAmbientLight(const Vec3& light);
        // A change restarts the frame counters.
        virtual void RecordStats(bool record);
        // Drops the visibility list of the world's last drawn frame (another world was drawn since).
        virtual void ReleaseVisibility();

        // Cameras (not lights) join their world when they are set up; held weakly.
        void AddCamera(const std::shared_ptr<RenderCamera>& camera);
        // The live cameras in the order they joined (the frame draws them in RenderCamera::DrawsBefore's order).
        std::vector<std::shared_ptr<RenderCamera>> GetCameras();
        // Probes join their world when they are set up; held weakly.
        void AddProbe(const std::shared_ptr<RenderLight>& probe);
        // The live probes, in the order they joined.
        std::vector<std::shared_ptr<RenderLight>> GetProbes();
        bool IsRecordingStats() const { return recordstats; }
        RenderStats& GetStats() { return stats; }

        // Set by the world on the main thread before the twin is shared.
        std::weak_ptr<World> world;
        // The culling twin, made with the twin; the render thread sends it to the culling thread as the world to
        // cull.
        const std::shared_ptr<Culling::CullingWorld> cullingworld;
        // The frame-rate window: its start (milliseconds, 0 = none) and the frames presented since.
        uint64_t frameratestart = 0;
        int frameratecount = 0;
        // At a recorded frame's start (milliseconds): opens the window when there is none; once a second or more
        // has passed, publishes the frames presented in it per second and opens the next.
        void UpdateFrameRate(uint64_t framestart);

        // Terrains with a changed region of the first and of the second kind, each listed once per region
        // (RenderTerrain::InvalidateRegion, InvalidateSecondaryRegion), for whoever uploads and clears the regions.
        std::vector<std::weak_ptr<RenderTerrain>> changedterrains, changedterrainsecondary;
        // Nodes moving in this frame, and nodes whose instance records changed since the last upload (each once).
        NodeMotionList motionlist;
        std::vector<std::shared_ptr<RenderNode>> modifiednodes;
        // The newest visibility list the culling thread made for this world and the frame's target.
        std::shared_ptr<Culling::VisibilityList> visibilitylist;
        // The skeleton ids of the newest list taken, until a frame that draws from it hands them to its result.
        std::shared_ptr<std::set<uint16_t>> ids;
        // Rendered frames; a node's first transform update in a frame is told apart from later ones by it.
        uint64_t framecount = 0;
        // The frame value (the main-thread world's render counter) of the frame being drawn.
        uint64_t frame = 0;
        // Draws every moving node at `tween` of the way to its newest transform.
        void UpdateMotion(float tween);
        // The frame's clock: takes the time, works out how far between their previous and newest transform the
        // nodes that moved in the last batch are drawn (`tween`, 0 to 1 over one 60 Hz step from a reference
        // time re-anchored at every batch; 1 when the engine is not multithreaded), and draws them there, writing
        // their records (into the device's instance buffer, or the one given). The nodes stay moving: the frames
        // until the next batch draw them further on.
        virtual void Update();
        void Update(GPUBuffer* buffer);
        // Before a batch: every moving node reaches its newest transform, and the motion list is emptied.
        void SettleMotion();
        // The sub-worlds, in the order they were added.
        const std::vector<std::shared_ptr<RenderWorld>>& GetSubWorlds() const { return subworlds; }
        // The time source of the clock (milliseconds); the system's clock unless a test gives another.
        std::function<double()> clock;
        // Time of the last Update, the time the tween is measured from, and the frame's tween.
        double time = 0.0;
        double tweenreference = 0.0;
        float tween = 1.0f;
        // A batch of commands ran since the last Update.
        bool batchdone = true;
        // Empties the motion list (the nodes on it have their newest transforms now).
        void ClearMotionList();
        // Writes the instance record of every modified node into the instance buffer (the device's, or the one
        // given).
        void FlushNodeUpdates();
        void FlushNodeUpdates(GPUBuffer* buffer);
        // UpdateMotion, ClearMotionList and FlushNodeUpdates in one walk: each moving node's record is written
        // right after it is drawn anew and the node leaves the motion list (into the device's instance buffer, or
        // the one given).
        void UpdateNodes(float tween);
        void UpdateNodes(float tween, GPUBuffer* buffer);
        // The 128 bytes at the start of the instance buffer the shaders read as the world's block: time, ambient
        // light, environment maps' bindless slots, image-based lighting, the frame count.
        std::array<uint32_t, 32> FillWorldBlock();
        // Image-based lighting from the background cube for a world given neither filtered map: follows the
        // background (returning the cube maps made) and, in the frame, filters it (render/RenderWorldEnvironment.cpp).
        std::vector<std::shared_ptr<RenderTexture>> PrepareEnvironment();
        void RecordEnvironment(GPUCommandBuffer& commands, FullscreenPass& pass,
                               const std::shared_ptr<RenderShader>& shader);
        // The filtered maps in the places of the environment maps (diffuse 1, specular 2), where made.
        std::array<std::shared_ptr<RenderTexture>, 7> FilteredEnvironment() const;
        // Milliseconds since the world was made.
        double starttime = 0.0;
        uint32_t blockframe = 0;

    protected:
        // Culling-side half of the twin's operations (render/RenderWorldCulling.cpp).
        void SendCullingOctree();
        void SendCullingSubWorld(const std::shared_ptr<RenderWorld>& other);
        void SendCullingSky();
        void SendCullingBackground(bool present);

        std::shared_ptr<RenderOctreeNode> octree;
        std::vector<std::shared_ptr<RenderWorld>> subworlds;
        std::map<int, std::vector<HookRecord>> hooks;
        float blockvalue = 0.0f;
        int blockcount = 8;
        std::shared_ptr<RenderNode> blocknode;
        Vec3 blockvector;
        Vec2 blockpair;
        std::shared_ptr<RenderMesh> skymesh, cubemesh, spheremesh;
        std::shared_ptr<RenderTexture> environment[7];
        std::shared_ptr<EnvironmentFilter> environmentfilter;
        float iblintensity = 1.0f;
        Vec3 ambientlight;
        bool recordstats = false;
        RenderStats stats;
        std::vector<std::weak_ptr<RenderCamera>> cameras;
        std::vector<std::weak_ptr<RenderLight>> probes;
    };
}
