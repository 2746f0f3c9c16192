/*
 * Appends the built-in sound, model and material loaders to the engine's lists, in the order they
 * will be asked.
 */
#include "loaders/BuiltInLoaders.h"

#include "assets/GameEngine.h"
#include "loaders/GLTFModelLoader.h"
#include "loaders/GMFModelLoader.h"
#include "loaders/MATMaterialLoader.h"
#include "loaders/MDLModelLoader.h"
#include "loaders/OBJModelLoader.h"
#include "loaders/OGGSoundLoader.h"
#include "loaders/WAVSoundLoader.h"

namespace Vornek::Core
{
    // Nothing checks for loaders already listed, so a second call on the same engine would enter
    // each of them twice.
    void AddBuiltInWorldLoaders(GameEngine& engine)
    {
        engine.soundloaders.push_back(std::make_shared<WAVSoundLoader>());
        engine.soundloaders.push_back(std::make_shared<OGGSoundLoader>());
        engine.modelloaders.push_back(std::make_shared<GMFModelLoader>());
        engine.modelloaders.push_back(std::make_shared<MDLModelLoader>());
        engine.modelloaders.push_back(std::make_shared<GLTFModelLoader>());
        engine.modelloaders.push_back(std::make_shared<OBJModelLoader>());
        engine.materialloaders.push_back(std::make_shared<MATMaterialLoader>());
    }
}
