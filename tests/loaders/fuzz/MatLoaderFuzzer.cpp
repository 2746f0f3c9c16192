// libFuzzer target: legacy material files, with a texture file beside them they may name. Any bytes load or fail;
// nothing may crash, raise, overrun or leak.

#include "LoaderFuzz.h"

#include "core/FileQueries.h"
#include "image/Material.h"
#include "loaders/MATMaterialLoader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Vornek::Fuzzing::OpenProject();
    Vornek::Fuzzing::WriteProjectFile("Materials/rock.dds", "not really a dds file");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Vornek;
    Fuzzing::WriteProjectFile("Materials/fuzz.mat", Fuzzing::Text(data, size));
    Core::MATMaterialLoader loader;
    auto material = CreateMaterial();
    material->path = u"Materials/fuzz.mat";
    loader.Load(ReadFile(u"Materials/fuzz.mat"), material, LOAD_DEFAULT);
    return 0;
}
