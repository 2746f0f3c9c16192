/*
 * Lets meshes of equal shape and arguments read one block of geometry. BuildShared looks the key
 * up in a process-wide table guarded by a mutex; a live block is adopted, otherwise the mesh is
 * built and its arrays are published under the key. Entries hold blocks weakly, so dead ones stay
 * in the table until they are replaced or swept.
 */
#include "scene/PrimitiveMeshCache.h"

#include "math/Aabb.h"

#include <algorithm>
#include <bit>
#include <map>
#include <memory>
#include <mutex>

namespace Vornek
{
    namespace
    {
        struct Entry
        {
            std::weak_ptr<const MeshArrays> arrays;
            Aabb bounds;
            // Edge flags of the primitives that are not ordinary (15).
            std::vector<std::pair<uint32_t, uint32_t>> edgeflags;
        };

        struct Cache
        {
            std::mutex mutex;
            std::map<PrimitiveMeshCache::Key, Entry> entries;
            // The entry count that the next sweep is measured from, never below 64. The first
            // sweep runs at 128 entries; if 100 survive, the next one runs at 200.
            size_t swept = 64;
        };

        Cache& TheCache()
        {
            // Never destroyed: a primitive may be made while other statics go at exit.
            static auto* cache = new Cache;
            return *cache;
        }

        // Drops the entries of blocks that are gone whenever the table has doubled since the last sweep.
        void Sweep(Cache& cache)
        {
            if (cache.entries.size() < cache.swept * 2)
                return;
            std::erase_if(cache.entries, [](const auto& entry) { return entry.second.arrays.expired(); });
            cache.swept = std::max<size_t>(cache.entries.size(), 64);
        }

        // Bounds and edge flags belong to each mesh and not to the shared block, so they are set
        // again on every mesh that adopts it.
        void Adopt(Mesh& mesh, std::shared_ptr<const MeshArrays> arrays, const Entry& entry)
        {
            mesh.ShareArrays(std::move(arrays));
            mesh.SetBounds(entry.bounds);
            for (const auto& [primitive, flags] : entry.edgeflags)
                mesh.SetPrimitiveEdgeFlags(primitive, flags);
        }

        Entry Remember(Mesh& mesh)
        {
            Entry entry;
            entry.arrays = mesh.PublishArrays();
            entry.bounds = mesh.GetBounds();
            for (uint32_t primitive = 0; primitive < mesh.primitiveinfo.size(); ++primitive)
                if (const uint32_t flags = mesh.primitiveinfo[primitive].edgeflags; flags != 15)
                    entry.edgeflags.emplace_back(primitive, flags);
            return entry;
        }
    }

    // The parts are joined without separators, so callers of one kind must pass the same number of
    // sizes and counts in the same order. Since floats are compared by bits, 0.0 and -0.0 make
    // different keys.
    PrimitiveMeshCache::Key PrimitiveMeshCache::MakeKey(Kind kind, std::initializer_list<float> sizes,
                                                        std::initializer_list<int> counts)
    {
        Key key;
        key.reserve(1 + sizes.size() + counts.size());
        key.push_back(kind);
        for (float size : sizes)
            key.push_back(std::bit_cast<uint32_t>(size));
        for (int count : counts)
            key.push_back(uint32_t(count));
        return key;
    }

    void PrimitiveMeshCache::BuildShared(Mesh& mesh, const Key& key, const std::function<void(Mesh&)>& build)
    {
        Cache& cache = TheCache();
        {
            std::lock_guard lock(cache.mutex);
            const auto found = cache.entries.find(key);
            // Locking the weak pointer holds the block through Adopt, even if the last other mesh
            // reading it goes meanwhile. The mutex stays held because Adopt reads the entry inside
            // the table.
            if (found != cache.entries.end())
                if (auto arrays = found->second.arrays.lock())
                {
                    Adopt(mesh, std::move(arrays), found->second);
                    return;
                }
        }
        // Built without the mutex, so a slow build does not hold up other shapes. Two threads may
        // then build the same key; each mesh is complete, and the later entry replaces the earlier
        // one.
        build(mesh);
        Entry entry = Remember(mesh);
        std::lock_guard lock(cache.mutex);
        // Assignment matters here: a plain insert would leave an expired entry in place, and the
        // key would not be shared again until a sweep.
        cache.entries.insert_or_assign(key, std::move(entry));
        Sweep(cache);
    }

    size_t PrimitiveMeshCache::CountLiveBlocks()
    {
        Cache& cache = TheCache();
        std::lock_guard lock(cache.mutex);
        return size_t(std::count_if(cache.entries.begin(), cache.entries.end(),
                                    [](const auto& entry) { return !entry.second.arrays.expired(); }));
    }
}
