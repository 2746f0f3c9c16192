// libFuzzer target: shader family files as the engine reads them, in a project folder with real shader modules and
// a family to use as a root. Any bytes load or fail, and the shaders a family sends reach its render twin; nothing
// may crash, throw, overrun or leak.

#include "FuzzProject.h"

#include "image/ShaderFamily.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Vornek::Fuzzing::OpenProject();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vornek::Fuzzing::WriteProjectFile("Shaders/Fuzz.fam", std::string(reinterpret_cast<const char*>(data), size));
    Vornek::LoadShaderFamily(u"Shaders/Fuzz.fam", Vornek::LOAD_UNMANAGED);
    return 0;
}
