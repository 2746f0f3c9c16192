#include "core/CoreState.h"

namespace Vornek::Core
{
    namespace
    {
        // Deliberately never freed: output during static destruction may still need the state.
        std::shared_ptr<CoreState>& Current()
        {
            static auto* current = new std::shared_ptr<CoreState>(std::make_shared<CoreState>());
            return *current;
        }
    }

    CoreState& GetCoreState()
    {
        return *Current();
    }

    std::shared_ptr<CoreState> ReplaceCoreState(std::shared_ptr<CoreState> state)
    {
        if (!state)
            state = std::make_shared<CoreState>();
        std::swap(Current(), state);
        return state;
    }
}
