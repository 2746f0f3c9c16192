#include "loaders/BuiltInLoaders.h"

#include "assets/GameEngine.h"
#include "loaders/DDSTextureLoader.h"
#include "loaders/TEXTextureLoader.h"

namespace Vornek::Core
{
    // Each list is asked in order: the first loader that accepts a file reads it.
    void AddBuiltInTextureLoaders(GameEngine& engine)
    {
        engine.textureloaders.push_back(std::make_shared<DDSTextureLoader>());
        engine.textureloaders.push_back(std::make_shared<TEXTextureLoader>());
    }
}
