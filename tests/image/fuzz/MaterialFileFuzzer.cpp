// libFuzzer target: material files as the engine reads them, in a project folder with shader families and
// modules they may name. Any bytes load or fail; nothing may crash, throw, overrun or leak. A material that loads
// saves to a file that loads again and saves to the very same bytes.

#include "FuzzProject.h"

#include "image/Material.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace
{
    std::string Saved(Vornek::Material& material, const char* name)
    {
        if (!material.Save(Vornek::WString(name), Vornek::SAVE_DEFAULT))
            std::abort();
        std::ifstream file(Vornek::Fuzzing::ProjectFolder() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Vornek::Fuzzing::OpenProject();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Vornek;
    Fuzzing::WriteProjectFile("Fuzz.mat", std::string(reinterpret_cast<const char*>(data), size));
    const auto material = LoadMaterial(u"Fuzz.mat", LOAD_UNMANAGED);
    if (!material)
        return 0;
    const std::string first = Saved(*material, "Saved.mat");
    const auto again = LoadMaterial(u"Saved.mat", LOAD_UNMANAGED);
    if (!again || Saved(*again, "Again.mat") != first)
        std::abort();
    return 0;
}
