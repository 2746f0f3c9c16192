#include "loaders/BuiltInLoaders.h"

#include "assets/GameEngine.h"

namespace Vornek::Core
{
    // The format loaders are not built yet; each adds itself here, in the order above, when it is.
    void AddBuiltInTextureAndSoundLoaders(GameEngine&)
    {
    }

    void AddBuiltInModelAndMaterialLoaders(GameEngine&)
    {
    }
}
