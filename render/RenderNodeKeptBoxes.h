#pragma once

#include "math/Aabb.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    class RenderNode;
    struct RenderNodeBoxRecord;

    // Where the render twins of moving entities keep the boxes the last box runs gave them (render thread only).
    // A twin sent boxes in a run does not take them into its own storage: the last few runs' records stay here,
    // and a reader of the twin's boxes finds the newest one here. A frame sends its boxes in a few runs (other
    // commands end a run), each in the same order frame after frame: a run that names the same twins with the same
    // kinds in the same records as a kept one replaces it, and nothing else is done. Otherwise the new run's twins
    // are indexed, and when the store is full the run matched least recently goes, its boxes that no newer run
    // holds being written into their twins. A twin points at the store while the store holds boxes of it.
    class RenderNodeKeptBoxes
    {
    public:
        using Records = std::vector<RenderNodeBoxRecord>;

        RenderNodeKeptBoxes() = default;
        // Every twin takes the boxes kept for it.
        ~RenderNodeKeptBoxes();
        RenderNodeKeptBoxes(const RenderNodeKeptBoxes&) = delete;
        RenderNodeKeptBoxes& operator=(const RenderNodeKeptBoxes&) = delete;

        // A run applied on the render thread: it holds the newest boxes of its twins.
        void Take(std::shared_ptr<const Records> run);
        // The newest box of the kind (0 to 2) kept for the twin, if any.
        bool Find(const RenderNode& twin, int kind, Aabb& box);
        // The twin took a box of the kind by a command of its own: the kept ones are older.
        void Forget(const RenderNode& twin, int kind);
        // The twin takes the boxes kept for it and leaves the store.
        void Settle(RenderNode& twin);
        // The twin goes: the store forgets it without writing into it.
        void Drop(const RenderNode& twin);

        // A shorter run (an entity's boxes between other commands) goes into its twins at once: indexing it would
        // cost more than the writes it saves.
        static constexpr size_t LeastKeptRecords = 16;
        // Runs kept at most: a frame's box runs (other commands between an entity's boxes split them), with room
        // for a few more.
        static constexpr size_t MostKeptRuns = 8;

    private:
        // A twin's boxes in a kept run: per kind, 1 + record index x 2 + place in the record (0: none).
        struct Entry
        {
            uintptr_t twin = 0;
            uint32_t at[3] = {};
        };

        // Open addressing over a power-of-two table, at most half full.
        class Index
        {
        public:
            static constexpr uintptr_t Empty = 0, Gone = 1;
            void Build(const Records& run);
            Entry* Find(uintptr_t twin);
            std::vector<Entry>& Entries() { return entries; }

        private:
            Entry& Place(uintptr_t twin);
            size_t Slot(uintptr_t twin) const;
            std::vector<Entry> entries;
            size_t mask = 0;
        };

        // What a record names: its twin, its count and kinds.
        struct Signature
        {
            uintptr_t twin;
            uint32_t kinds;
        };

        struct KeptRun
        {
            std::shared_ptr<const Records> records;
            // The records' signatures, in order (the same for a run that replaced the one they were taken from).
            std::vector<Signature> order;
            Index index;
            // `index` is that of `records` (with what twins forgot or dropped since).
            bool indexed = false;
            // No twin of the run was dropped: another twin may since have a dropped twin's address, so a run is
            // not compared record by record with one that held a dropped twin.
            bool comparable = true;

            Index& Indexed();
            const Aabb& BoxAt(uint32_t at) const;
            // The entry of a twin, if the run holds boxes of it.
            Entry* Find(uintptr_t twin) { return Indexed().Find(twin); }
        };

        // The twin takes every box the run keeps of it (the entry is the twin's in the run's index).
        static void GiveBoxes(const KeptRun& run, const Entry& entry, RenderNode& twin);
        // A short run: each twin takes its boxes (as by SetBounds, without the culling twin's part).
        static void TakeIntoTwins(const Records& records);
        static Signature SignatureOf(const RenderNodeBoxRecord& record);
        // Whether the run sends the same twins and kinds in the same records as the kept one.
        static bool SameOrder(const std::vector<Signature>& kept, const Records& run);
        // Writes the boxes of the oldest run that no newer run (nor the new one) holds into their twins; its twins
        // that no other run holds leave the store.
        void RetireOldest(KeptRun& fresh);
        // The twins of the new run that no kept run holds point at the store.
        void Enter(KeptRun& fresh);
        // Whether a run other than `except` holds boxes of the twin.
        bool Holds(uintptr_t twin, size_t except);

        // Oldest first.
        std::vector<KeptRun> runs;
    };
}
