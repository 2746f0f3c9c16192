#pragma once

namespace Vornek::Core
{
    class GameEngine;

    // The engine object's built-in loaders, in the order the asset kinds try them: the DDS then TEX texture loaders
    // and the WAV sound loader; then the GMF, MDL, glTF and OBJ model loaders and the legacy material loader.
    // Plug-in loaders are appended behind them when plug-ins load.
    void AddBuiltInTextureAndSoundLoaders(GameEngine& engine);
    void AddBuiltInModelAndMaterialLoaders(GameEngine& engine);
}
