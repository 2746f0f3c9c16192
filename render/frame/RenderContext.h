#pragma once

#include "math/Vec4.h"
#include "render/frame/CameraPushBlock.h"
#include "render/frame/RenderBuffer.h"
#include "render/vulkan/RenderPipelineSettings.h"

#include <vulkan/vulkan.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Vornek
{
    class Window;
}

namespace Vornek::Culling
{
    class CameraVisibilityList;
    class ShaderBatch;
    class VisibilityList;
}

namespace Vornek::Render
{
    class CameraPassTargets;
    class FullscreenPass;
    class GPUBuffer;
    class GPUCommandBuffer;
    class GPUDevice;
    class ImageReadBack;
    class PresentFences;
    class RenderCamera;
    class RenderLight;
    class RenderShader;
    class RenderTexture;
    class RenderWorld;

    // One camera pass of a frame: the part of the target it covers and what it clears. A pass with no batches only
    // clears colour: nothing in it would test or write depth.
    struct CameraPass
    {
        Vec4 clearcolor;
        bool clearcolorbuffer = true;
        bool cleardepth = true;
        bool batches = false;
        // x, y, width, height; a zero width or height covers the whole target.
        std::array<int, 4> viewport{0, 0, 0, 0};
        // The camera and what the culling thread found visible for it: its batches are drawn in the pass.
        std::shared_ptr<RenderCamera> camera;
        std::shared_ptr<Culling::CameraVisibilityList> list;
        // The camera's own target (a texture buffer's twin) the pass draws into; null for the window's image.
        std::shared_ptr<RenderBuffer> target;
        // The target keeps what its camera drew before (a camera not drawn every frame): only captures are taken.
        bool keep = false;
    };

    // The render-thread twin of a window's Framebuffer: the window's surface, its swap chain with one view and
    // semaphore per image, a depth texture, and the frames in flight (a fence, an acquire semaphore and the
    // transfer and drawing command buffers each). The first context opens the engine's GPU device. Made on the
    // main thread by CreateFramebuffer; afterwards changed only by commands and by the render thread's frame.
    //
    // A frame: Submit waits for the frame slot's fence, acquires an image, records the frame's transfers and the
    // camera passes into the image, and submits both; Present reads back a requested capture, queues the image of
    // the frame before for presentation and holds this one back. The held frame goes with the next Present, with
    // PresentHeldFrame, or before the swap chain does, so one frame at most waits and images are queued in order.
    // On a driver whose presentation returns only once the frame is drawn, the render thread then records the next
    // frame while this one is drawn instead of waiting for it.
    class RenderContext : public RenderBuffer
    {
    public:
        static constexpr int FramesInFlight = 2;
        // How long a swap chain about to go waits for its presentations: enough for a busy machine, short enough
        // that a presentation engine that never signals them does not hold a window's closing up.
        static constexpr std::chrono::milliseconds PresentWaitTimeout{2000};
        // How long a closing window's context waits for its last frame to reach the window. A presentation engine
        // that keeps the image it shows (a compositor, a flip) never gives it back: closing waits this long there.
        static constexpr std::chrono::milliseconds ImageBackTimeout{200};

        // Its culling twin is a CullingContext, the culling buffer of the window's swap chain.
        RenderContext();
        ~RenderContext() override;

        using RenderBuffer::Initialize;

        // Sets up presentation to the window at that size (flags and vsync are sent as 0 and false): opens the GPU
        // device when the engine has none yet, else makes the window's surface. A null window presents to a
        // headless surface.
        virtual bool Initialize(std::shared_ptr<Window> window, int flags, int width, int height, bool vsync);
        // Switches vertical synchronisation; a change rebuilds the swap chain before the next frame.
        virtual void SetVSync(bool enable);
        bool GetVSync() const { return vsync; }
        // Tears the swap chain and surface down and hands the window back to the main thread.
        void Release() override;
        // A window's context draws one colour attachment, the swap-chain image.
        int CountColorAttachments() const override;
        // 0: a window's image has no faces to choose from (its cameras draw into it whatever face they were given).
        int CountLayers() const override { return 0; }

        // --- Render thread, frame ---
        // Whether the context has a device and a surface to present to.
        bool IsReady() const;
        // Follows the surface's size: a change rebuilds the swap chain before the next frame. A surface that takes
        // its size from the swap chain (headless) follows the given size; a window's surface is asked for its size
        // only with querysurface (a round trip to the window system, made when windows may be resized), else a
        // resize shows up as an out-of-date swap chain. True when the size changed.
        bool FollowSurfaceSize(int width, int height, bool querysurface);
        // Records and submits one frame of the passes; false when nothing was submitted (a minimised window, a
        // swap chain that could not be made, no image to be had).
        virtual bool Submit(const std::vector<CameraPass>& passes);
        // The cameras whose batches the last submitted frame drew.
        const std::vector<std::shared_ptr<RenderCamera>>& GetDrawnCameras() const { return drawncameras; }
        // Reads back a pending capture of the submitted frame, presents the frame held back before it and holds
        // this one back in its place. Nothing without a submission.
        virtual void Present();
        // Queues the held frame's image for presentation, if there is one.
        void PresentHeldFrame();
        bool HoldsFrame() const { return heldimage.has_value(); }
        // Makes the swap chain and everything sized by it; false when the surface has no area or Vulkan refuses.
        virtual bool CreateSwapChain();
        virtual void DestroySwapChain();
        // Rewrites a global descriptor set: the shared buffers (a frame slot's copies for the slot's set) and every
        // element of every bindless array (a live, usable texture of the array's kind at its slot, else the
        // array's default).
        virtual void UpdateDescriptors(VkDescriptorSet set, bool waitidle);
        // A new texture set for the device and every global set (each frame slot's) written anew, the GPU idle
        // first.
        virtual void ResetTextureSet();
        // The indirect draw records of the frame being recorded (its frame slot's copy).
        const std::shared_ptr<GPUBuffer>& DrawRecordBuffer() const;
        // The world whose transfer hooks run with the next frame's transfers.
        void SetCurrentWorld(std::shared_ptr<RenderWorld> world) { currentworld = std::move(world); }
        // The context's full-screen passes (its device's), made on first use.
        const std::shared_ptr<FullscreenPass>& GetFullscreenPass();
        // Render targets made for this frame's cameras: the frame's transfers clear them to black and write the
        // global set anew, so shaders see them from this frame on.
        void AddFreshTargets(std::vector<std::shared_ptr<RenderTexture>> textures);

        VkSwapchainKHR GetSwapChain() const { return swapchain; }
        uint32_t CountImages() const { return uint32_t(swapchainimages.size()); }
        uint32_t GetImageIndex() const { return imageindex; }
        int GetCurrentFrame() const { return currentframe; }
        VkPresentModeKHR GetPresentMode() const { return swapchaininfo.presentMode; }
        VkFormat GetColorFormat() const { return swapchaininfo.imageFormat; }
        int GetWidth() const { return size.x; }
        int GetHeight() const { return size.y; }
        // How many swap chains were made, for tests and statistics.
        int CountSwapChainsMade() const { return swapchainsmade; }
        // The present fences made for the swap chain (none on a device without them), for tests.
        size_t CountPresentFences() const;

        // The visibility list the frame draws from (its instance words, draw records and light words are in the
        // device's shared buffers 0, 6 and 3).
        std::shared_ptr<Culling::VisibilityList> visibilitylist;
        // The bindless slots of the animation textures the frame's skinned surfaces read: the one written for this
        // frame and the one before it (-1: none yet).
        std::array<int, 2> animationslots{-1, -1};

        VkSurfaceCapabilitiesKHR surfacecapabilities{};
        // The native window its surface is made for, set by CreateFramebuffer on the main thread before the twin is
        // shared (null: a headless surface).
        void* surfacewindow = nullptr;

    protected:
        std::shared_ptr<RenderWorld> currentworld;
        struct FrameSlot
        {
            VkFence fence = VK_NULL_HANDLE;
            VkSemaphore imageavailable = VK_NULL_HANDLE;
            // The frame's one command buffer: its transfers first, then its drawing.
            std::shared_ptr<GPUCommandBuffer> commands;
            // The count of frames submitted when this slot's frame was, for the objects retired meanwhile.
            uint64_t submission = 0;
        };

        void CreateFrameResources();
        void DestroyFrameResources();
        // Refreshes the frame slot's copies of the per-frame buffers and binds its set, stages the other shared
        // buffers' dirty ranges (growing a buffer first) and records the queued texture work.
        virtual void RecordTransfers(GPUCommandBuffer& commands, const std::shared_ptr<GPUCommandBuffer>& shared);
        // The camera passes into the acquired image, the capture copy and the hand-over to presentation.
        virtual void RecordFrame(const std::shared_ptr<GPUCommandBuffer>& commands,
                                 const std::vector<CameraPass>& passes);
        // A camera drawn into the window. Its depth is stored only for a later window camera of the frame that
        // loads it (`keepdepth`): nothing else reads the window's depth, and the next frame starts it anew.
        void RecordPass(const std::shared_ptr<GPUCommandBuffer>& commands, const CameraPass& pass, bool keepdepth);
        // Which of a camera's batches a pass draws: all, all but the blended ones (the scene of a camera that
        // refracts), or only those, into its refraction targets.
        enum class PassBatches
        {
            All,
            Opaque,
            Refracting,
        };
        // Where a pass stands to a camera's depth pre-pass: there is none, it is the pre-pass (depth alone, from the
        // batches that write depth), or it is the colour pass that follows one (those batches drawn where their depth
        // equals the pre-pass's, writing none).
        enum class DepthStage
        {
            Single,
            Prepass,
            OverPrepass,
        };
        // What a camera's pass draws into: a colour and a depth view in the layouts given, the colour's format,
        // and their size (0 by 0: the window's); the refraction pass also writes a second colour view (in GENERAL)
        // and loads the scene's depth.
        struct PassAttachments
        {
            VkImageView color = VK_NULL_HANDLE;
            VkImageLayout colorlayout = VK_IMAGE_LAYOUT_UNDEFINED;
            VkFormat colorformat = VK_FORMAT_UNDEFINED;
            VkImageView depth = VK_NULL_HANDLE;
            VkImageLayout depthlayout = VK_IMAGE_LAYOUT_UNDEFINED;
            PassBatches batches = PassBatches::All;
            VkImageView second = VK_NULL_HANDLE;
            VkFormat secondformat = VK_FORMAT_UNDEFINED;
            int width = 0, height = 0;
            // The attachments besides the colour, 1 to 7, in GENERAL: a camera's buffers (normal, metallic-roughness,
            // albedo, z-position at their numbers, the extra buffer after the last of them) or a texture buffer's
            // further colour slots; none where the view is null. Never with a second view. Bit n of `masked`: the
            // batches leave attachment n as it is.
            std::array<VkImageView, 7> extras{};
            std::array<VkFormat, 7> extraformats{};
            int32_t masked = 0;
            // False when nothing reads the depth after the pass, so it need not be written back to memory.
            bool keepdepth = true;
            // The texture behind `depth`: a camera with a depth pyramid builds it and its depth history from it.
            std::shared_ptr<RenderTexture> depthtexture = nullptr;
            // Above 1: every attachment has this many samples, and the colour and the depth are resolved at the end
            // of the pass into these views (in GENERAL; the colour averaged, the depth from sample 0).
            int samples = 1;
            VkImageView colorresolve = VK_NULL_HANDLE;
            VkImageView depthresolve = VK_NULL_HANDLE;
        };
        // Adds the camera's pass targets besides its colour to the attachments of its pass: those its effects sample
        // when its chain runs (`sampled`), and its extra buffer; only targets of the attachments' size.
        void AttachCameraBuffers(GPUCommandBuffer& commands, const CameraPass& pass, PassAttachments& attachments,
                                 bool sampled);
        // Begins rendering over the camera's area of the attachments, draws its batches and ends; returns the
        // area, empty when there was none.
        VkRect2D RecordPassInto(const std::shared_ptr<GPUCommandBuffer>& commands, const CameraPass& pass,
                            const PassAttachments& attachments);
        // Points the colour and depth attachments of a multisampled pass at the views they are resolved into.
        static void SetResolves(VkRenderingAttachmentInfo& color, VkRenderingAttachmentInfo& depth,
                                const PassAttachments& attachments);
        // A camera with active pass targets (render/frame/RenderContextPostEffects.cpp): its batches into its scene
        // targets, its post-effect chain into its output, and the output's part under the camera into the image.
        // False, with nothing recorded, when the camera has no active targets.
        bool RecordPostEffectPass(const std::shared_ptr<GPUCommandBuffer>& commands, const CameraPass& pass);
        // The camera's batches into its scene targets of the given size, its refraction and its chain into its
        // output; the camera's area, empty when it has none.
        VkRect2D RecordCameraChain(const std::shared_ptr<GPUCommandBuffer>& commands, const CameraPass& pass,
                                   CameraPassTargets& targets, int targetwidth, int targetheight);
        // The scene pass's colour and depth among the camera's targets, moved to the layouts the pass uses: the
        // single-sampled pair, or the multisampled pair with the single-sampled one as where it is resolved.
        static PassAttachments SceneAttachments(GPUCommandBuffer& commands, const CameraPassTargets& targets);
        // The area of a camera's output (or scene depth) into the same area of a layer of an image of its format
        // waiting in TRANSFER_DST_OPTIMAL.
        void CopyCameraOutput(GPUCommandBuffer& commands, const std::shared_ptr<RenderTexture>& output,
                              VkImage destination, const VkRect2D& area, int destinationlayer = 0);
        // The blended batches of a camera that refracts, into its refraction targets over its scene's depth (tested,
        // not written), for the refraction effect that ends its chain.
        void RecordRefractionPass(const std::shared_ptr<GPUCommandBuffer>& commands, const CameraPass& pass,
                                  const CameraPassTargets& targets);
        // Writes the sets with the same textures, each with its own shared buffers.
        void WriteGlobalSets(const std::vector<VkDescriptorSet>& sets, bool waitidle);
        // Only the shared buffers of a set, which no frame in flight binds.
        void WriteSharedBuffers(VkDescriptorSet set);
        // Readies the fresh targets for shaders with the frame's transfers; true when there were any.
        bool ClearFreshTargets(GPUCommandBuffer& commands);
        // Draws the camera's visible shader batches into the pass begun for it: a pipeline a batch, the camera's
        // push block, the batch's indirect draw records.
        virtual void RecordCamera(const std::shared_ptr<GPUCommandBuffer>& commands, const CameraPass& pass,
                                  const VkRect2D& area, int targetwidth, int targetheight);
        // Whether the pass's camera list belongs to the visibility list whose instance words are uploaded (its
        // serial is not below the rendering thread manager's `listserial`): one made before binds and draws nothing.
        static bool DrawsFromUploadedList(const CameraPass& pass);
        // A camera drawing into a texture buffer (render/frame/RenderContextPostEffects.cpp): its batches into every colour
        // attachment of the buffer and its depth attachment, which go back to where they rest for shaders, and the
        // copy of the first colour attachment that a pending capture of the buffer reads back after the frame.
        void RecordTargetPass(const std::shared_ptr<GPUCommandBuffer>& commands, const CameraPass& pass);
        // Whether the camera can draw into the buffer: its colour slots and its depth texture are of its size, made,
        // and the depth of the device's depth format (the one the surface pipelines test against).
        bool CanDrawInto(const RenderBuffer& target) const;
        // The face (layer) of its texture buffer the pass's camera draws into (0 for a pass without a camera).
        static int TargetFace(const CameraPass& pass);
        // The camera's batches straight into the buffer's attachments.
        void RecordTargetAttachments(const std::shared_ptr<GPUCommandBuffer>& commands, const CameraPass& pass);
        // The copy of the buffer's first colour attachment that its front capture request reads back.
        void RecordTargetCaptureCopies(const std::shared_ptr<GPUCommandBuffer>& commands,
                                       const std::shared_ptr<RenderBuffer>& target);
        // Reads the copies of the texture buffers' captures back once the frame has finished, and queues them with
        // the window's: one pixmap a request.
        void ReadTargetCaptures();
        void RecordBatch(const std::shared_ptr<GPUCommandBuffer>& commands, const Culling::ShaderBatch& batch,
                         const RenderPipelineSettings& key, CameraPushBlock& block);
        // After a camera's passes: the depth it drew into its depth history and its depth pyramid, when it has one
        // made for that depth.
        void RecordCameraPyramid(GPUCommandBuffer& commands, const RenderCamera& camera,
                                 const std::shared_ptr<RenderTexture>& depth);
        // The rendering thread manager's full-screen shader in that slot (a `Core::RenderingThreadManager::ShaderSlot`),
        // empty without one.
        static std::shared_ptr<RenderShader> ManagerShader(int slot);
        // With the twin trace on, a camera's pass as it begins ("depth", "colour" or "refraction" and its colour
        // attachments) and each batch drawn in it (the family's pass, blending, depth writes, compare and colour
        // attachments of its pipeline).
        // For the tracing tests: a frame's recording begins with this many window cameras; a pass begins with its
        // colour attachments and its depth kept ("kept"), left undefined at its end ("dropped") or absent ("none").
        void ReportFrame(size_t windowcameras) const;
        void ReportPass(const char* kind, uint32_t colorcount, const VkRenderingAttachmentInfo* depth) const;
        void ReportBatch(int familypass, const RenderPipelineSettings& settings) const;
        // The shadow maps of the lights whose new shadow views the visibility list holds, left readable for the
        // camera passes (render/frame/RenderContextShadows.cpp).
        void RecordShadows(const std::shared_ptr<GPUCommandBuffer>& commands);
        void RecordShadowMap(const std::shared_ptr<GPUCommandBuffer>& commands, RenderLight& light,
                             const Culling::CameraVisibilityList& view);
        void RecordShadowBatch(const std::shared_ptr<GPUCommandBuffer>& commands, const RenderLight& light,
                               const Culling::ShaderBatch& batch, const RenderPipelineSettings& key,
                               CameraPushBlock& block);
        // The probes of the frame's world (render/frame/RenderContextProbes.cpp): each with a new view in the visibility
        // list captures its surroundings, and every probe's maps are filtered from its cube when it changed.
        void RecordProbes(const std::shared_ptr<GPUCommandBuffer>& commands);
        // The probe's view into the six faces of its capture cube, and the cube's mip chain.
        void RecordProbeCapture(const std::shared_ptr<GPUCommandBuffer>& commands, RenderLight& probe,
                                const Culling::CameraVisibilityList& view);
        // The shared vertex and index buffers and the global set, for the draws that follow.
        void BindSceneResources(const std::shared_ptr<GPUCommandBuffer>& commands);
        // Binds the pipeline of a batch in a pass (0 colour, 2 shadow) for the family's shader of that pass and
        // flag, from the batch's settings with `attachments` filling in the pass's formats and depth state; the
        // command buffer keeps the pipeline and the batch's meshes. False (nothing bound) without family, shader or
        // pipeline.
        // `fallback` (when not -1) is the pass whose shader serves where the family has none for `pass`.
        bool BindBatchPipeline(const std::shared_ptr<GPUCommandBuffer>& commands, const Culling::ShaderBatch& batch,
                               const RenderPipelineSettings& key, int pass, int flag,
                               const std::function<void(RenderPipelineSettings&)>& attachments,
                               RenderPipelineSettings& settings, int fallback = -1);
        // Begins rendering one square face of a shadow map or a probe's capture, cleared: its depth view and a colour
        // view when there is one; the viewport and scissor cover it.
        static void BeginClearedFace(VkCommandBuffer handle, int side, VkImageView color, VkImageLayout colorlayout,
                                     VkImageView depth, VkImageLayout depthlayout);
        // A batch's draw records: one indirect draw, or record by record where the device's indirect count is
        // too small for the list.
        void RecordDraws(VkCommandBuffer handle, const Culling::ShaderBatch& batch);
        void TransitionImage(VkCommandBuffer commands, VkImageLayout newlayout, VkPipelineStageFlags2 srcstage,
                             VkAccessFlags2 srcaccess, VkPipelineStageFlags2 dststage, VkAccessFlags2 dstaccess);
        void RecordCaptureCopy(const std::shared_ptr<GPUCommandBuffer>& commands);
        void ReadCapture();
        // Acquires the frame's image. While a frame is held back its image counts as acquired, and a swap chain
        // with no image to spare beyond it need not hand out another: it is asked without waiting first, and
        // only after the held frame has been presented with the full time-out.
        VkResult Acquire();
        // Queues the image for presentation after its frame's drawing, with a present fence where the device has
        // them; an out-of-date or lost surface marks the swap chain for a rebuild. Reported to the twin trace with
        // the frame's number.
        VkResult QueuePresent(uint32_t image, uint64_t frame);
        // Before the swap chain goes: waits, at most PresentWaitTimeout, until the presentations queued to it were
        // carried out (a device with present fences; reported to the twin trace with the last frame presented and
        // whether they were).
        void WaitForPresentations();
        // As the window's context closes: presents the held frame and waits, at most ImageBackTimeout, until the
        // presentation engine gives the image presented last back (acquired again), which it does only once it has
        // carried that presentation out. A presentation engine with a thread of its own drops what that thread has
        // not taken yet when the swap chain goes, and its present fences may signal before that. Reported to the
        // twin trace with the frame's number and whether the image came back.
        void ShowLastFrame();
        // Acquires images (each waited for with its own fence) until that one comes back or the time is up; true
        // when it came back. The images acquired stay so until the swap chain goes.
        bool WaitForImageBack(uint32_t image, std::chrono::milliseconds timeout);
        VkExtent2D ChooseExtent() const;
        VkPresentModeKHR ChoosePresentMode() const;

        std::shared_ptr<Window> window;
        bool vsync = false;
        bool rebuild = false;
        // The surface's extent is whatever the swap chain says (a headless surface).
        bool surfacesizeless = false;
        bool submitted = false;
        VkSurfaceKHR surface = VK_NULL_HANDLE;
        VkSwapchainKHR swapchain = VK_NULL_HANDLE;
        VkSwapchainCreateInfoKHR swapchaininfo{};
        std::vector<VkImage> swapchainimages;
        std::vector<VkImageView> imageviews;
        std::vector<VkImageLayout> imagelayouts;
        // One per image: signalled by the frame that drew into it, waited for by its presentation.
        std::vector<VkSemaphore> renderfinished;
        // The fences of the swap chain's presentations, made with it where the device has present fences.
        std::unique_ptr<PresentFences> presentfences;
        // The number of the frame presented last to the swap chain (0: none yet) and its image.
        uint64_t lastpresented = 0;
        uint32_t lastpresentedimage = 0;
        std::array<FrameSlot, FramesInFlight> frames;
        uint32_t imageindex = 0;
        // The image of the frame held back from presentation, and that frame's number among those submitted.
        std::optional<uint32_t> heldimage;
        uint64_t heldframe = 0;
        uint64_t framessubmitted = 0;
        int swapchainsmade = 0;
        // This frame's copy of the image the window's front capture reads back (empty when none was recorded).
        std::shared_ptr<ImageReadBack> capturereadback;
        bool capturerecorded = false;
        // This frame's copy of a texture buffer's first colour attachment, for its front capture.
        struct TargetCapture
        {
            std::shared_ptr<RenderBuffer> target;
            std::shared_ptr<ImageReadBack> copy;
        };
        std::vector<TargetCapture> targetcaptures;
        std::vector<std::shared_ptr<RenderCamera>> drawncameras;
        std::shared_ptr<FullscreenPass> fullscreenpass;
        std::vector<std::shared_ptr<RenderTexture>> freshtargets;
        // The colour format the batches of the pass being recorded are drawn with, those of its second target and
        // of its extra buffers (undefined where it has none).
        VkFormat drawformat = VK_FORMAT_UNDEFINED;
        VkFormat drawsecondformat = VK_FORMAT_UNDEFINED;
        PassBatches drawnbatches = PassBatches::All;
        DepthStage drawdepthstage = DepthStage::Single;
        std::array<VkFormat, 7> drawextraformats{};
        // The refraction pass's output target's depth texture (its slot goes in the push block); else empty.
        std::shared_ptr<RenderTexture> drawoutputdepth;
        // A probe's capture is being drawn: its batches take the family's probe pass.
        bool drawprobe = false;
        int32_t drawmasked = 0;
        // The sample count of the pass being recorded's attachments.
        int32_t drawsamples = 1;
        // The camera of the pass draws its surfaces as lines.
        bool drawwireframe = false;
        // The pass's camera has no fog: its shaders leave the fog out.
        bool drawfogless = false;
        // The depth texture the pass draws into (null where it is not one the shaders may read).
        std::shared_ptr<RenderTexture> drawdepth;
    };
}
