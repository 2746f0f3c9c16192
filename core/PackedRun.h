#pragma once

#include "core/Mutex.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Vornek::Core
{
    // Small changes of one kind that a thread sends every frame (a moving node's matrix or box), packed in the
    // order they were added until the run is closed into one command. The storage of an applied run comes back
    // for the next runs, so a frame's run needs no new storage once the frames have found their size.
    template <class Change>
    class PackedRun
    {
    public:
        using Changes = std::vector<Change>;

        Change& Add(Change change) { return changes.emplace_back(std::move(change)); }
        // A change made in place at the end of the run, for the caller to fill: a large change is written once,
        // straight into the run, instead of through a copy on the stack.
        Change& AddInPlace() { return changes.emplace_back(); }
        bool empty() const { return changes.empty(); }
        size_t size() const { return changes.size(); }

        // The command that runs `apply` over the changes gathered so far; the run is empty afterwards and starts
        // with the room the last one took.
        template <class Apply>
        std::function<void()> Close(Apply apply)
        {
            auto run = std::make_shared<Changes>(std::move(changes));
            changes = TakeSpare();
            changes.reserve(run->size());
            return [run, spares = spares, apply] {
                // The changes are the command's own: an apply may take them over (let go of what they hold).
                apply(*run);
                run->clear();
                Mutex::Scope guard(*spares->lock);
                if (spares->runs.size() < MostSpareRuns)
                    spares->runs.push_back(std::move(*run));
            };
        }

    private:
        // A batch holds a few runs (other commands end a run): that many are kept.
        static constexpr size_t MostSpareRuns = 8;

        // Runs applied and emptied (the command runs on another thread, hence the lock).
        struct Spares
        {
            std::shared_ptr<Mutex> lock = CreateMutex();
            std::vector<Changes> runs;
        };

        Changes TakeSpare()
        {
            Mutex::Scope guard(*spares->lock);
            if (spares->runs.empty())
                return {};
            Changes spare = std::move(spares->runs.back());
            spares->runs.pop_back();
            return spare;
        }

        Changes changes;
        std::shared_ptr<Spares> spares = std::make_shared<Spares>();
    };
}
