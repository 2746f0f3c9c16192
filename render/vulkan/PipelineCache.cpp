/*
 * Carries the driver's compiled pipelines from one run to the next in a file that puts a header
 * naming the driver before the driver's own data. On construction the file is read, Unwrap judges
 * it, and Vulkan gets either the checked data or none. Save goes the other way: Vulkan hands out
 * its data, Wrap adds the header, and a file replacement puts the result in place. Both directions
 * build the header with the same function, so what is written and what is expected agree.
 */
#include "render/vulkan/PipelineCache.h"

#include "platform/FileReplacement.h"
#include "platform/FileSystem.h"
#include "platform/SpecialFolders.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/VulkanResult.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace Vornek::Render
{
    namespace
    {
        // Our own header in front of the driver's data: what the file is, whose driver made it, how long and what
        // checksum the data has.
        struct FileHeader
        {
            // The header is copied to and from the file as raw memory, so the order and widths of
            // these fields are the file format: 8 + 4 * 4 + 16 + 8 + 8 = 56 bytes, with no
            // padding. A changed layout needs a new FileVersion, or old files would be read with
            // the wrong fields.
            char magic[8];
            uint32_t version;
            uint32_t vendor;
            uint32_t deviceid;
            uint32_t driverversion;
            uint8_t uuid[VK_UUID_SIZE];
            uint64_t size;
            uint64_t checksum;
        };
        constexpr char Magic[8] = {'V', 'O', 'R', 'N', 'E', 'K', 'P', 'C'};
        constexpr uint32_t FileVersion = 1;
        // A cache beyond this is not ours: the file is ignored rather than read.
        constexpr uint64_t MaximumSize = 256ull << 20;

        // Takes in one byte at a time by exclusive or and a multiplication that wraps modulo 2^64,
        // so the order of the bytes counts as well as their values. Empty data gives the start
        // value.
        uint64_t Checksum(const uint8_t* data, uint64_t size)
        {
            uint64_t hash = 1469598103934665603ull;
            for (uint64_t n = 0; n < size; ++n)
                hash = (hash ^ data[n]) * 1099511628211ull;
            return hash;
        }

        FileHeader HeaderFor(const VkPhysicalDeviceProperties& properties)
        {
            // Size and checksum stay zero here: Wrap fills them in, and Unwrap compares only the
            // identity fields.
            FileHeader header{};
            std::memcpy(header.magic, Magic, sizeof(Magic));
            header.version = FileVersion;
            header.vendor = properties.vendorID;
            header.deviceid = properties.deviceID;
            header.driverversion = properties.driverVersion;
            std::memcpy(header.uuid, properties.pipelineCacheUUID, VK_UUID_SIZE);
            return header;
        }

        // The driver's own header (Vulkan's version one) names the same device and cache layout.
        bool DriverHeaderMatches(const VkPhysicalDeviceProperties& properties, const uint8_t* data, uint64_t size)
        {
            VkPipelineCacheHeaderVersionOne header{};
            if (size < sizeof(header))
                return false;
            // Copied out rather than read through a cast pointer, which would need the bytes to be
            // aligned for the structure.
            std::memcpy(&header, data, sizeof(header));
            // A driver header longer than the known structure is accepted as long as it ends
            // within the data.
            return header.headerSize >= sizeof(header) && header.headerSize <= size &&
                   header.headerVersion == VK_PIPELINE_CACHE_HEADER_VERSION_ONE &&
                   header.vendorID == properties.vendorID && header.deviceID == properties.deviceID &&
                   std::memcmp(header.pipelineCacheUUID, properties.pipelineCacheUUID, VK_UUID_SIZE) == 0;
        }

        std::vector<uint8_t> ReadWhole(const std::string& path)
        {
            std::ifstream file(path, std::ios::binary | std::ios::ate);
            if (!file)
                return {};
            // The file was opened at its end, so the position is its length. A failed query gives
            // -1 and is turned away together with the empty file.
            const std::streamoff size = file.tellg();
            if (size <= 0 || uint64_t(size) > MaximumSize + sizeof(FileHeader))
                return {};
            std::vector<uint8_t> bytes(static_cast<size_t>(size));
            file.seekg(0);
            if (!file.read(reinterpret_cast<char*>(bytes.data()), size))
                return {};
            return bytes;
        }

        std::string Hex(uint32_t value)
        {
            char text[9];
            std::snprintf(text, sizeof(text), "%08x", value);
            return text;
        }
    }

    std::vector<uint8_t> PipelineCache::Wrap(const VkPhysicalDeviceProperties& properties,
                                             const std::vector<uint8_t>& data)
    {
        FileHeader header = HeaderFor(properties);
        header.size = data.size();
        header.checksum = Checksum(data.data(), data.size());
        std::vector<uint8_t> file(sizeof(header) + data.size());
        std::memcpy(file.data(), &header, sizeof(header));
        if (!data.empty())
            std::memcpy(file.data() + sizeof(header), data.data(), data.size());
        return file;
    }

    std::vector<uint8_t> PipelineCache::Unwrap(const VkPhysicalDeviceProperties& properties,
                                               const std::vector<uint8_t>& file)
    {
        FileHeader header{};
        if (file.size() < sizeof(header))
            return {};
        std::memcpy(&header, file.data(), sizeof(header));
        const FileHeader expected = HeaderFor(properties);
        const bool ours = std::memcmp(header.magic, expected.magic, sizeof(Magic)) == 0 &&
                          header.version == expected.version && header.vendor == expected.vendor &&
                          header.deviceid == expected.deviceid && header.driverversion == expected.driverversion &&
                          std::memcmp(header.uuid, expected.uuid, VK_UUID_SIZE) == 0;
        // The length must match exactly before the checksum runs, because Checksum reads
        // header.size bytes: a file of 1056 bytes must name 1000. The subtraction cannot wrap,
        // since files shorter than the header have already been turned away.
        if (!ours || header.size > MaximumSize || header.size != file.size() - sizeof(header))
            return {};
        const uint8_t* data = file.data() + sizeof(header);
        // Data of length zero passes the checksum but fails the driver header test, so it too
        // comes back as empty.
        if (Checksum(data, header.size) != header.checksum || !DriverHeaderMatches(properties, data, header.size))
            return {};
        return std::vector<uint8_t>(data, data + header.size);
    }

    PipelineCache::PipelineCache(const GPUDevice& owner, std::string file)
        : device(owner.device), path(std::move(file))
    {
        // Unwrap compares the file with these properties, and Save writes them into the next one,
        // so they are fetched first.
        vkGetPhysicalDeviceProperties(owner.physicaldevice, &properties);
        const std::vector<uint8_t> data = path.empty() ? std::vector<uint8_t>() : Unwrap(properties, ReadWhole(path));
        auto info = VkStruct<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
        info.initialDataSize = data.size();
        info.pInitialData = data.empty() ? nullptr : data.data();
        CheckVkResult(vkCreatePipelineCache(device, &info, nullptr, &cache));
        loaded = !data.empty();
    }

    PipelineCache::~PipelineCache()
    {
        if (cache)
            vkDestroyPipelineCache(device, cache, nullptr);
    }

    bool PipelineCache::Save() const
    {
        if (path.empty() || !cache)
            return false;
        // The first call asks only for the size. The limit is the one Unwrap applies, so no file
        // is written that a later run would refuse for its length.
        size_t size = 0;
        if (vkGetPipelineCacheData(device, cache, &size, nullptr) != VK_SUCCESS || size == 0 || size > MaximumSize)
            return false;
        std::vector<uint8_t> data(size);
        // If the cache has grown since the size was asked for, this gives VK_INCOMPLETE and
        // nothing is saved. It may also deliver fewer bytes, hence the resize below.
        if (vkGetPipelineCacheData(device, cache, &size, data.data()) != VK_SUCCESS)
            return false;
        data.resize(size);
        const std::vector<uint8_t> bytes = Wrap(properties, data);
        Platform::FileReplacement replacement(path);
        replacement.SetMode(0600);
        // Each step runs only when the one before it succeeded, so a failed write never reaches
        // Commit.
        return replacement.IsOpen() && replacement.Write(bytes.data(), bytes.size()) && replacement.Commit();
    }

    std::string PipelineCache::DefaultPath(const GPUDevice& device)
    {
        const std::string folder = Platform::GetSpecialFolder(Platform::SpecialFolder::UserCache);
        if (folder.empty())
            return {};
        const std::string ours = folder + "/Vornek";
        if (!Platform::QueryEntry(ours) && !Platform::MakeFolder(ours))
            return {};
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(device.physicaldevice, &properties);
        // Vendor 0x1234 with device 0x5678 gives "pipelines-00001234-00005678.cache". The driver
        // version is left out of the name, so after a driver update the old file is refused by its
        // header and the next save replaces it.
        return ours + "/pipelines-" + Hex(properties.vendorID) + "-" + Hex(properties.deviceID) + ".cache";
    }

    VkPipelineCache GetPipelineCache(GPUDevice& device)
    {
        if (!device.pipelinecache)
            device.pipelinecache = std::make_shared<PipelineCache>(device, PipelineCache::DefaultPath(device));
        return device.pipelinecache->GetHandle();
    }
}
