/*
 * Holds the colour and depth textures a camera draws into and keeps the Vulkan rendering info that
 * describes them in step. Initialize makes the textures that are missing, while SetColorAttachment
 * and SetDepthAttachment swap in others; a change ends in RefreshViews, which rebuilds views,
 * layouts and counts from the textures. TransitionAttachments puts the images into the layouts
 * RefreshViews has declared, so both must choose by the same rule. Release detaches the textures,
 * and later capture requests are dropped.
 */
#include "render/frame/RenderBuffer.h"

#include "core/Print.h"
#include "culling/CullingCommands.h"
#include "image/TextureType.h"
#include "io/Buffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/PassStages.h"
#include "render/vulkan/RenderPipelineSettings.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/RenderTextureCore.h"

#include <algorithm>

namespace Vornek::Render
{
    namespace
    {
        // The zeroed rest means no view, with load and store operations of LOAD and STORE, which
        // Vulkan numbers 0.
        VkRenderingAttachmentInfo EmptyAttachment()
        {
            VkRenderingAttachmentInfo attachment{};
            attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
            return attachment;
        }

        VkImageView MainView(const std::shared_ptr<RenderTexture>& texture)
        {
            return texture && texture->GetCore() ? texture->GetCore()->view : VK_NULL_HANDLE;
        }

        // The view of one mip level of layer 0; the main view where the texture has no such view.
        VkImageView LevelView(const RenderTexture& texture, int level)
        {
            const auto& core = texture.GetCore();
            if (!core)
                return VK_NULL_HANDLE;
            if (level > 0 && size_t(level) < core->subresourceviews.size())
                return core->subresourceviews[size_t(level)];
            return core->view;
        }

        // The view of one mip level of one layer of a layered render target (none outside its layers).
        VkImageView LayerLevelView(const RenderTexture& texture, int layer, int level)
        {
            const auto& core = texture.GetCore();
            // Views are stored layer by layer, with the levels of a layer together: with 8 levels,
            // layer 2 at level 3 is 2 * 8 + 3 = 19.
            const size_t at = size_t(layer) * size_t(texture.CountMipmaps()) + size_t(level);
            if (!core || layer < 0 || layer >= texture.CountFaces() || at >= core->subresourceviews.size())
                return VK_NULL_HANDLE;
            return core->subresourceviews[at];
        }

        // The layers a camera can draw into one by one: a volume's slices do not count.
        int LayersOf(const RenderTexture& texture)
        {
            return texture.GetType() == TEXTURE_3D ? 1 : texture.CountFaces();
        }

        // GetColorTexture returns a reference, so it needs a lasting empty pointer to hand out for
        // an index outside the slots.
        const std::shared_ptr<RenderTexture> NoTexture;
    }

    RenderBuffer::RenderBuffer() : RenderBuffer(std::make_shared<Culling::CullingBuffer>()) {}

    // Initialize sends the twin a size through a culling command, so it must not be null by then.
    RenderBuffer::RenderBuffer(std::shared_ptr<Culling::CullingBuffer> twin) : cullingbuffer(std::move(twin))
    {
        renderinginfo.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
        colorattachments.fill(EmptyAttachment());
        depthattachment = EmptyAttachment();
    }

    // The flag keeps an earlier Release from being repeated here. The qualified name fixes the
    // call to this class's version, as derived parts are already gone.
    RenderBuffer::~RenderBuffer()
    {
        if (!released)
            RenderBuffer::Release();
    }

    void RenderBuffer::SetSize(int width, int height)
    {
        Assert(width > 0 && height > 0);
        size = iVec2(width, height);
        RefreshViews();
    }

    void RenderBuffer::Capture(int id, std::shared_ptr<Object> extra)
    {
        if (released)
            return;
        FrameCapture request;
        request.id = id;
        request.extra = std::move(extra);
        captures.push_back(std::move(request));
    }

    VkImageView RenderBuffer::SlotView(int index) const
    {
        const auto& texture = colortextures[size_t(index)];
        if (!texture)
            return VK_NULL_HANDLE;
        const int level = colorsubresources[size_t(index)].x;
        return level > 0 ? LevelView(*texture, level) : MainView(texture);
    }

    // Has to run after a change to textures, levels or size, or the rendering info would describe
    // the old ones. Only the slots before the first empty one are described. The info points at
    // this object's own members, so those pointers hold only while the object stays where it is.
    void RenderBuffer::RefreshViews()
    {
        colorviews.fill(VK_NULL_HANDLE);
        const int count = CountColorAttachments();
        for (int index = 0; index < count; ++index)
        {
            colorviews[size_t(index)] = SlotView(index);
            colorattachments[size_t(index)].imageView = colorviews[size_t(index)];
            colorattachments[size_t(index)].imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        }
        depthattachment.imageView = MainView(depthtexture);
        // The declared layout must be the one the image is in when drawing: GENERAL for a texture
        // flagged as a render target, the depth attachment layout for another, as
        // TransitionAttachments chooses.
        depthattachment.imageLayout = !depthtexture ? VK_IMAGE_LAYOUT_UNDEFINED
                                      : (depthtexture->GetFlags() & TEXTURE_RENDERTARGET)
                                          ? VK_IMAGE_LAYOUT_GENERAL
                                          : VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
        // Negative sides become 0 first; cast straight to unsigned, -1 would turn into 4294967295.
        renderinginfo.renderArea = {{0, 0}, {uint32_t(std::max(size.x, 0)), uint32_t(std::max(size.y, 0))}};
        renderinginfo.layerCount = 1;
        renderinginfo.colorAttachmentCount = uint32_t(count);
        renderinginfo.pColorAttachments = count > 0 ? colorattachments.data() : nullptr;
        renderinginfo.pDepthAttachment = depthtexture ? &depthattachment : nullptr;
    }

    // Moves the same slots RefreshViews describes. A colour texture ends in GENERAL, as declared
    // there, because attaching one asserts the render-target flag; depth has no such assert and
    // may take the other layout.
    void RenderBuffer::TransitionAttachments(const std::shared_ptr<GPUCommandBuffer>& commands, int baselayer,
                                             int layercount)
    {
        const auto layout = [](const RenderTexture& texture, VkImageLayout otherwise) {
            return (texture.GetFlags() & TEXTURE_RENDERTARGET) ? VK_IMAGE_LAYOUT_GENERAL : otherwise;
        };
        // Each colour slot at the level it is drawn at.
        for (int slot = 0; slot < CountColorAttachments(); ++slot)
        {
            const auto& texture = colortextures[size_t(slot)];
            commands->AddResource(texture);
            commands->TransitionLayout(texture, layout(*texture, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL),
                                       ColorOutput, ColorReadWrite, colorsubresources[size_t(slot)].x, baselayer,
                                       layercount);
        }
        if (!depthtexture)
            return;
        commands->AddResource(depthtexture);
        // Depth is read and written by the fragment tests, which is what the transition must finish before.
        commands->TransitionLayout(depthtexture, layout(*depthtexture, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL),
                                   DepthTests, DepthReadWrite, 0, baselayer, layercount);
    }

    // The flag makes the destructor skip its own call. Besides dropping the texture references,
    // this nulls the views and the info's attachment pointers, so the rendering info names no
    // image that may be gone.
    void RenderBuffer::Release()
    {
        released = true;
        colorviews.fill(VK_NULL_HANDLE);
        colortextures = {};
        colorimages.fill(VK_NULL_HANDLE);
        for (auto& attachment : colorattachments)
            attachment.imageView = VK_NULL_HANDLE;
        depthtexture.reset();
        depthattachment.imageView = VK_NULL_HANDLE;
        renderinginfo.colorAttachmentCount = 0;
        renderinginfo.pColorAttachments = nullptr;
        renderinginfo.pDepthAttachment = nullptr;
        captures.clear();
        device.reset();
    }

    void RenderBuffer::GetAttachmentFormats(RenderPipelineSettings& settings) const
    {
        settings.depthformat = depthtexture ? int32_t(depthtexture->GetFormat()) : 0;
        int32_t filled = 0;
        for (size_t index = 0; index < colortextures.size(); ++index)
        {
            const auto& texture = colortextures[index];
            settings.colorformats[index] = texture ? int32_t(texture->GetFormat()) : 0;
            filled += texture ? 1 : 0;
        }
        settings.colorcount = filled;
    }

    // The comparison is exact, so setting the same colour again does not raise refreshpending.
    void RenderBuffer::SetClearColor(const Vec4& color)
    {
        if (color.x == clearcolor.x && color.y == clearcolor.y && color.z == clearcolor.z &&
            color.w == clearcolor.w)
            return;
        clearcolor = color;
        refreshpending = true;
    }

    // New image memory has undefined contents in Vulkan, so a read before the first draw could
    // give garbage. One zero buffer serves the layers of a level and is made anew when the byte
    // count changes, as it does between levels of different size. A byte count of 0 ends the fill.
    void RenderBuffer::ZeroFill(RenderTexture& texture, int levels)
    {
        std::shared_ptr<Buffer> zeros;
        for (int level = 0; level < levels; ++level)
        {
            const uint64_t bytes = GetTextureDataSize(uint64_t(texture.GetMipmapWidth(level)),
                                                      uint64_t(texture.GetMipmapHeight(level)),
                                                      uint64_t(texture.GetMipmapDepth(level)), texture.GetFormat());
            if (bytes == 0)
                return;
            if (!zeros || zeros->GetSize() != bytes)
            {
                zeros = CreateBuffer(bytes);
                zeros->Clear();
            }
            for (int layer = 0; layer < texture.CountFaces(); ++layer)
                texture.SetPixels(zeros, level, layer);
        }
    }

    // Keeps colour and depth textures already in place and makes only the missing ones. Colour
    // slots below colorcount are zeroed in either case, depth only when it is made here and has a
    // single sample. A failed creation goes to RuntimeError, not into the return value.
    bool RenderBuffer::Initialize(TextureFormat format, int width, int height, int depth, int colorcount,
                                  bool withdepth, int depthsamples, bool depthflag, int layers, int mip,
                                  bool mipmaps)
    {
        Assert(width > 0 && height > 0);
        Assert(colorcount >= 0 && colorcount <= ColorSlots);
        // Cameras drawing into the buffer are culled for its size.
        Culling::AddCullingCommand([twin = cullingbuffer, width, height] { twin->SetSize(width, height); });
        miplevel = mip;
        device = GetGPUDevice();
        size = iVec2(width, height);
        // Either value leaves the choice to the device: the swap chain's format, or BGRA with no
        // device.
        if (int(format) == -1001 || int(format) == 0)
            format = device ? TextureFormat(device->swapchaininfo.imageFormat) : TEXTURE_BGRA;
        // Depth wins over layers: depth 4 with 6 layers is a volume, depth 1 with 6 is a cube, and
        // depth 1 with 4 is a 2D texture of 4 layers.
        const TextureType type = depth > 1 ? TEXTURE_3D : layers == 6 ? TEXTURE_CUBE : TEXTURE_2D;
        const int texturedepth = type == TEXTURE_3D ? depth : 1;
        constexpr int TargetFlags = int(TEXTURE_RENDERTARGET) | int(TEXTURE_CLAMP_U) | int(TEXTURE_CLAMP_V) | int(TEXTURE_CLAMP_W);
        for (size_t index = 0; index < size_t(colorcount); ++index)
        {
            auto& texture = colortextures[index];
            if (!texture)
            {
                texture = std::make_shared<RenderTexture>();
                const int flags = TargetFlags | (mipmaps ? int(TEXTURE_MIPMAPS) : 0);
                if (!texture->Initialize(type, format, width, height, texturedepth, 0, mipmaps, layers,
                                         TextureFlags(flags), TEXTURE_LINEAR_FILTER, 0))
                    RuntimeError("Failed to create a render target.");
            }
            colorimages[index] = texture->GetImage();
            colorattachments[index].imageView = MainView(texture);
            ZeroFill(*texture, texture->CountMipmaps());
        }
        if (withdepth && !depthtexture)
        {
            depthtexture = std::make_shared<RenderTexture>();
            // Flag 0x20 makes a depth texture sampled by comparison, as shadow maps are.
            const int flags = TargetFlags | (depthflag ? 0x20 : 0);
            const TextureFormat depthformat = device ? TextureFormat(device->depthformat) : TEXTURE_DEPTH;
            if (!depthtexture->Initialize(type, depthformat, width, height, texturedepth, depthsamples, false, layers,
                                          TextureFlags(flags), TEXTURE_LINEAR_FILTER, 0))
                RuntimeError("Failed to create a render target.");
            // No copy reaches a multisampled image; every pass clears its depth anyway.
            if (depthtexture->GetSamples() <= 1)
                ZeroFill(*depthtexture, 1);
        }
        depthattachment.imageView = MainView(depthtexture);
        // Runs last because the attachment count and the depth pointer depend on the textures made
        // above.
        RefreshViews();
        return true;
    }

    // Counts up to the first gap: with slots 0, 1 and 3 filled the result is 2. With no gap, find
    // returns the end, which gives the full slot count.
    int RenderBuffer::CountColorAttachments() const
    {
        const auto empty = std::find(colortextures.begin(), colortextures.end(), nullptr);
        return int(empty - colortextures.begin());
    }

    // The smallest count decides, because a layer has to exist in each attachment: a cube colour
    // texture with 6 faces beside a one-layer depth texture gives 1. Zero marks that nothing is
    // counted yet and is the result when nothing is attached.
    int RenderBuffer::CountLayers() const
    {
        int fewest = depthtexture ? LayersOf(*depthtexture) : 0;
        for (const auto& texture : colortextures)
        {
            if (!texture)
                break;
            fewest = fewest == 0 ? LayersOf(*texture) : std::min(fewest, LayersOf(*texture));
        }
        return fewest;
    }

    // A texture with one drawable layer uses the view RefreshViews cached; a layered one is looked
    // up at the slot's own level.
    VkImageView RenderBuffer::ColorLayerView(int index, int layer) const
    {
        const auto& texture = colortextures[size_t(index)];
        if (!texture || LayersOf(*texture) <= 1)
            return colorviews[size_t(index)];
        return LayerLevelView(*texture, layer, colorsubresources[size_t(index)].x);
    }

    VkImageView RenderBuffer::DepthLayerView(int layer) const
    {
        if (!depthtexture || LayersOf(*depthtexture) <= 1)
            return depthattachment.imageView;
        return LayerLevelView(*depthtexture, layer, 0);
    }

    const std::shared_ptr<RenderTexture>& RenderBuffer::GetColorTexture(int index) const
    {
        return index >= 0 && index < ColorSlots ? colortextures[size_t(index)] : NoTexture;
    }

    bool RenderBuffer::SetColorAttachment(std::shared_ptr<RenderTexture> texture, int index, int mip, int a, int b)
    {
        if (index < 0 || index >= ColorSlots)
            return false;
        const size_t slot = size_t(index);
        if (texture == colortextures[slot])
            return true;
        // The chosen level must match the buffer, not the whole texture: a 512 x 512 buffer
        // accepts level 1 of a 1024 x 1024 texture. A null texture skips the check and empties the
        // slot, which also hides the slots after it from CountColorAttachments.
        if (texture && (texture->GetMipmapWidth(mip) != size.x || texture->GetMipmapHeight(mip) != size.y))
            return false;
        if (texture)
            Assert((texture->GetFlags() & TEXTURE_RENDERTARGET) != 0);
        colortextures[slot] = std::move(texture);
        colorimages[slot] = VK_NULL_HANDLE;
        colorattachments[slot].imageView = VK_NULL_HANDLE;
        miplevel = mip;
        colorsubresources[slot] = iVec3(mip, a, b);
        if (const auto& attached = colortextures[slot])
        {
            colorimages[slot] = attached->GetImage();
            colorattachments[slot].imageView = mip > 0 ? LevelView(*attached, mip) : MainView(attached);
        }
        RefreshViews();
        return true;
    }

    bool RenderBuffer::SetDepthAttachment(std::shared_ptr<RenderTexture> texture)
    {
        depthtexture = std::move(texture);
        depthattachment.imageView = MainView(depthtexture);
        RefreshViews();
        return true;
    }

    // Asks the textures, depth before colour slot 0, and reports their level 0 size rather than
    // the size member; with neither attached it is 0 x 0.
    iVec2 RenderBuffer::GetSize() const
    {
        if (depthtexture)
            return iVec2(depthtexture->GetMipmapWidth(0), depthtexture->GetMipmapHeight(0));
        if (colortextures[0])
            return iVec2(colortextures[0]->GetMipmapWidth(0), colortextures[0]->GetMipmapHeight(0));
        return iVec2(0, 0);
    }
}
