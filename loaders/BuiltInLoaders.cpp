#include "loaders/BuiltInLoaders.h"

#include "assets/GameEngine.h"
#include "loaders/DDSTextureLoader.h"
#include "loaders/OGGSoundLoader.h"
#include "loaders/MDLModelLoader.h"
#include "loaders/WAVSoundLoader.h"

namespace Vornek::Core
{
    // The format loaders not built yet add themselves here, in the order above, when they are.
    void AddBuiltInTextureAndSoundLoaders(GameEngine& engine)
    {
        engine.textureloaders.push_back(std::make_shared<DDSTextureLoader>());
        engine.soundloaders.push_back(std::make_shared<WAVSoundLoader>());
        engine.soundloaders.push_back(std::make_shared<OGGSoundLoader>());
    }

    void AddBuiltInModelAndMaterialLoaders(GameEngine& engine)
    {
        engine.modelloaders.push_back(std::make_shared<MDLModelLoader>());
    }
}
