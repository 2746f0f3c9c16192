// libFuzzer target: OBJ files with a material library beside them. The input's first half (up to a zero byte) is
// the model, the rest its library. Any bytes load or fail; every mesh made must be well formed.

#include "LoaderFuzz.h"

#include "core/FileQueries.h"
#include "loaders/OBJModelLoader.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelBase.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Vornek::Fuzzing::OpenProject();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Vornek;
    const std::string input = Fuzzing::Text(data, size);
    const size_t split = input.find('\0');
    Fuzzing::WriteProjectFile("Models/model.obj", input.substr(0, split));
    Fuzzing::WriteProjectFile("Models/lib.mtl", split == std::string::npos ? "" : input.substr(split + 1));
    Core::OBJModelLoader loader;
    auto base = std::make_shared<ModelBase>();
    if (!loader.Load(ReadFile(u"Models/model.obj"), base, LOAD_DEFAULT))
        std::abort();
    const auto model = std::dynamic_pointer_cast<Model>(base->model);
    for (const auto& lod : model->lods)
        for (const auto& mesh : lod->meshes)
            if (!mesh->Validate())
                std::abort();
    return 0;
}
