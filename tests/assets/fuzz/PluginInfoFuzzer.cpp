// libFuzzer target: plug-in descriptions as the engine reads them when it loads a plug-in. The test plug-in
// answers GetPluginInfo with the input (a file it reads at each call). Any description loads the plug-in or refuses
// it; nothing may crash, overrun or leak.

#include "tests/support/FuzzTarget.h"

#include "assets/Plugin.h"

#include <cstdlib>

void Vornek::Fuzzing::PrepareTarget()
{
    DropRenderCommands();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    setenv("VORNEK_PLUGIN_INFO", input.File("info.json").ToUtf8String().c_str(), 1);
    const auto plugin = LoadPlugin(WString(VORNEK_TEST_PLUGIN), LoadFlags(LOAD_UNMANAGED | LOAD_QUIET));
    if (plugin && !plugin->info.is_object())
        std::abort();
}
