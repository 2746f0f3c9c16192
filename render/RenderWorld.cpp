/*
 * Holds what a world is drawn with: lighting values, sky and helper meshes, environment maps,
 * sub-worlds, cameras, probes and hooks. Setters store their values, and changes to the octree,
 * sub-worlds, sky mesh and background are also passed to the culling side through the SendCulling
 * methods. Hooks wait by kind from AddHook until RunHooks calls them during a frame. Cameras and
 * probes are held weakly, and reading their lists drops the dead entries. No lock is taken here,
 * so calls on one world must not overlap.
 */
#include "render/RenderWorld.h"

#include "core/SystemServices.h"
#include "culling/CullingWorld.h"
#include "culling/VisibilityList.h"
#include "render/RenderCamera.h"
#include "render/RenderLight.h"
#include "render/RenderMaterial.h"
#include "render/RenderMesh.h"
#include "render/RenderOctreeNode.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/TwinTrace.h"

#include <algorithm>
#include <cmath>

namespace Vornek::Render
{
    RenderWorld::RenderWorld() : cullingworld(std::make_shared<Culling::CullingWorld>())
    {
        // Both times start equal, so no time has passed for a new world.
        starttime = time = double(Millisecs());
    }

    void RenderWorld::SetOctree(std::shared_ptr<RenderOctreeNode> root)
    {
        octree = std::move(root);
        // Sent after the member is set, since the call takes no argument and so has just the
        // world's own state to work from.
        SendCullingOctree();
        ReportTwinCall(this, "RenderWorld::SetOctree", TwinText(static_cast<const void*>(octree.get())));
    }

    void RenderWorld::AddSubWorld(std::shared_ptr<RenderWorld> other)
    {
        ReportTwinCall(this, "RenderWorld::AddSubWorld", TwinText(static_cast<const void*>(other.get())));
        // Reporting and sending come before the move below, which leaves other empty.
        SendCullingSubWorld(other);
        subworlds.push_back(std::move(other));
    }

    void RenderWorld::SetBlockValues(float value, int count)
    {
        blockvalue = value;
        blockcount = count;
        ReportTwinCall(this, "RenderWorld::SetBlockValues", TwinArguments(value, count));
    }

    void RenderWorld::SetBlockNode(std::shared_ptr<RenderNode> node, const Vec3& vector, const Vec2& pair)
    {
        blocknode = std::move(node);
        blockvector = vector;
        blockpair = pair;
    }

    void RenderWorld::RegisterEnvironmentMaps(
        const std::function<void(const std::shared_ptr<RenderTexture>&)>& receiver) const
    {
        for (const auto& map : environment)
            if (map)
                receiver(map);
    }

    void RenderWorld::ResetFrameState(const std::shared_ptr<RenderBuffer>&)
    {
        stats = RenderStats();
        ids.reset();
    }

    namespace
    {
        // Keeps a hook's object alive until a frame's commands have run, counted apart from the caller's references.
        class FrameHold : public Object
        {
        public:
            FrameHold(std::shared_ptr<Object> held, std::shared_ptr<int> counter)
                : object(std::move(held)), count(std::move(counter))
            {
                ++*count;
            }
            // The count drops before the held reference does, because members are destroyed after
            // the destructor's body. In between, the object looks held by one more than the
            // frames.
            ~FrameHold() override { --*count; }

        private:
            std::shared_ptr<Object> object;
            std::shared_ptr<int> count;
        };

        // Alive for the hook only while someone besides the frames in flight (and this check) holds it.
        std::shared_ptr<Object> LockedByCaller(const RenderWorld::HookRecord& record)
        {
            std::shared_ptr<Object> extra = record.extra.lock();
            // The subtracted 1 is the reference just locked. With the caller and two frames
            // holding the object, use_count is 4 and 3 <= 2 fails, so it is alive; once the caller
            // lets go it is 3, and 2 <= 2 means just the frames are left.
            if (extra && extra.use_count() - 1 <= *record.framesholding)
                return nullptr;
            return extra;
        }
    }

    void RenderWorld::RunHooks(int id, const VkRenderer& renderer, GPUCommandBuffer& commands)
    {
        const auto found = hooks.find(id);
        if (found == hooks.end())
            return;
        std::vector<HookRecord>& records = found->second;
        for (size_t index = 0; index < records.size();)
        {
            std::shared_ptr<Object> extra = LockedByCaller(records[index]);
            // The flag tells a hook added without an object, which runs with a null one, from a
            // hook whose object has gone, which is dropped.
            if (records[index].hasextra && !extra)
            {
                // The index stays put after an erase, as the next record moves into this place.
                records.erase(records.begin() + std::ptrdiff_t(index));
                continue;
            }
            // Handed over before the hook is called, so the object is already kept for whatever
            // the hook records.
            if (extra)
                commands.AddResource(std::make_shared<FrameHold>(extra, records[index].framesholding));
            // Copied out first: a hook may itself call AddHook for this kind, which can reallocate
            // the vector and move the running record. The index still fits afterwards because
            // AddHook appends at the end.
            const Hook function = records[index].function;
            const bool keep = records[index].keep;
            function(renderer, extra);
            if (keep)
                ++index;
            else
                records.erase(records.begin() + std::ptrdiff_t(index));
        }
    }

    void RenderWorld::AddHook(int id, Hook function, std::shared_ptr<Object> extra, bool keep)
    {
        // The record keeps a weak reference, so adding a hook does not keep its object alive. The
        // pointer is copied, not moved, because the last field still tests it.
        hooks[id].push_back(HookRecord{std::move(function), keep, extra, extra != nullptr});
        ReportTwinCall(this, "RenderWorld::AddHook", TwinArguments(id, keep));
    }

    void RenderWorld::Release()
    {
        // What the world drew with goes now: its list holds twins, and the frames that used it hold their own.
        visibilitylist.reset();
        ReportTwinCall(this, "RenderWorld::Release");
    }

    void RenderWorld::SetSkyMesh(std::shared_ptr<RenderMesh> mesh)
    {
        skymesh = std::move(mesh);
        // Follows the assignment, so the culling side hears of the new mesh and not the old one.
        SendCullingSky();
        ReportTwinCall(this, "RenderWorld::SetSkyMesh", TwinText(static_cast<const void*>(skymesh.get())));
    }

    void RenderWorld::SetCubeMesh(std::shared_ptr<RenderMesh> mesh)
    {
        cubemesh = std::move(mesh);
        ReportTwinCall(this, "RenderWorld::SetCubeMesh", TwinText(static_cast<const void*>(cubemesh.get())));
    }

    void RenderWorld::SetSphereMesh(std::shared_ptr<RenderMesh> mesh)
    {
        spheremesh = std::move(mesh);
        ReportTwinCall(this, "RenderWorld::SetSphereMesh", TwinText(static_cast<const void*>(spheremesh.get())));
    }

    void RenderWorld::SetEnvironmentMap(std::shared_ptr<RenderTexture> texture, int index)
    {
        ReportTwinCall(this, "RenderWorld::SetEnvironmentMap",
                       TwinText(static_cast<const void*>(texture.get())) + " " + TwinText(index));
        // Valid indices are 0 to 6. Setting the same map again also ends here, without touching
        // the sky or sending anything; the report above has been made even so.
        if (index < 0 || index >= 7 || environment[index] == texture)
            return;
        environment[index] = texture;
        if (index != 0)
            return;
        // The texture goes to the material of the sky mesh present now; SetSkyMesh does not apply
        // it to a mesh set later.
        if (const auto sky = skymesh ? skymesh->GetMaterial() : nullptr)
        {
            sky->SetTexture(texture, 0);
            // The sky lies behind everything: it neither tests nor writes depth.
            sky->SetDepthTest(false);
            sky->SetDepthMask(false);
        }
        // Sent even when there is no sky mesh; a null texture at index 0 tells the culling side
        // that the background is gone.
        SendCullingBackground(texture != nullptr);
    }

    void RenderWorld::SetIblIntensity(float intensity)
    {
        iblintensity = intensity;
        ReportTwinCall(this, "RenderWorld::SetIblIntensity", TwinText(intensity));
    }

    void RenderWorld::SetAmbientLight(const Vec3& light)
    {
        ambientlight = light;
        ReportTwinCall(this, "RenderWorld::SetAmbientLight",
                       "(" + TwinText(light.x) + "," + TwinText(light.y) + "," + TwinText(light.z) + ")");
    }

    void RenderWorld::RecordStats(bool record)
    {
        // Repeating the current setting must not disturb a running measurement, so the window and
        // statistics restart on a real change alone.
        if (record == recordstats)
            return;
        recordstats = record;
        frameratestart = 0;
        frameratecount = 0;
        stats = RenderStats();
        ReportTwinCall(this, "RenderWorld::RecordStats", TwinText(record));
    }

    void RenderWorld::UpdateFrameRate(uint64_t framestart)
    {
        // A start of 0 means no window is open, as after RecordStats; this call then opens one,
        // and elapsed below is 0.
        if (frameratestart == 0)
        {
            frameratestart = framestart;
            frameratecount = 0;
        }
        // Unsigned arithmetic: framestart must not lie before the window's start, or the
        // difference wraps to a huge value.
        const uint64_t elapsed = framestart - frameratestart;
        if (elapsed < 1000)
            return;
        // The float just below 1000, as the published rate has always been computed.
        stats.framerate = int32_t(std::lround(999.99994f / float(elapsed) * float(frameratecount)));
        // The next window starts at this frame, not at a round second, since the rate was divided
        // by the real length: 75 frames in 1250 ms give about 59.999996, rounded to 60.
        frameratestart = framestart;
        frameratecount = 0;
    }

    void RenderWorld::ReleaseVisibility()
    {
        visibilitylist.reset();
        ReportTwinCall(this, "RenderWorld::ReleaseVisibility");
    }

    void RenderWorld::AddCamera(const std::shared_ptr<RenderCamera>& camera)
    {
        cameras.push_back(camera);
    }

    namespace
    {
        template <typename Twin>
        std::vector<std::shared_ptr<Twin>> LiveTwins(std::vector<std::weak_ptr<Twin>>& twins)
        {
            // Prunes the world's own list, which is why the getters are not const; the remaining
            // entries keep their order.
            std::erase_if(twins, [](const std::weak_ptr<Twin>& entry) { return entry.expired(); });
            std::vector<std::shared_ptr<Twin>> live;
            for (const auto& entry : twins)
                if (auto twin = entry.lock())
                    live.push_back(std::move(twin));
            return live;
        }
    }

    std::vector<std::shared_ptr<RenderCamera>> RenderWorld::GetCameras()
    {
        return LiveTwins(cameras);
    }

    void RenderWorld::AddProbe(const std::shared_ptr<RenderLight>& probe)
    {
        // Appended without a search, so a probe added twice is listed twice.
        probes.push_back(probe);
    }

    std::vector<std::shared_ptr<RenderLight>> RenderWorld::GetProbes()
    {
        return LiveTwins(probes);
    }
}
