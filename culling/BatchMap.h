#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Vornek::Culling
{
    class CullingSurface;
    class SurfaceBatch;

    // A view's surface batches by mesh for one pass, keyed by the serial of the mesh's culling surface (one surface
    // per render mesh): walked in serial order, so the order of batches, and with it the list's bytes, follows the
    // order in which the meshes were made rather than their addresses.
    //
    // The entries lie in one array. The walk files by surface: each surface remembers where its entry lies in the
    // map that last filed it, so a visible instance costs no search. New surfaces are appended as the walk meets
    // them and the array is put in serial order once, when it is first read in order or by serial. Once it is
    // reordered, or entries came by serial, or another map of the same thread has filed into its lane since the
    // first entry, the map looks surfaces up by serial instead.
    class BatchMap
    {
    public:
        using Entry = std::pair<uint64_t, std::shared_ptr<SurfaceBatch>>;
        using iterator = std::vector<Entry>::iterator;
        using const_iterator = std::vector<Entry>::const_iterator;

        // `lane` picks which of the surface's remembered places this map uses (one per pass of a view). Any lane
        // gives the same map: maps filling one lane after another only lose the shortcut.
        BatchMap() : BatchMap(0) {}
        explicit BatchMap(int lane);

        // The batch of a surface, an empty pointer to fill when the surface is new to the map.
        std::shared_ptr<SurfaceBatch>& operator[](CullingSurface& surface);
        std::shared_ptr<SurfaceBatch>& operator[](uint64_t serial);
        // The surface's batch when the map already has one, else null; makes no entry.
        SurfaceBatch* Filed(const CullingSurface& surface) const;
        iterator find(uint64_t serial);
        const_iterator find(uint64_t serial) const;

        iterator begin();
        iterator end();
        const_iterator begin() const;
        const_iterator end() const;
        size_t size() const { return entries.size(); }
        bool empty() const { return entries.empty(); }
        void clear();

        // The places a surface can remember, one per lane.
        static constexpr int Lanes = 3;

    private:
        // Puts the entries in serial order; the places surfaces remember are then stale.
        void Order() const;
        // A new value for `stamp`, never used by any map before.
        static uint64_t NewStamp();

        // Sorted lazily: reading in order from a const map sorts it (a list is used by one thread at a time).
        mutable std::vector<Entry> entries;
        mutable bool ordered = true;
        // Whether every entry was filed by surface under the current stamp while the map held its lane (so a
        // surface that does not remember this stamp is new to the map).
        mutable bool tracked = true;
        // Names the map's current entry places; surfaces remembering another stamp know nothing of them.
        mutable uint64_t stamp;
        int lane;
    };
}
