// libFuzzer target: GMF2 blocks read into model assets. Any bytes load or fail; nothing may crash, raise, overrun or
// leak, and every mesh made has whole primitives whose corners name its vertices (a block may still hold
// degenerate primitives, as plug-ins hand them over).

#include "LoaderFuzz.h"

#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "loaders/GMFModelLoader.h"
#include "scene/Entity.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelBase.h"

#include <cstdlib>
#include <cstring>

namespace
{
    void Check(const Vornek::Entity& entity)
    {
        if (const auto* model = dynamic_cast<const Vornek::Model*>(&entity))
            for (const auto& lod : model->lods)
                for (const auto& mesh : lod->meshes)
                {
                    if (mesh->indices.size() % size_t(mesh->primitivetype) != 0)
                        std::abort();
                    for (uint32_t primitive = 0; primitive < mesh->CountPrimitives(); ++primitive)
                        if (!mesh->IsPrimitiveInRange(primitive))
                            std::abort();
                }
        for (const auto& kid : entity.kids)
            Check(*kid);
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
    auto bytes = CreateBuffer(size);
    if (size > 0)
        std::memcpy(bytes->Data(), data, size);
    Core::GMFModelLoader loader;
    auto base = std::make_shared<ModelBase>();
    if (loader.Load(CreateBufferStream(bytes, u"model.gmf"), base, LOAD_DEFAULT))
        Check(*base->model);
    return 0;
}
