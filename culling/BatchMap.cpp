/*
 * Files batches in an appended array and answers lookups in one of two ways. While the map holds
 * its lane, a surface's remembered stamp and index lead straight to the entry; once `tracked`
 * falls, lookups go through a binary search by serial. Whatever moves entries takes a new stamp,
 * which makes the remembered indices stale at once without visiting the surfaces. References and
 * iterators handed out may not outlast the next added entry or sort.
 */
#include "culling/BatchMap.h"

#include "core/CreationSerial.h"
#include "culling/CullingSurface.h"

#include <algorithm>
#include <array>

namespace Vornek::Culling
{
    static_assert(std::tuple_size_v<decltype(CullingSurface::batchplaces)> == BatchMap::Lanes);

    namespace
    {
        // Per lane, the stamp of the map of this thread that last began filing by surface into it.
        thread_local std::array<uint64_t, BatchMap::Lanes> laneholders{};

        bool SerialBefore(const BatchMap::Entry& entry, uint64_t serial)
        {
            return entry.first < serial;
        }
    }

    BatchMap::BatchMap(int lane) : stamp(NewStamp()), lane(lane % Lanes)
    {
    }

    uint64_t BatchMap::NewStamp()
    {
        // 0 is what a surface remembers before any map filed it.
        return Core::NextCreationSerial<BatchMap>();
    }

    std::shared_ptr<SurfaceBatch>& BatchMap::operator[](CullingSurface& surface)
    {
        uint64_t& holder = laneholders[size_t(lane)];
        if (tracked && holder != stamp)
        {
            // An empty map can take the lane over. One with entries cannot: the other map may have
            // overwritten its surfaces' places, and a surface filed here before would look new and
            // get a second entry.
            if (entries.empty())
                holder = stamp;
            else
                tracked = false;
        }
        if (!tracked)
            return (*this)[surface.serial];
        CullingSurface::BatchPlace& place = surface.batchplaces[size_t(lane)];
        if (place.stamp == stamp)
            return entries[place.index].second;
        // Serials 5, 9, 7 clear `ordered` at 7; Order then sorts them to 5, 7, 9, and the index 2
        // remembered for 7 would point at 9.
        if (!entries.empty() && surface.serial < entries.back().first)
            ordered = false;
        place.stamp = stamp;
        place.index = uint32_t(entries.size());
        return entries.emplace_back(surface.serial, nullptr).second;
    }

    std::shared_ptr<SurfaceBatch>& BatchMap::operator[](uint64_t serial)
    {
        Order();
        const auto at = std::lower_bound(entries.begin(), entries.end(), serial, SerialBefore);
        if (at != entries.end() && at->first == serial)
            return at->second;
        // An entry no surface remembers: from now on surfaces are looked up by serial.
        tracked = false;
        // Inserting shifts the entries behind the new one, so indices remembered under the old
        // stamp no longer hold.
        stamp = NewStamp();
        return entries.emplace(at, serial, nullptr)->second;
    }

    SurfaceBatch* BatchMap::Filed(const CullingSurface& surface) const
    {
        // Only the remembered place answers without a search; a map looked up by serial searches.
        if (tracked && laneholders[size_t(lane)] == stamp)
        {
            const CullingSurface::BatchPlace& place = surface.batchplaces[size_t(lane)];
            return place.stamp == stamp ? entries[place.index].second.get() : nullptr;
        }
        const auto found = find(surface.serial);
        return found != entries.cend() ? found->second.get() : nullptr;
    }

    BatchMap::iterator BatchMap::find(uint64_t serial)
    {
        Order();
        const auto at = std::lower_bound(entries.begin(), entries.end(), serial, SerialBefore);
        return at != entries.end() && at->first == serial ? at : entries.end();
    }

    BatchMap::const_iterator BatchMap::find(uint64_t serial) const
    {
        Order();
        const auto at = std::lower_bound(entries.cbegin(), entries.cend(), serial, SerialBefore);
        return at != entries.cend() && at->first == serial ? at : entries.cend();
    }

    BatchMap::iterator BatchMap::begin()
    {
        Order();
        return entries.begin();
    }

    BatchMap::iterator BatchMap::end()
    {
        // Needs no Order: sorting in place leaves the end where it is.
        return entries.end();
    }

    BatchMap::const_iterator BatchMap::begin() const
    {
        Order();
        return entries.cbegin();
    }

    BatchMap::const_iterator BatchMap::end() const
    {
        return entries.cend();
    }

    void BatchMap::clear()
    {
        entries.clear();
        ordered = true;
        tracked = true;
        // Without a new stamp, surfaces filed before would still match and index into the emptied
        // array.
        stamp = NewStamp();
    }

    void BatchMap::Order() const
    {
        if (ordered)
            return;
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.first < b.first; });
        ordered = true;
        tracked = false;
        stamp = NewStamp();
    }
}
