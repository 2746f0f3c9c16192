/*
 * Loads compiled shader code for one stage and passes it to the render twin. Reload refuses paths
 * outside the permitted folders and reads the file; Load takes the stage from the file name, has
 * CheckSpirvModule test the bytes against it, and queues the code and then the path for the twin.
 * Calling Load directly skips the folder test, which belongs to Reload.
 */
#include "image/ShaderModule.h"

#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "assets/AssetLoading.h"
#include "image/SpirvCheck.h"
#include "io/Buffer.h"
#include "core/Stream.h"
#include "render/RenderCommands.h"
#include "render/vulkan/RenderShaderModule.h"

namespace Vornek
{
    int ShaderStageOfPath(const WString& path)
    {
        static const char* const endings[ShaderStages] = {"vert.spv", "tesc.spv", "tese.spv",
                                                          "geom.spv", "frag.spv", "comp.spv"};
        // Each ending has eight characters, so the last eight decide: "Light.VERT.SPV" gives
        // "vert.spv" and stage 0.
        const WString ending = path.Right(8).Lower();
        for (int stage = 0; stage < ShaderStages; ++stage)
            if (ending == endings[stage])
                return stage;
        return -1;
    }

    bool IsShaderPathAllowed(const WString& path)
    {
        if (IsUrl(path))
            return false;
        // Compared as the system opens them, so a link inside the project that points elsewhere leads outside.
        const WString full = Core::ResolvedPath(path);
        // An empty folder or an unresolved path counts as outside, so a failed lookup refuses the
        // file.
        const auto inside = [&full](const WString& folder) {
            return !full.empty() && !folder.empty() && !IsUrl(folder) &&
                   Core::IsInsideFolder(full, Core::ResolvedPath(folder));
        };
        return inside(CurrentDir()) || inside(AppDir());
    }

    ShaderModule::ShaderModule() : rendermodule(std::make_shared<Render::RenderShaderModule>())
    {
    }

    ShaderModule::~ShaderModule() = default;

    void ShaderModule::Reset()
    {
        // The command holds the twin itself, not this object, which may be gone when it runs.
        const auto twin = rendermodule;
        const auto empty = CreateBuffer(0);
        Render::AddRenderCommand([twin, empty] { twin->SetCode(empty, 0); });
    }

    bool ShaderModule::Reload(LoadFlags flags)
    {
        const bool quiet = (flags & LOAD_QUIET) != 0;
        if (!quiet)
            Print(u"Loading shader module \"" + Core::ShownPath(path) + u"\"");
        if (!IsShaderPathAllowed(path))
        {
            Print(u"Error: Shader module \"" + path + u"\" is not inside the project folder.");
            return false;
        }
        const std::shared_ptr<Stream> stream = ReadFile(path, 0);
        filetime = FileTime(path);
        if (!stream)
            return false;
        return Load(stream, flags);
    }

    bool ShaderModule::Load(std::shared_ptr<Stream> stream, LoadFlags)
    {
        if (!stream)
            return false;
        const uint64_t position = stream->GetPosition();
        const uint64_t count = stream->GetSize() > position ? stream->GetSize() - position : 0;
        auto code = CreateBuffer(count);
        // A short read is refused, since the rest of the buffer would not be file content.
        if (count > 0 && stream->Read(code->Data(), count) != count)
            return false;
        const int filestage = ShaderStageOfPath(path);
        // A name without a stage ending fails before the code is examined, because the check needs
        // a stage to compare with.
        if (filestage < 0)
            return false;
        const std::string fault = CheckSpirvModule(code->Data(), count, filestage);
        if (!fault.empty())
        {
            Print(u"Error: Shader module \"" + Core::ShownPath(path) + u"\" is not valid SPIR-V: " + WString(fault) +
                  u".");
            return false;
        }
        // Set only after the check, so a failed load leaves the previous stage in place along with
        // the code the twin already has.
        stage = filestage;
        const auto twin = rendermodule;
        const WString modulepath = path;
        Render::AddRenderCommand([twin, code, filestage] { twin->SetCode(code, filestage); });
        Render::AddRenderCommand([twin, modulepath] { twin->SetPath(modulepath); });
        return true;
    }

    std::shared_ptr<Asset> ShaderModule::Copy()
    {
        Assert(false);
        return nullptr;
    }

    uint64_t ShaderModule::GetHandle()
    {
        return 0;
    }

    std::shared_ptr<ShaderModule> LoadShaderModule(const WString& path, LoadFlags flags)
    {
        return Core::LoadAssetOfKind<ShaderModule>(path, flags,
                                                   {.errortext = u"Error: Failed to load shader module "});
    }
}
