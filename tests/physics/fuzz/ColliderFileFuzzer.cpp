// libFuzzer target: collider files as the engine reads them (the JSON text with its data block, and the earlier
// binary layout). Any bytes load or fail; nothing may crash, throw, overrun or leak, and no count in the file may
// size memory beyond the bytes that follow it. A collider that loads saves to a file that loads again and saves to
// the very same bytes.

#include "tests/support/FuzzFolder.h"

#include "physics/Collider.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
    std::string Saved(Vornek::Collider& collider, const char* name)
    {
        if (!collider.Save(Vornek::WString(name), Vornek::SAVE_DEFAULT))
            std::abort();
        std::ifstream file(Vornek::Fuzzing::ProjectFolder() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Vornek::Fuzzing::OpenProjectFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Vornek;
    Fuzzing::WriteProjectFile("Fuzz.collider", Fuzzing::Text(data, size));
    const auto collider = LoadCollider(u"Fuzz.collider", LoadFlags(LOAD_UNMANAGED | LOAD_QUIET));
    if (!collider)
        return 0;
    const std::string first = Saved(*collider, "Saved.collider");
    const auto again = LoadCollider(u"Saved.collider", LoadFlags(LOAD_UNMANAGED | LOAD_QUIET));
    if (!again || Saved(*again, "Again.collider") != first)
        std::abort();
    return 0;
}
