#pragma once

#include "core/Mutex.h"

#include <algorithm>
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
        // `count` changes made in place at the end of the run (a change of several units of the run).
        Change* AddInPlace(size_t count)
        {
            const size_t at = changes.size();
            changes.resize(at + count);
            return changes.data() + at;
        }
        bool empty() const { return changes.empty(); }
        size_t size() const { return changes.size(); }

        // The command that runs `apply` over the changes gathered so far; the run is empty afterwards and starts
        // with the room the last one took, or the most room a spare has: a frame's runs differ in size (a matrix
        // for each moving node, then a box or two for each), and storage that was once large enough stays so.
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
                spares->Keep(std::move(*run));
            };
        }

        // The command that hands `apply` the changes gathered so far, shared, for a run that goes on to another
        // thread: its storage comes back for the next runs once the last holder lets it go.
        template <class Apply>
        std::function<void()> CloseShared(Apply apply)
        {
            std::shared_ptr<const Changes> run(new Changes(std::move(changes)), GiveBack{spares});
            changes = TakeSpare();
            changes.reserve(run->size());
            return [run, apply] { apply(run); };
        }

    private:
        // A batch holds a few runs (other commands end a run): that many are kept.
        static constexpr size_t MostSpareRuns = 8;

        // Runs applied and emptied (the command runs on another thread, hence the lock). The largest are kept and
        // handed out first, so that a run seldom gives up its storage to grow.
        struct Spares
        {
            std::shared_ptr<Mutex> lock = CreateMutex();
            std::vector<Changes> runs;

            void Keep(Changes run)
            {
                Mutex::Scope guard(*lock);
                if (runs.size() < MostSpareRuns)
                {
                    runs.push_back(std::move(run));
                    return;
                }
                Changes& smallest = *std::min_element(runs.begin(), runs.end(), LessRoom);
                if (smallest.capacity() < run.capacity())
                    std::swap(smallest, run);
            }

            Changes TakeLargest()
            {
                Mutex::Scope guard(*lock);
                if (runs.empty())
                    return {};
                std::iter_swap(std::max_element(runs.begin(), runs.end(), LessRoom), runs.end() - 1);
                Changes spare = std::move(runs.back());
                runs.pop_back();
                return spare;
            }

            static bool LessRoom(const Changes& one, const Changes& other) { return one.capacity() < other.capacity(); }
        };

        Changes TakeSpare() { return spares->TakeLargest(); }

        // Returns a shared run's storage to the spares when its last holder lets it go.
        struct GiveBack
        {
            std::shared_ptr<Spares> spares;
            void operator()(const Changes* run) const
            {
                std::unique_ptr<Changes> owned(const_cast<Changes*>(run));
                owned->clear();
                spares->Keep(std::move(*owned));
            }
        };

        Changes changes;
        std::shared_ptr<Spares> spares = std::make_shared<Spares>();
    };
}
