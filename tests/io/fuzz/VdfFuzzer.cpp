// libFuzzer target: KeyValues text files (libraryfolders.vdf, appmanifest_*.acf) parsed, looked into and read from
// a file as the client reads them. Any text parses or not; nothing may crash, overrun or leak, and a file read
// whole gives the first object of what the text parses to.

#include "tests/support/FuzzTarget.h"

#include "io/VdfReader.h"

#include <cstdlib>

namespace
{
    using Vornek::Core::VdfNode;

    size_t Visit(const VdfNode& node, int depth)
    {
        if (depth > 70)
            std::abort();
        node.Find("path", true);
        node.Attribute("appid");
        size_t count = 1;
        for (const VdfNode& child : node.children)
            count += Visit(child, depth + 1);
        return count;
    }
}

void Vornek::Fuzzing::PrepareTarget()
{
    DropRenderCommands();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    const auto parsed = Core::ParseVdf(input.Text());
    if (parsed)
        Visit(*parsed, 0);
    const auto root = Core::LoadVdfRoot(input.File("libraryfolders.vdf"));
    if (root && (!parsed || !root->isObject))
        std::abort();
}
