/*
 * Turns a JSON description into shaders and queues each one for the render twin. Reload enters the
 * family's cache key in a shared list and calls Load, which parses the text, merges it over its
 * root's document and checks it; SendShaders then walks the merged tree down to SendEntrySet,
 * LoadShader and Send. A root loads through the same path recursively, and the shared list is how
 * a nested load notices that it has come back to a family still being read. The document must be
 * complete before SendShaders runs, since the twin receives nothing but its results.
 */
#include "image/ShaderFamily.h"

#include "core/FileQueries.h"
#include "core/JsonText.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "assets/AssetLoading.h"
#include "image/Shader.h"
#include "image/ShaderModule.h"
#include "core/Stream.h"
#include "render/RenderCommands.h"
#include "render/RenderShader.h"
#include "render/RenderShaderFamily.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <vector>

namespace Vornek
{
    namespace
    {
        using json = nlohmann::json;

        // Indexed by stage number, so the order must match ShaderStage: LoadShader compares the
        // same index with GetStage and passes it to SetModule.
        const char* const StageKeys[ShaderStages] = {"vertex",   "tessellationControl", "tessellationEvaluation",
                                                     "geometry", "fragment",            "compute"};
        const char* const StageNames[ShaderStages] = {"vertex",   "tessellation control", "tessellation evaluation",
                                                      "geometry", "fragment",             "compute"};

        // Cache keys of the families whose files are being read, innermost last: a root among them is a cycle.
        std::vector<WString>& FamiliesBeingRead()
        {
            // One list serves all families, because a root is read by another ShaderFamily object
            // that must still see the keys of the families waiting for it.
            static std::vector<WString> keys;
            return keys;
        }

        // Keeps a key listed for exactly the scope of one read, whichever return Load takes.
        // Guards of nested roots end first, so pop_back removes the key this guard pushed.
        class ReadingFamily
        {
        public:
            explicit ReadingFamily(const WString& path) { FamiliesBeingRead().push_back(Core::AssetCacheKey(path)); }
            ~ReadingFamily() { FamiliesBeingRead().pop_back(); }
            // A copy would pop a second key when destroyed and unlist a family that is still being
            // read.
            ReadingFamily(const ReadingFamily&) = delete;
            ReadingFamily& operator=(const ReadingFamily&) = delete;
        };

        // A missing key and a value of another type both give null, so callers treat them alike as
        // absent. The pointer leads into the given object and is good only while that object stays
        // unchanged.
        const json* ObjectMember(const json& object, const char* key)
        {
            const auto found = object.find(key);
            return found != object.end() && found->is_object() ? &*found : nullptr;
        }

        const json* StringMember(const json& object, const char* key)
        {
            const auto found = object.find(key);
            return found != object.end() && found->is_string() ? &*found : nullptr;
        }

        // Writes all the stages, emptying those the pass does not name, so no path of the pass
        // handled before it survives in the array that SendEntrySet reuses.
        void FillPaths(const json& pass, ShaderFamily::StagePaths& paths)
        {
            for (int stage = 0; stage < ShaderStages; ++stage)
            {
                const json* path = StringMember(pass, StageKeys[stage]);
                paths[stage] = path ? path->get<std::string>() : std::string();
            }
        }
    }

    ShaderFamily::ShaderFamily()
        : renderfamily(std::make_shared<Render::RenderShaderFamily>()), document(std::make_unique<json>())
    {
    }

    ShaderFamily::~ShaderFamily()
    {
        if (!path.empty())
            Print(u"Deleting shader family \"" + Core::ShownPath(path) + u"\"");
    }

    void ShaderFamily::Reset()
    {
        // A new family's document is null and is left so. clear() keeps the JSON type, so an
        // object read earlier becomes an empty object.
        if (document->is_object() || document->is_array())
            document->clear();
    }

    std::shared_ptr<Asset> ShaderFamily::Copy()
    {
        RuntimeError(u"Shader families cannot be copied");
    }

    bool ShaderFamily::Reload(LoadFlags flags)
    {
        // Done before the file is opened, so a file that cannot be read leaves an empty document
        // and not the earlier one.
        Reset();
        Print(u"Loading shader family \"" + Core::ShownPath(path) + u"\"");
        const std::shared_ptr<Stream> stream = ReadFile(path, 0);
        if (!stream)
        {
            Print(u"Error: Failed to read file \"" + path + u"\"");
            return false;
        }
        // Must be in place before Load, which may load the root. If a.fam names b.fam and b.fam
        // names a.fam, the list holds both keys when b.fam looks up its root, and a.fam is found
        // there.
        ReadingFamily reading(path);
        return Load(stream, flags);
    }

    // Queues nothing for this family's twin until all checks have passed. It does not list the
    // family as being read; Reload does that, so cycle detection covers a family only when it is
    // read through Reload.
    bool ShaderFamily::Load(std::shared_ptr<Stream> stream, LoadFlags)
    {
        if (!stream)
            return false;
        const uint64_t position = stream->GetPosition();
        std::string text(stream->GetSize() > position ? stream->GetSize() - position : 0, '\0');
        // A short read cuts the text to the bytes received, so the parser does not meet the zero
        // characters the string was filled with.
        text.resize(stream->Read(text.data(), text.size()));
        Core::JsonReading reading = Core::ReadJsonText(text);
        if (reading.fault == Core::JsonFault::TooDeep)
        {
            Print(u"Error: Shader family file \"" + Core::ShownPath(stream->path) + u"\" is " +
                  WString(reading.error) + u".");
            return false;
        }
        if (reading.Failed())
        {
            std::cout << reading.error << std::endl;
            return false;
        }
        const json parsed = std::move(reading.value);
        if (!parsed.is_object())
        {
            Print(u"Error: Shader family file \"" + Core::ShownPath(stream->path) + u"\" does not hold an object.");
            return false;
        }
        const json* family = ObjectMember(parsed, "shaderfamily");
        if (!family)
            return false;
        *document = *family;
        properties = orvantis::table(*document);
        // A "root" that is not a string is ignored. The merge comes before the check below, so
        // values inherited from the root are checked too.
        if (StringMember(*document, "root") && !MergeRoot(stream->path))
            return false;
        // ObjectMember would pass over a "float" of the wrong type as if it were absent, so the
        // mistake is reported here. "static": {"float": 3} is refused, while "static": {} is
        // accepted and yields no shaders.
        for (const char* group : {"static", "dynamic"})
            if (const json* value = ObjectMember(*document, group))
                if (const auto found = value->find("float"); found != value->end() && !found->is_object())
                {
                    Print(u"Error: Shader family \"" + Core::ShownPath(stream->path) + u"\": \"float\" of \"" +
                          WString(group) + u"\" is not an object.");
                    return false;
                }
        SendShaders();
        return true;
    }

    // Expects "root" to be a string, which Load has tested. The result replaces the document, so
    // later steps need not know that a root exists.
    bool ShaderFamily::MergeRoot(const WString& streampath)
    {
        WString rootpath = WString((*document)["root"].get<std::string>());
        // Only a leading "./" is taken relative to the family's own file: "./base.fam" named by a
        // file in folder "fams" becomes "fams/base.fam". Other paths are used as written.
        if (rootpath.Left(2) == u"./")
            rootpath = ExtractDir(streampath) + u"/" + WString(rootpath.substr(2));
        const auto& reading = FamiliesBeingRead();
        // Tested before loading, since LoadShaderFamily would otherwise come back here for the
        // same files. Both sides of the comparison are made by AssetCacheKey.
        if (std::find(reading.begin(), reading.end(), Core::AssetCacheKey(rootpath)) != reading.end())
        {
            Print(u"Error: Shader family \"" + Core::ShownPath(RealPath(rootpath)) +
                  u"\" is its own root, through the families that extend it.");
            return false;
        }
        root = LoadShaderFamily(rootpath, LOAD_DEFAULT);
        if (!root)
            return false;
        // A copy, so the root's own document stays as it is for other families that extend it.
        json merged = root->GetDocument();
        if (!merged.is_object())
            merged = json::object();
        // Only top-level members are merged, and each replaces the root's whole. A root with
        // "static" and "dynamic" under a family with its own "static" keeps its "dynamic", but
        // nothing inside the root's "static" is carried over.
        for (const auto& [key, value] : document->items())
            merged[key] = value;
        *document = std::move(merged);
        return true;
    }

    // A combination the document does not name sends no command, so the twin's entry for it is
    // left alone.
    void ShaderFamily::SendShaders()
    {
        // The second values are what the twin's SetShader receives. The path dynamic, float, mask,
        // triangles becomes group 1, masked true, primitive 3.
        const std::pair<const char*, int> groups[] = {{"static", 0}, {"dynamic", 1}};
        const std::pair<const char*, bool> masks[] = {{"opaque", false}, {"mask", true}};
        const std::pair<const char*, int> primitives[] = {{"default", 1}, {"triangles", 3}, {"quads", 4}};
        for (const auto& [groupname, group] : groups)
        {
            const json* groupobject = ObjectMember(*document, groupname);
            const json* floatobject = groupobject ? ObjectMember(*groupobject, "float") : nullptr;
            if (!floatobject)
                continue;
            for (const auto& [maskname, masked] : masks)
                if (const json* mode = ObjectMember(*floatobject, maskname))
                    for (const auto& [primitivename, primitive] : primitives)
                        if (const json* entries = ObjectMember(*mode, primitivename))
                            SendEntrySet(*entries, masked, primitive, group);
        }
    }

    // Sends the passes of one combination, numbered 0 for "base", 1 for "depthPass", 2 for
    // "shadow" and 3 for "transparency". A pass's main shader is sent even when it failed to load,
    // as an empty one; a variant that is absent or failed is not sent.
    void ShaderFamily::SendEntrySet(const nlohmann::json& entries, bool masked, int primitive, int group)
    {
        StagePaths paths;
        // A pass's shader, and the one with a replaced stage when the pass names it.
        const auto variant = [&](const json& pass, const char* key, int stage) -> std::shared_ptr<Shader> {
            const json* replacement = StringMember(pass, key);
            if (!replacement)
                return nullptr;
            // The pass's own path is put back after loading. Otherwise the transparent variant of
            // "base" would also carry the vertex stage of the animated one.
            const std::string kept = paths[stage];
            paths[stage] = replacement->get<std::string>();
            auto shader = LoadShader(paths);
            paths[stage] = kept;
            return shader;
        };
        if (const json* base = ObjectMember(entries, "base"))
        {
            FillPaths(*base, paths);
            Send(LoadShader(paths), masked, primitive, 0, 0, 0, group);
            if (auto animated = variant(*base, "animation", SHADER_VERTEX))
                Send(animated, masked, primitive, 0, 1, 0, group);
            if (auto transparent = variant(*base, "transparency", SHADER_FRAGMENT))
            {
                // The same transparent shader fills both the plain and the animated entry, so it
                // does not take the vertex stage named by "animation".
                Send(transparent, masked, primitive, 0, 0, 1, group);
                Send(transparent, masked, primitive, 0, 1, 1, group);
            }
        }
        const std::pair<const char*, int> passes[] = {{"depthPass", 1}, {"shadow", 2}};
        for (const auto& [passname, pass] : passes)
            if (const json* object = ObjectMember(entries, passname))
            {
                FillPaths(*object, paths);
                Send(LoadShader(paths), masked, primitive, pass, 0, 0, group);
                if (auto animated = variant(*object, "animation", SHADER_VERTEX))
                    Send(animated, masked, primitive, pass, 1, 0, group);
            }
        // Pass 3: what a probe's capture draws with; its "animation" (a vertex stage for skinned meshes) as the other
        // passes have it.
        if (const json* transparency = ObjectMember(entries, "transparency"))
        {
            FillPaths(*transparency, paths);
            Send(LoadShader(paths), masked, primitive, 3, 0, 0, group);
            if (auto animated = variant(*transparency, "animation", SHADER_VERTEX))
                Send(animated, masked, primitive, 3, 1, 0, group);
        }
    }

    void ShaderFamily::Send(const std::shared_ptr<Shader>& shader, bool masked, int primitive, int pass, int animated,
                            int transparent, int group)
    {
        // Copied to a local because naming the member in the lambda would capture this, and the
        // command may run after the family is gone.
        const auto twin = renderfamily;
        auto rendershader = shader ? shader->rendershader : nullptr;
        Render::AddRenderCommand([=] {
            twin->SetShader(rendershader, masked, primitive, pass, animated, transparent, group);
        });
    }

    // Gathers and checks the modules before making a shader, so a failure at a late stage leaves
    // no half-filled shader and no queued commands.
    std::shared_ptr<Shader> ShaderFamily::LoadShader(const StagePaths& paths)
    {
        std::array<std::shared_ptr<ShaderModule>, ShaderStages> stagemodules;
        for (int stage = 0; stage < ShaderStages; ++stage)
        {
            if (paths[stage].empty())
                continue;
            auto module = LoadShaderModule(WString(paths[stage]), LOAD_QUIET);
            if (!module)
            {
                Print(u"Error: Failed to load shader module \"" + WString(paths[stage]) + u"\"");
                return nullptr;
            }
            // The family keeps its modules alive, and the set holds a module once however many
            // entries use it.
            modules.insert(module);
            // Shader::SetModule asserts on a stage mismatch; testing here turns a wrong path in
            // the file into an error line and an empty result.
            if (module->GetStage() != stage)
            {
                Print(u"Error: Shader module \"" + WString(paths[stage]) + u"\" is not a " +
                      WString(StageNames[stage]) + u" module");
                return nullptr;
            }
            stagemodules[stage] = module;
        }
        auto shader = CreateShader();
        // Stages without a path pass an empty module. A new shader already holds empty ones, so
        // SetModule returns for these without queuing a command.
        for (int stage = 0; stage < ShaderStages; ++stage)
            shader->SetModule(stagemodules[stage], stage);
        return shader;
    }

    std::shared_ptr<ShaderFamily> LoadShaderFamily(const WString& path, LoadFlags flags)
    {
        // A family always reads with the default flags; its destructor reports a family that failed.
        return Core::LoadAssetOfKind<ShaderFamily>(
            path, flags,
            {.errortext = u"Error: Failed to load shader family ",
             .shownfrom = Core::ShownFrom::Whole,
             .read = [](Asset& family, LoadFlags) { return family.Reload(LOAD_DEFAULT); },
             .keepfailedpath = true});
    }
}
