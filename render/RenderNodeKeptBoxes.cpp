/*
 * Keeps the boxes of recent runs by sharing their records, and finds a twin's newest box among
 * them. Take writes a short run straight into its twins, lets a matching run replace the kept one,
 * and otherwise indexes the run and enters it, retiring the oldest when the store is full. Find
 * walks the runs from newest to oldest, while Settle and the destructor write boxes back from
 * oldest to newest. Twins are held as bare addresses, so a twin must be settled or dropped before
 * it is destroyed.
 */
#include "render/RenderNodeKeptBoxes.h"

#include "render/RenderNode.h"
#include "render/RenderNodeBoxRecord.h"

#include <algorithm>
#include <bit>

namespace Vornek::Render
{
    namespace
    {
        // Kinds index the three places of an entry, so a box of another kind is passed over before
        // it can reach them.
        constexpr bool KeptKind(int kind)
        {
            return kind >= 0 && kind < 3;
        }

        RenderNode& TwinOf(uintptr_t key)
        {
            return *reinterpret_cast<RenderNode*>(key);
        }
    }

    RenderNodeKeptBoxes::~RenderNodeKeptBoxes()
    {
        // Oldest first, so each twin ends with its newest boxes.
        for (KeptRun& run : runs)
            for (const Entry& entry : run.Indexed().Entries())
                if (entry.twin != Index::Empty && entry.twin != Index::Gone)
                {
                    RenderNode& twin = TwinOf(entry.twin);
                    GiveBoxes(run, entry, twin);
                    twin.keptboxes = nullptr;
                }
    }

    void RenderNodeKeptBoxes::Take(std::shared_ptr<const Records> records)
    {
        if (records->size() < LeastKeptRecords)
        {
            TakeIntoTwins(*records);
            return;
        }
        for (size_t n = 0; n < runs.size(); ++n)
            if (runs[n].comparable && SameOrder(runs[n].order, *records))
            {
                // Each twin's boxes sit at the same places in the new run, which is now the newest.
                KeptRun same = std::move(runs[n]);
                runs.erase(runs.begin() + std::ptrdiff_t(n));
                same.records = std::move(records);
                // Forget may have zeroed places in the old index, and the new records bring those
                // boxes again, so the index is rebuilt at the next lookup.
                same.indexed = false;
                runs.push_back(std::move(same));
                return;
            }
        KeptRun fresh;
        fresh.records = std::move(records);
        // Enter reads the index directly, so it has to be built by then.
        fresh.Indexed();
        fresh.order.reserve(fresh.records->size());
        for (const RenderNodeBoxRecord& record : *fresh.records)
            fresh.order.push_back(SignatureOf(record));
        // Runs that match are moved to the end: the first holds the boxes sent longest ago.
        const bool full = runs.size() == MostKeptRuns;
        if (full)
            RetireOldest(fresh);
        // The oldest run is still in the list here, so twins it shares with the new run count as
        // held and keep their pointer.
        Enter(fresh);
        if (full)
            runs.erase(runs.begin());
        runs.push_back(std::move(fresh));
    }

    void RenderNodeKeptBoxes::TakeIntoTwins(const Records& records)
    {
        for (const RenderNodeBoxRecord& record : records)
            for (int box = 0; box < record.count; ++box)
            {
                const int kind = record.kinds[box];
                if (!KeptKind(kind))
                    continue;
                // Newer than what a store keeps of the twin.
                if (record.twin->keptboxes)
                    record.twin->keptboxes->Forget(*record.twin, kind);
                record.twin->KeepBounds(record.boxes[box], kind);
            }
    }

    RenderNodeKeptBoxes::Signature RenderNodeKeptBoxes::SignatureOf(const RenderNodeBoxRecord& record)
    {
        // The count fills the low byte and the kinds the next two: count 2 with kinds 0 and 2
        // gives 0x020002. Both kinds take part even when the count is 1.
        return {uintptr_t(record.twin), uint32_t(uint8_t(record.count)) | uint32_t(uint8_t(record.kinds[0])) << 8 |
                                            uint32_t(uint8_t(record.kinds[1])) << 16};
    }

    bool RenderNodeKeptBoxes::SameOrder(const std::vector<Signature>& kept, const Records& run)
    {
        if (kept.size() != run.size())
            return false;
        for (size_t n = 0; n < run.size(); ++n)
        {
            const Signature now = SignatureOf(run[n]);
            if (kept[n].twin != now.twin || kept[n].kinds != now.kinds)
                return false;
        }
        return true;
    }

    void RenderNodeKeptBoxes::RetireOldest(KeptRun& fresh)
    {
        KeptRun& old = runs.front();
        for (const Entry& entry : old.Indexed().Entries())
        {
            if (entry.twin == Index::Empty || entry.twin == Index::Gone)
                continue;
            for (int kind = 0; kind < 3; ++kind)
            {
                if (!entry.at[kind])
                    continue;
                // The search starts with the new run and goes on from the second oldest. Any hit
                // will do, since each of these runs is newer than the one being retired.
                const Entry* newer = fresh.Find(entry.twin);
                for (size_t n = 1; n < runs.size() && !(newer && newer->at[kind]); ++n)
                    newer = runs[n].Find(entry.twin);
                // No newer run holds the box: the twin takes it.
                if (!(newer && newer->at[kind]))
                    TwinOf(entry.twin).KeepBounds(old.BoxAt(entry.at[kind]), kind);
            }
            // An entry elsewhere keeps the twin pointing here, even if its places are all zero.
            if (!fresh.Find(entry.twin) && !Holds(entry.twin, 0))
                TwinOf(entry.twin).keptboxes = nullptr;
        }
    }

    void RenderNodeKeptBoxes::Enter(KeptRun& fresh)
    {
        for (const Entry& entry : fresh.index.Entries())
        {
            // The new run is not in the list yet, so passing the list's size excludes no run.
            if (entry.twin == Index::Empty || Holds(entry.twin, runs.size()))
                continue;
            RenderNode& twin = TwinOf(entry.twin);
            // A twin another store keeps boxes of (another rendering thread's) takes them from there first.
            if (twin.keptboxes && twin.keptboxes != this)
                twin.keptboxes->Settle(twin);
            twin.keptboxes = this;
        }
    }

    bool RenderNodeKeptBoxes::Holds(uintptr_t twin, size_t except)
    {
        for (size_t n = 0; n < runs.size(); ++n)
            if (n != except && runs[n].Find(twin))
                return true;
        return false;
    }

    bool RenderNodeKeptBoxes::Find(const RenderNode& twin, int kind, Aabb& box)
    {
        if (!KeptKind(kind))
            return false;
        // A newer run may hold the twin without this kind, so the search goes on into older ones.
        // If none has it, the caller's box is left as it was.
        for (size_t n = runs.size(); n-- > 0;)
        {
            const Entry* entry = runs[n].Find(uintptr_t(&twin));
            if (entry && entry->at[kind])
            {
                box = runs[n].BoxAt(entry->at[kind]);
                return true;
            }
        }
        return false;
    }

    void RenderNodeKeptBoxes::Forget(const RenderNode& twin, int kind)
    {
        if (!KeptKind(kind))
            return;
        // The place is zeroed in every run, or Find would fall back to an older box. The entry
        // itself stays, so the run can still be matched.
        for (KeptRun& run : runs)
            if (Entry* entry = run.Find(uintptr_t(&twin)))
                entry->at[kind] = 0;
    }

    void RenderNodeKeptBoxes::Settle(RenderNode& twin)
    {
        for (KeptRun& run : runs)
            if (Entry* entry = run.Find(uintptr_t(&twin)))
            {
                GiveBoxes(run, *entry, twin);
                entry->twin = Index::Gone;
                // A matching run would replace this one without going through Enter, and the store
                // would then hold boxes of a twin that no longer points at it.
                run.comparable = false;
            }
        twin.keptboxes = nullptr;
    }

    void RenderNodeKeptBoxes::Drop(const RenderNode& twin)
    {
        for (KeptRun& run : runs)
            if (Entry* entry = run.Find(uintptr_t(&twin)))
            {
                // Marked Gone and not Empty, because an empty slot would end the probing for twins
                // placed beyond it.
                entry->twin = Index::Gone;
                run.comparable = false;
            }
    }

    void RenderNodeKeptBoxes::GiveBoxes(const KeptRun& run, const Entry& entry, RenderNode& twin)
    {
        for (int kind = 0; kind < 3; ++kind)
            if (entry.at[kind])
                twin.KeepBounds(run.BoxAt(entry.at[kind]), kind);
    }

    RenderNodeKeptBoxes::Index& RenderNodeKeptBoxes::KeptRun::Indexed()
    {
        if (!indexed)
        {
            index.Build(*records);
            indexed = true;
        }
        return index;
    }

    const Aabb& RenderNodeKeptBoxes::KeptRun::BoxAt(uint32_t at) const
    {
        // Undoes the packing in Build: box 1 of record 2 is stored as 2 * 2 + 1 + 1 = 6, and 6
        // gives place 5, so record 2, box 1. Zero means no box and must not be passed.
        const uint32_t place = at - 1;
        return (*records)[place / 2].boxes[place % 2];
    }

    void RenderNodeKeptBoxes::Index::Build(const Records& run)
    {
        // With at least two slots per record, probing meets an empty slot and ends: 20 records ask
        // for 40 slots and get 64.
        const size_t size = std::bit_ceil(std::max<size_t>(16, run.size() * 2));
        entries.assign(size, Entry());
        mask = size - 1;
        for (size_t n = 0; n < run.size(); ++n)
        {
            const RenderNodeBoxRecord& record = run[n];
            // Records naming the same twin share one entry, where a later box of a kind replaces
            // the earlier one.
            Entry& entry = Place(uintptr_t(record.twin));
            for (int box = 0; box < record.count; ++box)
                if (KeptKind(record.kinds[box]))
                    entry.at[record.kinds[box]] = uint32_t(n * 2 + size_t(box) + 1);
        }
    }

    size_t RenderNodeKeptBoxes::Index::Slot(uintptr_t twin) const
    {
        // Twins are at least 8-byte aligned; the multiplication spreads the rest of the address over the bits.
        return size_t(((twin >> 3) * 0x9E3779B97F4A7C15ull) >> 20) & mask;
    }

    RenderNodeKeptBoxes::Entry& RenderNodeKeptBoxes::Index::Place(uintptr_t twin)
    {
        for (size_t slot = Slot(twin);; slot = (slot + 1) & mask)
        {
            Entry& entry = entries[slot];
            if (entry.twin == twin)
                return entry;
            if (entry.twin == Empty)
            {
                entry.twin = twin;
                return entry;
            }
        }
    }

    RenderNodeKeptBoxes::Entry* RenderNodeKeptBoxes::Index::Find(uintptr_t twin)
    {
        if (entries.empty())
            return nullptr;
        for (size_t slot = Slot(twin);; slot = (slot + 1) & mask)
        {
            Entry& entry = entries[slot];
            if (entry.twin == twin)
                return &entry;
            if (entry.twin == Empty)
                return nullptr;
        }
    }
}
