#pragma once

namespace Vornek::Core
{
    // True on the thread while an asset reads a plug-in's answer (`Loader::Load`, assets/Loader.cpp): addresses
    // inside such an answer point into the plug-in's memory and may be followed; in a file they mean nothing.
    bool ReadingPluginAnswer();
}
