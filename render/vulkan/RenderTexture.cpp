/*
 * Builds the GPU side of one texture (image, views, sampler and bindless slot) and queues the
 * pixel and mipmap work it is given. Initialize records the description; with a device present it
 * runs CreateOnDevice at once, otherwise that step waits and the work collects in members until
 * QueueAwaitedWork passes it on. The creation steps have a fixed order, since each reads what
 * earlier ones stored: the resolved format, then imageinfo, the image, the views, the sampler and
 * the slot. The Vulkan handles sit in the shared core, while the texture itself keeps the
 * description, the layout of each level and the waiting pixels. SetPixels, SetSubPixels and
 * BuildMipmaps only queue, and the Take methods later hand pixels and faces to the code that
 * records them.
 */
#include "render/vulkan/RenderTexture.h"

#include "core/IDSystem.h"
#include "core/Print.h"
#include "image/TextureMipmaps.h"
#include "io/Buffer.h"
#include "render/vulkan/BindlessTables.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/RenderTextureCore.h"
#include "render/vulkan/TwinTrace.h"
#include "render/vulkan/VulkanResult.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Vornek::Render
{
    namespace
    {
        // Texels in one stored row of an image `width` texels wide: block formats store whole blocks.
        int RowLength(TextureFormat format, int width)
        {
            // A width smaller than one block still counts as a full block: width 2 with 4-texel
            // blocks gives max(0, 1) * 4 = 4. With a block size of 1, a width of 1 or more comes
            // back unchanged.
            const int blocksize = GetBlockSize(format);
            return std::max(width / blocksize, 1) * blocksize;
        }

        // The rows of a region that does not start at the image's first texel, packed without padding.
        std::shared_ptr<Buffer> CopyTexelRows(const TexelImage& texels, int x, int y, int width, int height)
        {
            const int blocksize = GetBlockSize(texels.format);
            const uint64_t sourcerow = GetTextureDataSize(uint64_t(texels.width), 1, 1, texels.format);
            const uint64_t row = GetTextureDataSize(uint64_t(width), 1, 1, texels.format);
            // Dividing the region's size by one row's size counts rows as they are stored, so for
            // block formats this is rows of blocks and not rows of texels.
            const uint64_t rows = GetTextureDataSize(uint64_t(width), uint64_t(height), 1, texels.format) / row;
            // The integer division finds the block that holds x: with 4-texel blocks, x = 8 skips
            // two blocks. An x inside a block starts the copy at that block's beginning.
            const uint64_t skip = uint64_t(x / blocksize) * uint64_t(GetFormatBytes(texels.format));
            auto copy = CreateBuffer(rows * row);
            for (uint64_t index = 0; index < rows; ++index)
            {
                // The source steps by the full image's row while the copy steps by the region's
                // row, which is what removes the padding. With 4-texel blocks and y = 8, index 1
                // reads stored row 2 + 1 = 3.
                const uint64_t from = (uint64_t(y / blocksize) + index) * sourcerow + skip;
                // SetSubPixels compares the region only with the declared width and height, so
                // this is where the buffer's real size is checked, before each row is read.
                Assert(from + row <= texels.pixels->GetSize());
                std::memcpy(copy->Data() + index * row, texels.pixels->Data() + from, row);
            }
            return copy;
        }

        // Initialize tests this bit once and keeps the answer in `shadow`, which then selects the
        // cube's view type, the comparison sampler and the shadow map tables.
        constexpr int ShadowFlag = 0x20;

        // The smallest sample count the device supports for sampled colour images and attachments that is at
        // least `wanted`; the largest supported when none is.
        VkSampleCountFlagBits SupportedSamples(const VkPhysicalDeviceLimits& limits, int wanted)
        {
            // A count must be in all three sets, because the same choice serves sampled colour
            // images as well as colour and depth attachments.
            const VkSampleCountFlags supported = limits.sampledImageColorSampleCounts &
                                                 limits.framebufferColorSampleCounts &
                                                 limits.framebufferDepthSampleCounts;
            int largest = 1;
            // Vulkan's sample bits have the value of the count they stand for, so `count` serves
            // as number and as mask. With 1, 4 and 8 supported, a wish for 2 passes over 1 and the
            // absent 2 and returns 4; a wish for 16 runs out of the loop and returns 8.
            for (int count = 1; count <= 64; count *= 2)
            {
                if (!(supported & VkSampleCountFlags(count)))
                    continue;
                if (count >= wanted)
                    return VkSampleCountFlagBits(count);
                largest = count;
            }
            return VkSampleCountFlagBits(largest);
        }
    }

    // The core exists from construction on, so Initialize can look at its slot and the getters can
    // read its handles before any GPU object is made.
    RenderTexture::RenderTexture() : core(std::make_shared<RenderTextureCore>()) {}

    RenderTexture::~RenderTexture() = default;

    bool RenderTexture::IsDepthFormat(int format)
    {
        // Relies on Vulkan numbering its depth and stencil formats in one unbroken run. The
        // stencil-only format S8_UINT lies inside that run and so counts as a depth format here.
        return format >= VK_FORMAT_D16_UNORM && format <= VK_FORMAT_D32_SFLOAT_S8_UINT;
    }

    bool RenderTexture::IsUnsignedIntegerFormat(int format)
    {
        // Built on the first call and shared by all later ones; the language makes that first
        // construction thread-safe. The members are plain VkFormat numbers, so a marker such as
        // -1001 is not found until ResolveFormat has replaced it.
        static const std::set<int> formats = {13, 20, 27, 41, 55, 62, 68, 74, 81, 88, 95, 98, 101, 104, 107, 110,
                                              113, 116, 119, 127, 128};
        return formats.contains(format);
    }

    bool RenderTexture::IsSignedIntegerFormat(int format)
    {
        static const std::set<int> formats = {14, 21, 28, 42, 56, 63, 69, 75, 82, 89, 96, 99, 102, 105, 108, 111,
                                              114, 117, 120};
        return formats.contains(format);
    }

    bool RenderTexture::Initialize(TextureType type, TextureFormat format, int width, int height, int depth,
                                   int samples, bool mipmaps, int faces, TextureFlags flags, TextureFilter filter,
                                   int mipcount)
    {
        // Tested before any member is written, so a refused second call leaves the existing
        // description as it was.
        if (initialized || core->slot >= 0)
            RuntimeError("Texture is already initialized.");
        Assert(faces > 0);
        Assert(type == TEXTURE_2D || type == TEXTURE_3D || type == TEXTURE_CUBE);
        Assert(width >= 1 && height >= 1 && depth >= 1);
        this->type = type;
        this->format = format;
        this->width = width;
        this->height = height;
        this->depth = depth;
        this->samples = samples;
        this->faces = faces;
        this->flags = flags;
        this->filter = filter;
        clamp = {(flags & TEXTURE_CLAMP_U) != 0, (flags & TEXTURE_CLAMP_V) != 0, (flags & TEXTURE_CLAMP_W) != 0};
        // Written directly and not through ApplySampling, since there is no sampler to replace
        // yet; CreateSampler reads this member when the device is there.
        sampling = TextureSampling::Of(clamp, filter);
        shadow = (flags & ShadowFlag) != 0;
        // The parameters hide the members of the same name, hence `this->`. An explicit count wins
        // even when `mipmaps` is false: 3 gives three levels either way.
        if (mipcount > 0)
            this->mipcount = mipcount;
        else
            this->mipcount = mipmaps ? CountFullMipchain(width, height, GetBlockSize(format)) : 1;
        ReportTwinCall(this, "RenderTexture::Initialize",
                       TwinArguments(int(type), int(format), width, height, depth, samples, mipmaps, faces,
                                     int(flags), int(filter), mipcount));

        if (type == TEXTURE_CUBE && IsUnsignedIntegerFormat(format))
            RuntimeError("Cubemaps with integer image formats are not allowed.");
        device = GetGPUDevice();
        // Set before the image exists, because SetPixels asserts it and SetSubPixels and
        // BuildMipmaps drop their work without it. Fail takes it back if the image turns out to be
        // impossible.
        initialized = true;
        if (!device || !device->device)
        {
            // The image comes with the device (`CreateOnDevice`); what the texture is given meanwhile waits.
            device.reset();
            // A twin no shared pointer holds (a test's local) has nobody to make its image for.
            if (const auto self = weak_from_this().lock())
                AwaitGPUDevice(std::static_pointer_cast<RenderTexture>(self));
            // True means only that the description was accepted. Whether the GPU can make the
            // image is found out later, in CreateOnDevice.
            return true;
        }
        return CreateOnDevice();
    }

    bool RenderTexture::CreateOnDevice()
    {
        // A texture retired while it waited for the device gets no image, and the work it
        // collected is not queued.
        if (released)
            return false;
        // Still null only for a texture that waited; Initialize has already set it on the direct
        // path.
        if (!device)
            device = GetGPUDevice();
        Assert(device != nullptr && device->device != VK_NULL_HANDLE);
        // Has to come first: CheckImageSupport copies the format into imageinfo, and the view,
        // sampler and slot choices depend on the real format too.
        ResolveFormat();
        if (format == 0)
            Print("Error: The display offers no HDR format for a texture of the HDR format.");
        // A format that is still 0 skips the support query, whose own message would only repeat
        // the problem. Both cases end in Fail.
        if (format == 0 || !CheckImageSupport())
        {
            Fail();
            return false;
        }
        // The core gets its own reference to the device and is enrolled before the first handle is
        // made, so it is already registered if one of the steps below raises an error.
        core->device = device;
        device->children.Enrol(GPUChildKind::Image, *core, &RenderTextureCore::ReleaseVulkanObjects);
        CreateImage();
        CreateViews();
        CreateSubresourceViews();
        CreateSampler();
        TakeSlot();
        // Comes last because the choice of mipmap method reads imageinfo and the queued work needs
        // a finished image.
        QueueAwaitedWork();
        return true;
    }

    void RenderTexture::Fail()
    {
        // From here on SetPixels returns false, while SetSubPixels and BuildMipmaps return without
        // doing anything. Clearing the containers lets go of buffers that would otherwise be held
        // for an upload that cannot happen.
        initialized = false;
        failed = true;
        device.reset();
        pendingpixels.clear();
        basepixels.clear();
        awaitedsubrects.clear();
        mipmapfaces.clear();
        filled.clear();
    }

    void RenderTexture::QueueAwaitedWork()
    {
        const auto self = std::static_pointer_cast<RenderTexture>(SharedFromThis());
        if (!pendingpixels.empty())
        {
            // Only the texture goes into the queue; the pixels stay in pendingpixels until
            // TakePendingPixels collects them.
            device->pendinguploads.insert(self);
            // SetPixels could not do this while waiting, since GetMipmapMethod asks the device
            // about the format. Level 0 is kept here because the host's mip filter needs it after
            // the pending pixels are taken.
            if (mipcount > 1 && GetMipmapMethod() == MipmapMethod::Cpu)
                for (const auto& [face, data] : pendingpixels[0])
                    basepixels[face] = data;
        }
        // The exchange empties the member and the loop walks the old list, so the rectangles keep
        // the order they were given in and a later one still overwrites an earlier one where they
        // overlap.
        for (const auto& upload : std::exchange(awaitedsubrects, {}))
        {
            // SetSubPixels removed this reference before storing the upload, so that the texture
            // would not hold an upload that points back to itself.
            upload->texture = self;
            device->subrectuploads.push_back(std::move(*upload));
        }
        if (!mipmapfaces.empty())
            device->pendingmipmaps.insert(self);
    }

    void RenderTexture::ResolveFormat()
    {
        if (format == TEXTURE_DEPTH)
            format = TextureFormat(device->depthformat);
        // The order of these tests is a chain of fallbacks: -1001 or 0 becomes the window format,
        // and if that is 0 as well the next test tries the HDR format. A result of 0 after both
        // makes CreateOnDevice fail.
        if (format == -1001 || format == 0)
            format = TextureFormat(device->swapchaininfo.imageFormat);
        if (format == -1003 || format == 0)
            format = TextureFormat(device->hdrformat);
    }

    bool RenderTexture::CheckImageSupport()
    {
        // Kept as a member because MakeView, CreateSampler, GetMipmapMethod and GetSamples read it
        // after the image has been made.
        imageinfo = VkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
        imageinfo.flags = type == TEXTURE_CUBE ? VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT : 0;
        imageinfo.imageType = type == TEXTURE_3D ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
        imageinfo.format = VkFormat(format);
        imageinfo.extent = {uint32_t(width), uint32_t(std::max(height, 1)), uint32_t(std::max(depth, 1))};
        imageinfo.mipLevels = uint32_t(mipcount);
        imageinfo.arrayLayers = uint32_t(std::max(faces, 1));
        // The count may differ from the one asked for, so GetSamples reports this value and not
        // `samples`.
        imageinfo.samples = samples > 1 ? SupportedSamples(device->limits, samples) : VK_SAMPLE_COUNT_1_BIT;
        imageinfo.tiling = (flags & TEXTURE_LINEAR) ? VK_IMAGE_TILING_LINEAR : VK_IMAGE_TILING_OPTIMAL;
        imageinfo.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                          VK_IMAGE_USAGE_SAMPLED_BIT;
        if (flags & TEXTURE_STORAGE)
            imageinfo.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
        if (flags & TEXTURE_RENDERTARGET)
        {
            // The attachment kind follows the resolved format; the depth marker would fail the
            // range test in IsDepthFormat and ask for a colour attachment.
            imageinfo.usage |= IsDepthFormat(format) ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                                                     : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
            rendertarget = true;
        }
        imageinfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        imageinfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;

        VkImageFormatProperties properties;
        const VkResult result = vkGetPhysicalDeviceImageFormatProperties(
            device->physicaldevice, imageinfo.format, imageinfo.imageType, imageinfo.tiling, imageinfo.usage,
            imageinfo.flags, &properties);
        // The failed result is tested first, so `properties` is read only after a successful
        // query. The sample test is needed besides SupportedSamples, which knows the device's
        // general limits but not those of this format, tiling and usage.
        if (result != VK_SUCCESS || !(properties.sampleCounts & imageinfo.samples) ||
            imageinfo.mipLevels > properties.maxMipLevels || imageinfo.arrayLayers > properties.maxArrayLayers ||
            imageinfo.extent.width > properties.maxExtent.width ||
            imageinfo.extent.height > properties.maxExtent.height ||
            imageinfo.extent.depth > properties.maxExtent.depth)
        {
            Print("Error: The GPU cannot make a texture of format " + std::to_string(int(format)) + " with size " +
                  std::to_string(width) + " x " + std::to_string(height) + " x " + std::to_string(depth) + ".");
            return false;
        }
        return true;
    }

    void RenderTexture::CreateImage()
    {
        const GPUMemoryUsage usage = (flags & TEXTURE_LINEAR) ? GPU_MEMORY_GPU_TO_CPU : GPU_MEMORY_GPU_ONLY;
        VkImage created = VK_NULL_HANDLE;
        CheckVkResult(device->allocator->CreateImage(imageinfo, usage, created, core->allocation));
        core->image = created;
        // The release store pairs with the acquire load in GetImageHandle, which gives the main
        // thread a copy to read without touching the core.
        image.store(uint64_t(created), std::memory_order_release);
    }

    // The caller must put the returned view into the core, as nothing in this method keeps track
    // of it. The ranges are a first index and a count, so one level of one layer is (level, 1,
    // layer, 1).
    VkImageView RenderTexture::MakeView(VkImageViewType viewtype, int baselevel, int levels, int baselayer,
                                        int layers)
    {
        auto info = VkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        info.image = core->image;
        info.viewType = viewtype;
        info.format = imageinfo.format;
        info.components = {swizzle[0], swizzle[1], swizzle[2], swizzle[3]};
        // Views that are sampled see the depth of a depth-stencil image.
        const VkImageAspectFlags aspect = GetAspectMask();
        info.subresourceRange.aspectMask =
            (aspect & VK_IMAGE_ASPECT_DEPTH_BIT) ? VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT) : aspect;
        info.subresourceRange.baseMipLevel = uint32_t(baselevel);
        info.subresourceRange.levelCount = uint32_t(levels);
        info.subresourceRange.baseArrayLayer = uint32_t(baselayer);
        info.subresourceRange.layerCount = uint32_t(layers);
        VkImageView view = VK_NULL_HANDLE;
        CheckVkResult(vkCreateImageView(device->device, &info, nullptr, &view));
        return view;
    }

    void RenderTexture::CreateViews()
    {
        VkImageViewType viewtype = VK_IMAGE_VIEW_TYPE_2D;
        // A shadow cube gets an array view as its main view, so its faces are picked by layer
        // index and not by direction. Several faces on a plain 2D texture also make an array.
        if (type == TEXTURE_3D)
            viewtype = VK_IMAGE_VIEW_TYPE_3D;
        else if (type == TEXTURE_CUBE)
            viewtype = shadow ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_CUBE;
        else if (faces > 1)
            viewtype = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        core->view = MakeView(viewtype, 0, mipcount, 0, faces);
        // Lets the faces of a cube be reached by index as well, next to the view that is sampled
        // by direction.
        if (type == TEXTURE_CUBE)
            core->arrayview = MakeView(VK_IMAGE_VIEW_TYPE_2D_ARRAY, 0, mipcount, 0, faces);
    }

    void RenderTexture::CreateSubresourceViews()
    {
        // Single-level views are needed only for drawing into a level or writing it as storage;
        // for other textures the list is not filled.
        if (!(flags & (TEXTURE_RENDERTARGET | TEXTURE_STORAGE)))
            return;
        core->subresourceviews.assign(size_t(faces) * size_t(mipcount), VK_NULL_HANDLE);
        if (type == TEXTURE_3D)
        {
            // Each view covers the whole depth of its level. A 3D image has one array layer, so
            // the level alone is the index.
            for (int level = 0; level < mipcount; ++level)
                core->subresourceviews[size_t(level)] = MakeView(VK_IMAGE_VIEW_TYPE_3D, level, 1, 0, 1);
            return;
        }
        // The levels of one layer lie next to each other. With 6 faces and 4 levels, layer 2 level
        // 3 is entry 2 * 4 + 3 = 11 of 24, and code that looks up a view must use the same
        // formula.
        for (int layer = 0; layer < faces; ++layer)
            for (int level = 0; level < mipcount; ++level)
                core->subresourceviews[size_t(layer * mipcount + level)] =
                    MakeView(VK_IMAGE_VIEW_TYPE_2D, level, 1, layer, 1);
    }

    void RenderTexture::CreateSampler()
    {
        const VkFormatFeatureFlags features = device->GetFormatFeatures(imageinfo.format,
                                                                       imageinfo.tiling == VK_IMAGE_TILING_LINEAR);
        const bool linearsupported = (features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) != 0;
        // Falls back in two steps, cubic to linear and linear to nearest, so a cubic wish on a
        // format that supports neither ends at nearest. The direct cast requires the TextureFilter
        // values to equal Vulkan's.
        const auto usable = [&](TextureFilter wanted) {
            VkFilter chosen = VkFilter(wanted);
            if (chosen == VK_FILTER_CUBIC_EXT &&
                !(device->filtercubic && device->cubicfiltersupport[int(format)]))
                chosen = VK_FILTER_LINEAR;
            if (chosen != VK_FILTER_NEAREST && !linearsupported)
                chosen = VK_FILTER_NEAREST;
            return chosen;
        };
        const VkFilter magnifying = usable(sampling.magfilter), minifying = usable(sampling.minfilter);

        auto info = VkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
        info.magFilter = magnifying;
        info.minFilter = minifying;
        // "As filter" looks at the filter left after the fallback, not the one asked for. An
        // explicit linear setting ignores that fallback, which is why the next line tests
        // linearsupported again.
        const bool blendlevels = sampling.mipmaps == TEXTURE_MIPMAP_AS_FILTER ? minifying != VK_FILTER_NEAREST
                                                                               : sampling.mipmaps == TEXTURE_MIPMAP_LINEAR;
        info.mipmapMode = blendlevels && linearsupported ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
        const auto address = [](TextureWrap wrap) {
            switch (wrap)
            {
            case TEXTURE_WRAP_CLAMP:
                return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
            case TEXTURE_WRAP_MIRROR:
                return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
            default:
                return VK_SAMPLER_ADDRESS_MODE_REPEAT;
            }
        };
        info.addressModeU = address(sampling.wrap[0]);
        info.addressModeV = address(sampling.wrap[1]);
        info.addressModeW = address(sampling.wrap[2]);
        const bool clamped = sampling.wrap[0] == TEXTURE_WRAP_CLAMP && sampling.wrap[1] == TEXTURE_WRAP_CLAMP &&
                             sampling.wrap[2] == TEXTURE_WRAP_CLAMP;
        // Vulkan normally filters across the edges of a cube and disregards the address modes.
        // This flag makes them count, so each face is clamped at its own border, where the device
        // offers it.
        if (type == TEXTURE_CUBE && clamped && device->nonseamlesscubemap)
            info.flags = VK_SAMPLER_CREATE_NON_SEAMLESS_CUBE_MAP_BIT_EXT;
        // Anisotropy (4, or the device's largest where that is less) where both filters are linear: Vulkan allows
        // none with the cubic filter, and with a nearest one a driver may average the footprint's texels (the
        // software driver does), so a texture asked to be sampled nearest would show blended texels.
        const bool linear = magnifying == VK_FILTER_LINEAR && minifying == VK_FILTER_LINEAR;
        info.anisotropyEnable = linear ? VK_TRUE : VK_FALSE;
        info.maxAnisotropy = linear ? std::min(4.0f, device->limits.maxSamplerAnisotropy) : 1.0f;
        info.compareEnable = shadow ? VK_TRUE : VK_FALSE;
        // The shader's reference depth is compared with the stored one, reference on the left: 0.4
        // against a stored 0.5 passes, 0.6 does not.
        info.compareOp = shadow ? VK_COMPARE_OP_LESS_OR_EQUAL : VK_COMPARE_OP_ALWAYS;
        info.minLod = 0.0f;
        // Zero pins sampling to level 0. Otherwise the bound lies one above the last level, so
        // none is cut off: with 5 levels the last is 4 and the bound is 5.
        info.maxLod = sampling.mipmaps == TEXTURE_MIPMAP_NONE ? 0.0f : float(mipcount);
        info.borderColor = VK_BORDER_COLOR_INT_OPAQUE_BLACK;
        core->sampler = device->GetSampler(info);
        sampler.store(uint64_t(core->sampler), std::memory_order_release);
    }

    // The order of the tests decides where several apply: the 3D and cube types win over
    // everything else, and shadow comes before storage. A 2D storage texture is therefore a
    // Texture2D even with an integer format.
    BindlessKind RenderTexture::GetBindlessKind() const
    {
        if (type == TEXTURE_3D)
            return BindlessKind::Texture3D;
        if (type == TEXTURE_CUBE)
            return shadow ? BindlessKind::ShadowMapCube : BindlessKind::TextureCube;
        if (shadow)
            return BindlessKind::ShadowMap2D;
        if (flags & TEXTURE_STORAGE)
            return BindlessKind::Texture2D;
        if (IsUnsignedIntegerFormat(format))
            return BindlessKind::TextureUint;
        if (IsSignedIntegerFormat(format))
            return BindlessKind::TextureInt;
        if (samples != 0)
            return BindlessKind::Texture2DMultisample;
        return BindlessKind::Texture2D;
    }

    void RenderTexture::TakeSlot()
    {
        const BindlessKind kind = GetBindlessKind();
        const bool storage = (flags & TEXTURE_STORAGE) != 0;
        // A storage texture takes one id per level in an unbroken run, so 5 levels starting at
        // slot 10 own 10 to 14. Cubes take a single id whatever their flags.
        const int ids = storage && type != TEXTURE_CUBE ? mipcount : 1;
        int limit = device->bindless->GetLimit(kind);
        const char* message = "Too many 2D textures.";
        switch (kind)
        {
        case BindlessKind::ShadowMap2D: message = "Too many 2D shadow map textures."; break;
        case BindlessKind::TextureUint: message = "Too many unsigned integer textures."; break;
        case BindlessKind::TextureInt: message = "Too many integer textures."; break;
        case BindlessKind::Texture2DMultisample: message = "Too many 2DMS textures."; break;
        case BindlessKind::ShadowMapCube: message = "Too many cube shadowmap textures."; break;
        case BindlessKind::TextureCube:
            message = storage ? "Too many storage cubemap textures." : "Too many cubemap textures.";
            // Storage cubes share the kind of sampled cubes but have a bound of their own, so the
            // table's limit is replaced.
            if (storage)
                limit = StorageTextureCubeCount;
            break;
        case BindlessKind::Texture3D:
            message = storage ? "Too many storage volume textures." : "Too many volume textures.";
            break;
        default: break;
        }
        core->idpool = device->bindless->GetPool(kind);
        core->slot = core->idpool->Allocate(ids);
        // Either the pool had no free run, or the run goes past the end: slot 1022 with 4 ids
        // needs 1026 entries and fails against a limit of 1024.
        if (core->slot < 0 || core->slot + ids > limit)
            RuntimeError(message);
        // Only the first slot names the texture: the slots its further levels own show the kind's default in the
        // sampled arrays, and the storage arrays reach those levels through the first slot's texture.
        device->bindless->GetTable(kind)[size_t(core->slot)] = std::static_pointer_cast<RenderTexture>(SharedFromThis());
    }

    bool RenderTexture::SetPixels(std::shared_ptr<Buffer> data, int miplevel, int face)
    {
        Assert(data != nullptr);
        // A texture whose image could not be made takes no pixels (Initialize has said why).
        if (failed)
            return false;
        Assert(initialized);
        Assert(miplevel >= 0 && miplevel < mipcount);
        Assert(face >= 0 && face < faces);
        // A format whose texel size is reported as 0 gives no byte count to compare with, so its
        // data is accepted unmeasured.
        if (GetFormatBytes(format) != 0)
        {
            const uint64_t needed = GetTextureDataSize(MipmapExtent(width, miplevel), MipmapExtent(height, miplevel),
                                                       MipmapExtent(depth, miplevel), format);
            Assert(data->GetSize() >= needed);
        }
        ReportTwinCall(this, "RenderTexture::SetPixels", TwinArguments(int(data->GetSize()), miplevel, face));
        if (!device)
        {
            // Uploaded once the device has made the image.
            pendingpixels[miplevel][face] = data;
            filled[{miplevel, face}] = true;
            return true;
        }
        Assert(core->image != VK_NULL_HANDLE);
        // The buffer is shared and not copied, so its bytes must stay unchanged until the upload
        // is recorded. A second call for the same level and face before then replaces the first.
        pendingpixels[miplevel][face] = data;
        // TakePendingPixels will empty the queue, so a texture whose levels are filtered on the
        // host needs its own hold on level 0.
        if (miplevel == 0 && mipcount > 1 && GetMipmapMethod() == MipmapMethod::Cpu)
            basepixels[face] = data;
        device->pendinguploads.insert(std::static_pointer_cast<RenderTexture>(SharedFromThis()));
        filled[{miplevel, face}] = true;
        return true;
    }

    void RenderTexture::SetSubPixels(TexelImage texels, int x, int y, int width, int height, int dstx, int dsty,
                                     int miplevel, int face)
    {
        Assert(texels.pixels != nullptr);
        if (texels.format != format)
            RuntimeError("Error: Pixmap format in Texture::SetSubPixels() must match texture.");
        Assert(x >= 0 && y >= 0 && x + width <= texels.width && y + height <= texels.height);
        Assert(dstx >= 0 && dsty >= 0 && dstx + width <= MipmapExtent(this->width, miplevel) &&
               dsty + height <= MipmapExtent(this->height, miplevel));
        ReportTwinCall(this, "RenderTexture::SetSubPixels", TwinArguments(x, y, width, height, dstx, dsty, miplevel,
                                                                          face));
        // Comes after the checks above, so a wrong format or region is reported even for a texture
        // that then ignores the upload.
        if (failed || !initialized)
            return;
        Assert(miplevel >= 0 && miplevel < mipcount && face >= 0 && face < faces);
        SubRectUpload upload;
        upload.texture = std::static_pointer_cast<RenderTexture>(SharedFromThis());
        // This means "starts at the first texel", not "covers the whole image". Such a region can
        // use the shared buffer with the full row length, so nothing is copied: 64 texels from a
        // 256-wide image at (0, 0) upload with row length 256, while at (16, 0) they are copied
        // and the length is 64.
        const bool whole = x == 0 && y == 0;
        upload.pixels = whole ? texels.pixels : CopyTexelRows(texels, x, y, width, height);
        upload.extent = iVec3(width, height, 1);
        upload.rowlength = RowLength(format, whole ? texels.width : width);
        upload.level = miplevel;
        upload.layer = face;
        upload.offset = iVec3(dstx, dsty, 0);
        if (!device)
        {
            upload.texture.reset();
            awaitedsubrects.push_back(std::make_shared<SubRectUpload>(std::move(upload)));
        }
        else
            device->subrectuploads.push_back(std::move(upload));
    }

    void RenderTexture::SetClampAndFilter(std::array<bool, 3> clamp, TextureFilter filter)
    {
        ReportTwinCall(this, "RenderTexture::SetClampAndFilter", TwinArguments(clamp[0], clamp[1], clamp[2], int(filter)));
        this->filter = filter;
        ApplySampling(TextureSampling::Of(clamp, filter));
    }

    void RenderTexture::SetSampling(const TextureSampling& sampling)
    {
        ReportTwinCall(this, "RenderTexture::SetSampling",
                       TwinArguments(int(sampling.wrap[0]), int(sampling.wrap[1]), int(sampling.wrap[2]),
                                     int(sampling.magfilter), int(sampling.minfilter), int(sampling.mipmaps)));
        // The single `filter` member cannot hold both directions, so it follows the minifying one.
        filter = sampling.minfilter;
        ApplySampling(sampling);
    }

    void RenderTexture::ApplySampling(const TextureSampling& wanted)
    {
        // A mirrored axis counts as not clamped, so `clamp` says less than `sampling`, which is
        // what CreateSampler reads.
        for (size_t axis = 0; axis < 3; ++axis)
            clamp[axis] = wanted.wrap[axis] == TEXTURE_WRAP_CLAMP;
        // Setting the same state again must not trigger a new sampler lookup and another rewrite
        // of the global set.
        if (wanted == sampling)
            return;
        // Without a device this is all that happens, and CreateSampler picks the state up when the
        // image is made.
        sampling = wanted;
        // The old sampler stays in the device's cache: frames in flight may still read through it.
        if (initialized && device && core && core->view)
        {
            CreateSampler();
            device->samplerschanged = true;
        }
    }

    void RenderTexture::BuildMipmaps(int face)
    {
        ReportTwinCall(this, "RenderTexture::BuildMipmaps", TwinArguments(face));
        if (failed || !initialized)
            return;
        // A set, so several requests for one face before the next recording build its levels once.
        mipmapfaces.insert(face);
        if (device)
            device->pendingmipmaps.insert(std::static_pointer_cast<RenderTexture>(SharedFromThis()));
    }

    void RenderTexture::Retire()
    {
        // CreateOnDevice tests this flag, so a texture that is still waiting for its device needs
        // no deferred release.
        released = true;
        ReportTwinCall(this, "RenderTexture::Retire");
        // Frames in flight may still read the image: the next submitted frame keeps it until its fence.
        if (device)
            RetireAfterSubmittedFrames(SharedFromThis());
    }

    bool RenderTexture::IsComplete()
    {
        for (int layer = 0; layer < faces; ++layer)
            for (int level = 0; level < mipcount; ++level)
                if (!filled[{level, layer}])
                    return false;
        return true;
    }

    VkImage RenderTexture::GetImage() const
    {
        return core->image;
    }

    int RenderTexture::GetAspectMask() const
    {
        // Needs the resolved format: the depth marker matches no case and would be reported as
        // colour.
        switch (int(format))
        {
        case VK_FORMAT_D16_UNORM:
        case VK_FORMAT_D32_SFLOAT:
        case VK_FORMAT_X8_D24_UNORM_PACK32:
            return VK_IMAGE_ASPECT_DEPTH_BIT;
        case VK_FORMAT_S8_UINT:
            return VK_IMAGE_ASPECT_STENCIL_BIT;
        case VK_FORMAT_D16_UNORM_S8_UINT:
        case VK_FORMAT_D24_UNORM_S8_UINT:
        case VK_FORMAT_D32_SFLOAT_S8_UINT:
            return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
        default:
            return VK_IMAGE_ASPECT_COLOR_BIT;
        }
    }

    VkImageAspectFlags RenderTexture::GetCopyAspect() const
    {
        const int aspect = GetAspectMask();
        // A copy between buffer and image may name only one aspect, so a combined format is
        // reduced to depth. The stencil-only format keeps its stencil aspect.
        return (aspect & VK_IMAGE_ASPECT_DEPTH_BIT) ? VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT) : VkImageAspectFlags(aspect);
    }

    int RenderTexture::GetMipmapWidth(int level) const
    {
        return MipmapExtent(width, level);
    }

    int RenderTexture::GetMipmapHeight(int level) const
    {
        return MipmapExtent(height, level);
    }

    int RenderTexture::GetMipmapDepth(int level) const
    {
        return MipmapExtent(depth, level);
    }

    uint64_t RenderTexture::GetMipmapDataSize(int level) const
    {
        // The size of one layer; the depth shrinks with the level, but faces are not counted.
        return GetTextureDataSize(GetMipmapWidth(level), GetMipmapHeight(level), GetMipmapDepth(level), format);
    }

    VkImageLayout RenderTexture::GetLayout(int level, int layer)
    {
        return layouts[level][layer].layout;
    }

    SubresourceState& RenderTexture::GetState(int level, int layer)
    {
        // The first access creates the entry as UNDEFINED. The reference stays valid while other
        // levels are added, since std::map does not move its elements.
        return layouts[level][layer];
    }

    VkImageLayout RenderTexture::GetRestLayout() const
    {
        // Render targets rest in GENERAL too: a full-screen pass reads one level while it draws into another, and
        // the global set shows the texture in one layout for all of them.
        return (flags & (TEXTURE_STORAGE | TEXTURE_RENDERTARGET)) ? VK_IMAGE_LAYOUT_GENERAL
                                                                   : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    }

    bool RenderTexture::IsShowable()
    {
        // The untouched state is UNDEFINED, which is never a rest layout, so a new texture fails
        // here until level 0 of layer 0 has been moved.
        return initialized && core && core->view && GetLayout(0, 0) == GetRestLayout();
    }

    bool RenderTexture::MarkUploaded()
    {
        // A call that comes too early leaves `uploaded` unset, so a later one can still report the
        // first showing.
        if (uploaded || !IsShowable())
            return false;
        uploaded = true;
        return true;
    }

    MipmapMethod RenderTexture::GetMipmapMethod() const
    {
        const VkFormatFeatureFlags features = device->GetFormatFeatures(imageinfo.format,
                                                                       imageinfo.tiling == VK_IMAGE_TILING_LINEAR);
        const VkFormatFeatureFlags blits = VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT;
        // Both blit features are needed because each new level is written first and then read to
        // make the next. Vulkan also forbids blits of multisampled images.
        if ((features & blits) == blits && imageinfo.samples == VK_SAMPLE_COUNT_1_BIT)
        {
            const bool integer = IsUnsignedIntegerFormat(format) || IsSignedIntegerFormat(format);
            if (!integer && !IsDepthFormat(format) && (features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT))
                return MipmapMethod::BlitLinear;
            return MipmapMethod::BlitNearest;
        }
        // Reached only when blits are ruled out. The host cannot average packed blocks, depth
        // values or texels of unknown size, so those levels are left alone.
        if (IsBlockFormat(format) || IsDepthFormat(format) || GetFormatBytes(format) == 0)
            return MipmapMethod::None;
        return MipmapMethod::Cpu;
    }

    int RenderTexture::GetSlot() const
    {
        return core->slot;
    }

    std::map<int, std::map<int, std::shared_ptr<Buffer>>> RenderTexture::TakePendingPixels()
    {
        // Leaves the member empty, so the same pixels are not recorded twice and later calls to
        // SetPixels start a new batch.
        return std::exchange(pendingpixels, {});
    }

    std::set<int> RenderTexture::TakeMipmapFaces()
    {
        return std::exchange(mipmapfaces, {});
    }

    std::shared_ptr<Buffer> RenderTexture::GetBasePixels(int layer) const
    {
        // Uses find and leaves the entry in place, so the levels can be built again from the same
        // pixels. Null is normal for textures with one level or with GPU blits, which store
        // nothing here.
        const auto found = basepixels.find(layer);
        return found == basepixels.end() ? nullptr : found->second;
    }
}
