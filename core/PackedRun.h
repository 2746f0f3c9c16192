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
        // `count` changes made in place at the end of the run, for the caller to fill (a change of several units
        // of the run): a large change is written once, straight into the run, instead of through a copy.
        Change* AddInPlace(size_t count)
        {
            const size_t at = changes.size();
            changes.resize(at + count);
            return changes.data() + at;
        }
        bool empty() const { return changes.empty(); }
        size_t size() const { return changes.size(); }

        // The command that runs `apply` over the changes gathered so far; the run is empty afterwards and starts
        // with the room the last one took, or the room of the spare returned last, when larger.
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

        // Runs applied and emptied (the command runs on another thread, hence the lock).
        struct Spares
        {
            std::shared_ptr<Mutex> lock = CreateMutex();
            std::vector<Changes> runs;

            void Keep(Changes run)
            {
                Mutex::Scope guard(*lock);
                if (runs.size() < MostSpareRuns)
                    runs.push_back(std::move(run));
            }

            Changes TakeLast()
            {
                Mutex::Scope guard(*lock);
                if (runs.empty())
                    return {};
                Changes spare = std::move(runs.back());
                runs.pop_back();
                return spare;
            }
        };

        Changes TakeSpare() { return spares->TakeLast(); }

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
