#pragma once

namespace Vornek::Core
{
    class GameEngine;

    // The engine object's built-in loaders, in the order the asset kinds try them: the DDS then TEX texture loaders;
    // the WAV then OGG sound loaders; the GMF, MDL, glTF and OBJ model loaders and the legacy material loader.
    // Plug-in loaders are appended behind them when plug-ins load. Textures are the core's (windows show pictures);
    // sounds, models and materials come with the engine's world side, in a file of their own so that a program
    // that only shows windows never links their readers.
    void AddBuiltInTextureLoaders(GameEngine& engine);
    void AddBuiltInWorldLoaders(GameEngine& engine);
}
