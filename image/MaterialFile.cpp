// The JSON material file: Material's Reload, Load, Save, ReadJson and WriteJson, and the LoadMaterial factories.

#include "assets/GameEngine.h"
#include "assets/Loader.h"
#include "assets/Plugin.h"
#include "core/FileIndex.h"
#include "core/FileOperations.h"
#include "core/FileQueries.h"
#include "core/JsonFiles.h"
#include "core/JsonText.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "assets/AssetLoading.h"
#include "image/Material.h"
#include "image/ShaderFamily.h"
#include "image/Texture.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace Vornek
{
    namespace
    {
        using json = nlohmann::json;

        // Returns a pointer into the given object, valid only while that object lives unchanged.
        // For a value that is not a JSON object, find gives end(), so the result is null there
        // too.
        const json* Member(const json& object, const char* key)
        {
            const auto found = object.find(key);
            return found == object.end() ? nullptr : &*found;
        }

        // The test is a member function of json such as is_boolean. A value of the wrong type
        // gives null just like a missing key, so ReadJson skips a mistyped setting without an
        // error.
        const json* MemberOfType(const json& object, const char* key, bool (json::*test)() const noexcept)
        {
            const json* value = Member(object, key);
            return value && (value->*test)() ? value : nullptr;
        }

        // Accepts null, so it can wrap Member directly. A missing key, a value that is not a
        // string and an empty string all come back as empty text.
        WString TextOf(const json* value)
        {
            return value && value->is_string() ? WString(value->get<std::string>()) : WString();
        }

        // Must run before ResolveDotSlash, which recognises only the forward slash: ".\wood.tex"
        // becomes "./wood.tex" and then counts as relative to the folder.
        WString Slashes(const WString& text)
        {
            return text.Replace(u"\\", u"/");
        }

        // "./rest" against a folder; without a folder just the rest.
        WString ResolveDotSlash(const WString& text, const WString& folder)
        {
            // Only the exact prefix "./" is resolved; "../wood.tex" or "Textures/wood.tex" passes
            // through unchanged.
            if (text.Left(2) != u"./")
                return text;
            const WString rest = text.substr(2);
            return folder.empty() ? rest : folder + u"/" + rest;
        }

        int SlotOfName(const std::string& name)
        {
            static const std::map<std::string, int> slots = {
                {"BASE", 0}, {"NORMAL", 1}, {"METALLIC_ROUGHNESS", 2}, {"DISPLACEMENT", 3},
                {"EMISSION", 4}, {"BRDF", 5}, {"OCCLUSION", 6},
            };
            // The lookup is case-sensitive, and an unknown name falls back to slot 0 instead of
            // failing.
            const auto found = slots.find(name);
            return found == slots.end() ? 0 : found->second;
        }

        // A missing slot, or one that is neither number nor string, means slot 0. A number that
        // JsonInteger yields no value for becomes -1, which ReadJson's range check then rejects,
        // so a bad number fails the load while a bad name does not.
        int SlotOf(const json& element)
        {
            const json* slot = Member(element, "slot");
            if (!slot)
                return 0;
            if (slot->is_number())
                return int(Core::JsonInteger(*slot, -999999, 999999).value_or(-1));
            return slot->is_string() ? SlotOfName(slot->get<std::string>()) : 0;
        }

        // A file named by a material that is missing where it says is looked for by name under the current folder.
        WString ExistingOrFound(const WString& text)
        {
            if (FileType(text) == 1)
                return text;
            return FindFile(StripDir(text));
        }

        // Reads exactly `count` numbers; false (nothing read) for another size or a value that is not a number.
        bool ReadNumbers(const json& array, size_t count, float* out)
        {
            if (array.size() != count)
                return false;
            for (size_t i = 0; i < count; ++i)
            {
                // Elements before the first non-number are already in out when this returns false.
                // With [1, 2, "x"] the first two floats are written, so callers use the array only
                // after a true result.
                if (!array[i].is_number())
                    return false;
                out[i] = array[i].get<float>();
            }
            return true;
        }

        // The path a material file stores: "./name" in the file's own folder, else relative to the current folder.
        WString StoredPath(const WString& path, const WString& folder)
        {
            // When CasedPath gives nothing, the path is used as it stands, so the file still gets
            // an entry.
            WString cased = CasedPath(path);
            if (cased.empty())
                cased = path;
            // This compares whole folders for equality. With folder "C:/Game/Materials",
            // "C:/Game/Materials/wood.tex" is stored as "./wood.tex", while a file in a subfolder
            // of it takes the RelativePath branch.
            if (ExtractDir(cased) == folder)
                return u"./" + StripDir(cased);
            return RelativePath(cased, u"");
        }

        void PrintSlotRange(int slot)
        {
            Print(u"Error: Material texture slot " + WString(slot) + u" is out of range.");
        }
    }

    bool Material::Reload(LoadFlags flags)
    {
        // The reset comes before any check, so a reload that fails leaves the material at its
        // reset settings, not at the previous ones.
        Reset();
        if (path.empty() && !sourcestream)
            return false;
        // The time is taken before the file is read. If the file is written again during the load,
        // the stored time is the older one and the change can still be noticed.
        const uint64_t time = FileTime(path, true);
        // A source stream takes precedence over the file at path; the stream version of
        // LoadMaterial relies on this.
        const std::shared_ptr<Stream> stream = sourcestream ? sourcestream : ReadFile(path, 0);
        if (!stream)
            return false;
        filetime = time;
        const bool loaded = Load(stream, flags);
        if (loaded)
            filetime = time;
        return loaded;
    }

    bool Material::Load(std::shared_ptr<Stream> stream, LoadFlags flags)
    {
        if (!stream)
            return false;
        const uint64_t start = stream->GetPosition();
        json document = LoadJson(stream);
        // Parsing moves the stream, so it is put back for the loaders and plug-ins, which need the
        // same bytes from the same start.
        stream->Seek(start);
        if (document.is_object())
        {
            // ReadJson changes only what the file names, so the reset keeps settings of earlier
            // content from surviving. It also happens when the "material" object turns out to be
            // missing and the load fails.
            Reset();
            const auto material = document.find("material");
            if (material == document.end() || !material->is_object())
                return false;
            return ReadJson(*material, nullptr, flags, stream->path);
        }
        // Reached only when the content did not parse to a JSON object. The plug-ins are asked
        // only after the loaders have declined.
        return LoadFromLoaders(stream, start, flags) || LoadFromPlugins(stream, start, flags);
    }

    bool Material::LoadFromLoaders(const std::shared_ptr<Stream>& stream, uint64_t start, LoadFlags flags)
    {
        auto accepted =
            Core::LoadWithFirstAccepting(Core::GetGameEngine()->materialloaders, stream, start, SharedFromThis(), flags);
        if (!accepted)
            return false;
        // The accepting loader is kept in the asset's loader member, so it lives on after this
        // call.
        loader = std::move(accepted);
        return true;
    }

    bool Material::LoadFromPlugins(const std::shared_ptr<Stream>& stream, uint64_t start, LoadFlags flags)
    {
        // A plug-in's answer is read again as a material; it may not send the reader back to the plug-ins.
        static thread_local bool readinganswer = false;
        // Set while a plug-in's answer is being loaded below. The nested Load can then succeed
        // only as JSON or through a loader, which rules out endless recursion between Load and the
        // plug-ins.
        if (readinganswer)
            return false;
        std::shared_ptr<Buffer> bytes;
        for (const auto& plugin : Core::GetGameEngine()->GetPlugins())
        {
            if (!plugin->exports.LoadMaterial)
                continue;
            // The bytes are copied once, for the first plug-in that exports LoadMaterial, and
            // shared by the later ones. A stream of 100 bytes with start 20 gives a buffer of 80.
            if (!bytes)
            {
                bytes = CreateBuffer(stream->GetSize() > start ? stream->GetSize() - start : 0);
                if (stream->Read(bytes->Data(), bytes->GetSize()) != bytes->GetSize())
                    return false;
                stream->Seek(start);
            }
            Plugin::Call call(*plugin);
            uint64_t size = 0;
            void* out = plugin->exports.LoadMaterial(call.Context(), bytes->Data(), bytes->GetSize(),
                                                     stream->path.c_str(), &size);
            // A null answer means the plug-in declines and the next one is asked. The first
            // non-null answer decides the result, even if loading it then fails.
            if (!out)
                continue;
            // The answer lies in the plug-in's memory until the call lets go of the context.
            auto answer = CreateBufferStream(CreateStaticBuffer(out, size), WString());
            readinganswer = true;
            bool loaded = false;
            try
            {
                loaded = Load(answer, flags);
            }
            catch (...)
            {
                // The flag outlives this call because it is static, so it must be cleared on an
                // exception as well; otherwise this thread would never ask the plug-ins again.
                readinganswer = false;
                throw;
            }
            readinganswer = false;
            return loaded;
        }
        return false;
    }

    // The parameter hides the member of the same name, so saving to another place leaves the
    // material's own path unchanged.
    bool Material::Save(const WString& path, SaveFlags flags)
    {
        json document = json::object();
        // Indexing with "material" creates a null member, which WriteJson turns into an object and
        // fills in place.
        if (!WriteJson(document["material"], nullptr, flags, path))
            return false;
        return SaveJson(document, path);
    }

    // Applies textures from three layouts in turn, "textureN" keys, the "textures" list and the
    // named slot objects, so for the same slot a later layout replaces an earlier one. The plain
    // values follow and override the factors the textures set. Nothing is rolled back: after a
    // false return, the settings already applied stay.
    bool Material::ReadJson(nlohmann::json& m, std::shared_ptr<Stream>, LoadFlags flags, const WString& path)
    {
        if (!m.is_object())
            return false;
        if (const json* mask = MemberOfType(m, "alphamask", &json::is_boolean))
            SetAlphaMask(mask->get<bool>());
        if (const json* culling = MemberOfType(m, "backfaceculling", &json::is_boolean))
            SetBackFaceCulling(culling->get<bool>());

        // The loop covers the whole array, but slots from slotcount up are refused. With the
        // default of 16, a non-empty "texture15" loads and "texture16" fails the material.
        for (int slot = 0; slot < TextureSlots; ++slot)
        {
            const std::string key = "texture" + std::to_string(slot);
            WString text = Slashes(TextOf(Member(m, key.c_str())));
            if (text.empty())
                continue;
            if (slot >= slotcount)
                return PrintSlotRange(slot), false;
            text = ResolveDotSlash(text, ExtractDir(this->path));
            auto texture = LoadTexture(text, flags);
            if (texture)
            {
                // A loaded texture sets its factors to one. The "color", "metallic", "roughness"
                // and "emission" keys are read further down, so explicit values in the file still
                // win.
                if (slot == TEXTURE_BASE)
                    SetColor(1.0f, 1.0f, 1.0f, 1.0f);
                else if (slot == TEXTURE_METALLICROUGHNESS)
                    SetMetalness(1.0f), SetRoughness(1.0f);
                else if (slot == TEXTURE_EMISSION)
                    SetEmission(1.0f, 1.0f, 1.0f);
            }
            SetTexture(texture, slot);
        }

        if (const json* list = MemberOfType(m, "textures", &json::is_array))
            for (const json& element : *list)
            {
                if (!element.is_object())
                    continue;
                WString text = Slashes(TextOf(Member(element, "file")));
                if (text.empty())
                    text = TextOf(Member(element, "path"));
                text = ResolveDotSlash(text, ExtractDir(path));
                const int slot = SlotOf(element);
                // Elements without a path are skipped before the range check, so an empty entry
                // with a bad slot does not fail the file.
                if (text.empty())
                    continue;
                if (slot < 0 || slot >= slotcount)
                    return PrintSlotRange(slot), false;
                text = ExistingOrFound(text);
                // A file that cannot be found gives a null texture, and SetTexture is still called
                // with it, so the entry replaces what an earlier layout put in the slot.
                std::shared_ptr<Texture> texture = text.empty() ? nullptr : LoadTexture(text, flags);
                const json* scale = MemberOfType(element, "scale", &json::is_number);
                if (slot == TEXTURE_BASE && texture)
                    SetColor(1.0f, 1.0f, 1.0f, 1.0f);
                else if (slot == TEXTURE_DISPLACEMENT && scale)
                    SetDisplacement(scale->get<float>(), 0.0f);
                else if (slot == TEXTURE_EMISSION && texture)
                    SetEmission(1.0f, 1.0f, 1.0f);
                SetTexture(texture, slot);
            }

        const char* const slotobjects[] = {"baseTexture", "normalTexture", "metallicRoughnessTexture",
                                           "displacementTexture", "emissionTexture", "brdfTexture"};
        // The position in slotobjects is the slot number, so the order of the names matters. An
        // object without a usable path passes null to its slot.
        for (int slot = 0; slot < 6; ++slot)
        {
            const json* object = MemberOfType(m, slotobjects[slot], &json::is_object);
            if (!object)
                continue;
            WString text = TextOf(Member(*object, "file"));
            if (text.empty())
                text = TextOf(Member(*object, "path"));
            text = text.empty() ? text : ExistingOrFound(ResolveDotSlash(text, ExtractDir(path)));
            SetTexture(text.empty() ? nullptr : LoadTexture(text, flags), slot);
            if (slot == TEXTURE_BASE)
                SetColor(1.0f, 1.0f, 1.0f, 1.0f);
            else if (slot == TEXTURE_METALLICROUGHNESS)
                SetMetalness(1.0f), SetRoughness(1.0f);
            else if (slot == TEXTURE_DISPLACEMENT)
            {
                if (const json* scale = MemberOfType(*object, "scale", &json::is_number))
                    SetDisplacement(scale->get<float>(), 0.0f);
            }
            else if (slot == TEXTURE_EMISSION)
                SetEmission(1.0f, 1.0f, 1.0f);
        }

        // The lower-case key wins when both spellings are present; it is also the one WriteJson
        // writes.
        const json* family = MemberOfType(m, "shaderfamily", &json::is_string);
        if (!family)
            family = MemberOfType(m, "shaderFamily", &json::is_string);
        if (family)
        {
            // A bare name such as "Glass" becomes "Shaders/Glass.fam". With an extension the text
            // is taken as a path, so "./Glass.fam" named by "Materials/a.mat" becomes
            // "Materials/Glass.fam".
            const WString name = WString(family->get<std::string>());
            // A family beside the file is written as "./name.fam"; it is found there from any current folder.
            const WString familypath = ExtractExt(name).empty() ? WString(u"Shaders/") + name + u".fam"
                                                                : ResolveDotSlash(name, ExtractDir(path));
            SetShaderFamily(LoadShaderFamily(familypath, LOAD_DEFAULT));
        }

        // Read after the textures, so it overrides a "scale" given there, which sets the maximum
        // with offset 0. An array that is not two numbers is ignored without a message.
        if (const json* value = MemberOfType(m, "displacement", &json::is_array))
        {
            float pair[2];
            if (ReadNumbers(*value, 2, pair))
                SetDisplacement(pair[0], pair[1]);
        }
        if (const json* value = MemberOfType(m, "metallic", &json::is_number))
            SetMetalness(value->get<float>());
        if (const json* value = MemberOfType(m, "roughness", &json::is_number))
            SetRoughness(value->get<float>());
        if (const json* value = MemberOfType(m, "transparent", &json::is_boolean))
            SetTransparent(value->get<bool>());
        if (const json* value = MemberOfType(m, "tessellation", &json::is_boolean))
            SetTessellation(value->get<bool>());
        if (const json* value = MemberOfType(m, "shadow", &json::is_boolean))
            SetShadow(value->get<bool>());
        if (const json* value = MemberOfType(m, "color", &json::is_array))
        {
            float rgba[4];
            // Size and content are tested apart to give distinct warnings. Either fault keeps the
            // colour set so far and lets the load go on; "emission" below works the same way.
            if (value->size() != 4)
                Print(u"Warning: Color attribute must be size 4.");
            else if (!ReadNumbers(*value, 4, rgba))
                Print(u"Warning: Color attribute must hold numbers.");
            else
                SetColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        }
        if (const json* value = MemberOfType(m, "emission", &json::is_array))
        {
            float rgb[3];
            if (value->size() != 3)
                Print(u"Warning: Emission attribute must be size 3.");
            else if (!ReadNumbers(*value, 3, rgb))
                Print(u"Warning: Emission attribute must hold numbers.");
            else
                SetEmission(rgb[0], rgb[1], rgb[2]);
        }
        // Extras may be an object or a string holding JSON text, the form WriteJson stores. Text
        // nested too deeply fails the whole material, while other content that is not an object
        // only gives a warning and leaves the properties alone.
        if (const json* extras = Member(m, "extras"))
        {
            Core::JsonReading reading;
            if (extras->is_string())
                reading = Core::ReadJsonText(extras->get_ref<const std::string&>());
            if (reading.fault == Core::JsonFault::TooDeep)
                return Print(u"Error: Material extras are " + WString(reading.error) + u"."), false;
            const json& parsed = extras->is_string() ? reading.value : *extras;
            if (parsed.is_object())
                properties = orvantis::table(parsed);
            else
                Print(u"Warning: Extras attribute must be a JSON object.");
        }
        // Comes last so that a family named by the file, or one the material already had, is kept.
        if (!shaderfamily)
            SetShaderFamily(LoadShaderFamily(u"Shaders/PBR.fam", LOAD_DEFAULT));
        return true;
    }

    bool Material::WriteJson(nlohmann::json& m, std::shared_ptr<Stream>, SaveFlags, const WString& path)
    {
        // Members already in an object passed by the caller are kept; any other value, such as the
        // null that Save passes, is replaced.
        if (!m.is_object())
            m = json::object();
        // White is left out because it is the member's default and also what ReadJson sets for a
        // texture in slot 0.
        if (color != Vec4(1.0f))
            m["color"] = {color.x, color.y, color.z, color.w};
        if (emission.x != 0.0f || emission.y != 0.0f || emission.z != 0.0f)
            m["emission"] = {emission.x, emission.y, emission.z};
        // Both are written even at their defaults. ReadJson sets them to 1 when a "texture2"
        // loads, so a metalness of 0.3 that was left out would come back as 1.
        m["metallic"] = metalness;
        m["roughness"] = roughness;
        if (transparent)
            m["transparent"] = true;
        if (GetAlphaMask())
            m["alphamask"] = true;
        if (tessellation)
            m["tessellation"] = true;
        if (!backfaceculling)
            m["backfaceculling"] = false;
        m["shadow"] = shadow;
        m["displacement"] = {displacement.x, displacement.y};
        // The properties are stored as one string of JSON text, which ReadJson parses again.
        if (properties.is_object() && !properties.empty())
            m["extras"] = properties.to_string();

        // StoredPath compares this folder with each file's folder as text, so the target path is
        // resolved first. Paths are stored as UTF-8 because the JSON library requires that of its
        // strings.
        const WString folder = ExtractDir(RealPath(path));
        if (shaderfamily && !shaderfamily->path.empty())
            m["shaderfamily"] = StoredPath(shaderfamily->path, folder).ToUtf8String();
        // A texture without a path, such as one made in memory, has nothing to refer to and is
        // left out.
        for (int slot = 0; slot < TextureSlots; ++slot)
            if (textures[slot] && !textures[slot]->path.empty())
                m["texture" + std::to_string(slot)] = StoredPath(textures[slot]->path, folder).ToUtf8String();

        // Null members are dropped, including any the caller's object brought along. Erasing
        // invalidates the iterator, so the loop goes on from the one erase returns.
        for (auto member = m.begin(); member != m.end();)
            member = member->is_null() ? m.erase(member) : std::next(member);
        return true;
    }

    std::shared_ptr<Material> LoadMaterial(const WString& path, LoadFlags flags)
    {
        // The prepare hook receives a plain Asset, and its cast is valid only because the asset
        // created here is a Material.
        return Core::LoadAssetOfKind<Material>(
            path, flags,
            {.loadingtext = u"Loading material ",
             .errortext = u"Error: Failed to load material ",
             .errorend = u"\".",
             .prepare = [](Asset& material) { static_cast<Material&>(material).Initialize(); }});
    }

    std::shared_ptr<Material> LoadMaterial(std::shared_ptr<Stream> stream, LoadFlags flags)
    {
        if (!stream)
            return nullptr;
        auto material = std::make_shared<Material>();
        material->path = stream->path;
        material->packagepath = stream->packagepath;
        material->package = stream->package;
        // Path and source stream must be set before Reload, which takes its data from this stream
        // and returns false when it has neither.
        material->sourcestream = stream;
        const bool loaded = material->Reload(flags);
        // Cleared whether or not the load worked, so a later Reload reads the file at path instead
        // of the used stream.
        material->sourcestream = nullptr;
        if (loaded)
        {
            // Only a successful load with a path enters the cache, and LOAD_UNMANAGED keeps it
            // out. The key is remembered in the material beside the cache entry.
            if ((flags & LOAD_UNMANAGED) == 0 && !material->path.empty())
            {
                Core::StoreCachedAsset(material->path, material);
                material->cachekey = material->path;
            }
            return material;
        }
        // The message needs the path, so it is printed before the path is cleared below.
        if ((flags & LOAD_QUIET) == 0)
            Print(u"Error: Failed to load material \"" + RelativePath(material->path, u"") + u"\".");
        material->Reset();
        material->path.clear();
        return nullptr;
    }
}
