#pragma once

#include "core/ThreadManager.h"
#include "math/iVec2.h"
#include "render/frame/FramePacer.h"
#include "render/vulkan/GPUDeviceSettings.h"

#include "render/RenderNodeBoxes.h"
#include "render/frame/FrameRetireList.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Vornek
{
    class Buffer;
    class Mutex;
    class Window;
    class World;
}

namespace Vornek::Culling
{
    class VisibilityList;
}

namespace Vornek::Render
{
    class GPUDevice;
    class RenderThreadResult;
    class RenderBuffer;
    class RenderContext;
    class RenderMaterial;
    class RenderMesh;
    class RenderPostEffect;
    class RenderShader;
    class RenderSkeleton;
    class RenderTexture;
    class RenderWorld;
}

namespace Vornek::Core
{
    class CullingThreadManager;
    class IDSystem;

    // The render thread: every asset with a render twin adds its commands to this manager's current batch, and the
    // world's render step submits it. Each update is one frame: with a world, a window's render context and a
    // visibility list made for it, every camera of the list (the world's and its sub-worlds') draws, the frame is
    // presented, and one RenderThreadResult goes back (results of one world the main thread has not taken yet are
    // merged). Between batches the worker keeps drawing while moving nodes glide towards their newest transforms,
    // then sleeps on its batch signal; with a frame-rate limit each frame ends at an absolute deadline.
    class RenderingThreadManager : public ThreadManager
    {
    public:
        // The full-screen shader slots.
        enum ShaderSlot
        {
            SHADER_BLURX = 0,
            SHADER_BLURY = 1,
            SHADER_IBLFILTER = 2,
            SHADER_SSRBLEND = 3,
            SHADER_FIFTH = 4,
            // A camera's depth pyramid: a level reduced from the one above it, and copied into place.
            SHADER_PYRAMIDREDUCE = 5,
            SHADER_PYRAMIDCOPY = 6,
        };

        RenderingThreadManager();
        static std::shared_ptr<IDSystem> CreateMaterialIDs();
        ~RenderingThreadManager() override = default;

        // The batches, then the frame.
        bool Update(bool wait) override;
        // Before the batches: the moving nodes of the world and its sub-worlds reach their newest transforms.
        void BeginUpdate() override;
        // After them: the world's clock re-anchors its tween at the next frame.
        void EndUpdate() override;
        // Merges into a result still waiting for the main thread.
        void PostResult(std::shared_ptr<Object> result) override;
        // A render twin's new box (main thread): gathered with the ones sent after it, up to the next other
        // command or the submission, into one command that applies them in order.
        void AddNodeBox(const std::shared_ptr<Render::RenderNode>& twin, const Aabb& box, int kind);

        // The engine's shutdown, once Finish has ended the thread: tears the device down whoever still holds what
        // it made, and lets go of it; no later render context makes another.
        void ReleaseDevice();

        // When a window's frame is presented. Overlapped (the default, the fastest): after the next frame is
        // submitted when that frame is already on its way (a batch queued behind this one, on the worker, with
        // neither a frame-rate limit nor vertical synchronisation to wait for), else at once; the render thread
        // then records a frame while the one before is drawn. AtOnce: every frame at the end of its own.
        // Deferred: always after the next one (or when its window stops being drawn, is rebuilt or goes), for
        // programs that keep drawing.
        enum class PresentTiming
        {
            Overlapped,
            AtOnce,
            Deferred,
        };
        PresentTiming presenttiming = PresentTiming::Overlapped;

        // With `runInline` batches run on the submitting thread instead of a worker.
        void SetInline(bool runInline) { isInline = runInline; }
        bool IsInline() const { return isInline; }

        // Frame operations, run on the render thread in the order the world posts them.
        // Takes over the written animation buffer (one 4096-byte row of bone records per skeleton slot); the
        // frame uploads it into the animation texture the skinned shaders read.
        virtual void UploadAnimationBuffer(std::shared_ptr<Buffer> buffer);
        // The bindless slot of the animation texture written last, or of the one written before it; -1 for none.
        int GetAnimationSlot(bool previous) const;
        // Makes the render target current (the GPU is idle first when it changes).
        virtual void SetRenderBuffer(std::shared_ptr<Render::RenderBuffer> buffer);
        // The window, world and render world the next frame draws. The window and world are the main thread's and
        // held weakly: their last reference never dies here.
        virtual void SetFrameState(std::weak_ptr<Window> window, std::weak_ptr<World> world,
                                   std::shared_ptr<Render::RenderWorld> renderworld);
        // Empties the frame state: a target without a render buffer draws nothing.
        virtual void ClearFrameState();
        virtual void SetFrameParameters(int framerate, const iVec2& windowsize, uint64_t framevalue);
        // Releases the visibility list a render world holds unless it is the current render world.
        virtual void DropStaleVisibility(std::shared_ptr<Render::RenderWorld> renderworld);
        virtual void SetShader(ShaderSlot slot, std::shared_ptr<Render::RenderShader> shader);
        virtual void SetRefraction(std::shared_ptr<Render::RenderPostEffect> effect);
        // The effect that ends the chain of a camera whose gamma is not 1.
        void SetGammaEffect(std::shared_ptr<Render::RenderPostEffect> effect);
        virtual void SetDefaultMaterial(std::shared_ptr<Render::RenderMaterial> material);
        virtual void SetFullscreenQuad(std::shared_ptr<Render::RenderMesh> mesh);

        std::shared_ptr<CullingThreadManager> culling;
        // The ids of the instance buffer's 64-byte records; ids 0 and 1 hold the world block. The visibility list's
        // instance words hold ids in 16 bits, so the pool ends there: a node that finds it full gets no ids and is
        // not drawn (one error line says so), and no node is ever drawn with another's record.
        static constexpr int32_t NodeIdCapacity = 65536;
        std::shared_ptr<IDSystem> nodeids;
        // Says once per filling of `nodeids` that a node found it full (render thread).
        void ReportNodeIdsFull(int32_t count);
        bool nodeidsfull = false;
        // The two locks the engine object hands over: one with the render limits, one once the per-kind tables
        // are sized.
        std::shared_ptr<Mutex> limitsmutex;
        std::shared_ptr<Mutex> tablesmutex;

        // The GPU device, made by the first window's render context; empty until then (twins then only record).
        std::shared_ptr<Render::GPUDevice> device;
        // Textures initialised before the device could make their images; the device makes them when it starts.
        std::vector<std::weak_ptr<Render::RenderTexture>> awaitingdevice;
        // Whether the first render context opens the GPU device (tests that only record the twins turn it off).
        bool makesdevice = true;
        // Whether that device uses clip distances where it has them (off: it draws as on a device without them).
        bool deviceclipdistance = true;
        // References whose last owner must be the main thread; they travel with the next result.
        std::vector<std::shared_ptr<Object>> mainthreadreleases;
        // Frames run so far (with or without a world).
        uint64_t framecount = 0;
        // Whether the device prefers a discrete GPU when there is a choice (from the engine's start-up settings).
        bool deviceoption = true;
        // The counts the GPU device is made with; the table capacities come from the engine's start-up settings.
        Render::GPUDeviceSettings devicesettings;
        // The engine-wide render resources the first rendered world hands over.
        std::shared_ptr<Render::RenderMaterial> defaultmaterial;
        std::shared_ptr<Render::RenderMesh> fullscreenquad;
        std::shared_ptr<Render::RenderPostEffect> refraction;
        std::shared_ptr<Render::RenderPostEffect> gammaeffect;
        std::array<std::shared_ptr<Render::RenderShader>, 7> shaders;
        // Render objects released on the render thread (render nodes, meshes, materials, textures, GPU resources),
        // in release order. Each is kept until a visibility list made after the culling thread ran the batch that
        // carried its release has been taken (lists made before may still name it), and then until the frames
        // submitted by that time have finished.
        std::vector<std::shared_ptr<Object>> releasedobjects;
        // The first `count` entries of releasedobjects went with culling batch `batch` or an earlier one.
        struct ReleaseStamp
        {
            size_t count = 0;
            uint64_t batch = 0;
        };
        std::deque<ReleaseStamp> releasedstamps;
        // Skeletons that took a slot in the batches running now, kept to their end.
        std::vector<std::shared_ptr<Render::RenderSkeleton>> batchobjects;
        // The serial of the first camera list (not a light's) of the newest visibility list taken.
        uint64_t listserial = 0;
        // Buffers handed back for reuse by RequestBuffer.
        std::vector<std::shared_ptr<Buffer>> bufferpool;
        // Appends the buffer to the pool.
        virtual void RecycleBuffer(std::shared_ptr<Buffer> buffer);
        // The first pooled buffer of exactly `size` bytes (taken out of the pool), else a new one: a pooled buffer
        // has one owner at a time.
        virtual std::shared_ptr<Buffer> RequestBuffer(int size);
        // The engine's default material, made (with its material index and record) on first use.
        virtual std::shared_ptr<Render::RenderMaterial> GetDefaultMaterial();

        // GPU material indices (0 is reserved).
        std::shared_ptr<IDSystem> materialids = CreateMaterialIDs();
        // Materials whose GPU record changed since the last upload, and meshes with geometry waiting for the GPU,
        // by their culling surface's serial: meshes take their buffer ranges in creation order, so the ranges (and
        // the draw records that name them) are the same run to run.
        std::set<std::shared_ptr<Render::RenderMaterial>> pendingmaterials;
        std::map<uint64_t, std::weak_ptr<Render::RenderMesh>> pendingmeshes;
        // GPU resources (mesh ranges, pipelines) dropped by the render side, kept until the frames that were
        // submitted before they were dropped have finished on the GPU.
        Render::FrameRetireList gpuretired;
        // Keeps a GPU resource until the next visibility list has been taken (lists built before may still name
        // it) and then until the frames submitted by that time have finished.
        void RetireAfterUse(std::shared_ptr<Object> object);
        // Writes the records of the changed materials into the device's material buffer.
        void UploadMaterials();
        // Writes the newest geometry of every mesh with queued data into the shared mesh buffers.
        void FlushMeshData();

        // The frame state (render thread only).
        std::weak_ptr<Window> currentwindow;
        std::weak_ptr<World> currentworld;
        std::shared_ptr<Render::RenderWorld> currentrenderworld;
        std::shared_ptr<Render::RenderBuffer> currentrenderbuffer;
        std::shared_ptr<Buffer> animationbuffer;
        // The skeletons' bone records on the GPU: two textures written in turn, so that a frame's upload never
        // writes the texture the frame before it reads. `animationindex` is the one written last.
        std::array<std::shared_ptr<Render::RenderTexture>, 2> animationtextures;
        int animationindex = 1;
        // A handed-over animation buffer waits for the frame's upload.
        bool animationchanged = false;
        int framerate = 0;
        iVec2 windowsize;
        uint64_t framevalue = 0;

        // Objects released before the newest visibility list was taken: the next submitted frame keeps them until
        // its fence has signalled.
        std::vector<std::shared_ptr<Object>> retiring;

    protected:
        Command TakeRun() override;
        bool HasOpenRun() const override { return !nodeboxes.empty(); }

    private:
        // Guarded by the command lock.
        Render::RenderNodeBoxes nodeboxes;
        static constexpr size_t MostBoxesInARun = 65536;

        void RenderFrame();
        bool HasQueuedBatch() const;
        // Closes the culling batch the twins filled and sends the frame's world and target to the culling thread.
        void SendCulling();
        // Hands every released object (or the first `count`) on to wait for the frames in flight.
        void RetireReleased();
        void RetireReleased(size_t count);
        // The same for the objects whose release went with culling batch `batch` or an earlier one.
        void RetireReleasedBefore(uint64_t batch);
        // Takes the newest visibility list for the frame's target into the world and its arrays into the GPU.
        void TakeVisibility(Render::RenderThreadResult& result);
        void UploadVisibility(const Culling::VisibilityList& list);
        // Writes a newly handed-over animation buffer into the next animation texture.
        void UploadAnimationTexture();
        // Gives each light with a new shadow view in the world's list a shadow map of its size and the matrices
        // of the view (render/RenderingThreadManagerShadows.cpp).
        void PrepareShadowMaps(Render::RenderContext& context);
        // Gives each probe of the world its capture targets and filtered maps, and a probe with a new view the
        // matrices of its faces.
        void PrepareProbes(Render::RenderContext& context, const Culling::VisibilityList& list);
        // Clears and presents the context's frame; true when it was presented.
        bool DrawContext(Render::RenderContext& context);
        // At the end of a frame: presents the frame the current window holds back unless the next frame is to.
        void EndPresentation();
        bool HoldsPresentation(const Render::RenderContext& context);
        // Presents the frame a render buffer that is a window's context holds back.
        static void PresentHeldFrame(const std::shared_ptr<Render::RenderBuffer>& buffer);

        Render::FramePacer pacer;
        // The last frame drew and presented a picture.
        bool drewframe = false;
        bool firstframe = true;
    };
}
