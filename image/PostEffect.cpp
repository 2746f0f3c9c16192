/*
 * Turns a JSON description into a post effect: parameters, texture records and a list of subpasses
 * with their shaders, attachments and samplers. Load writes most of this straight into the record
 * held by renderposteffect, while the effect itself keeps the parameters and the shader objects.
 * Because Load appends, Reload first calls Reset, which hands the old record to the render thread
 * for release and starts a new one. Textures are read before subpasses, whose indices are checked
 * against them. A malformed subpass makes Load return false with the earlier ones already added.
 */
#include "image/PostEffect.h"

#include "core/FileQueries.h"
#include "core/JsonFiles.h"
#include "core/Print.h"
#include "assets/AssetLoading.h"
#include "image/Shader.h"
#include "image/ShaderModule.h"
#include "math/ScalarMath.h"
#include "render/RenderCommands.h"
#include "render/RenderPostEffect.h"
#include "core/JsonText.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>

namespace Vornek
{
    namespace
    {
        using json = nlohmann::json;
        using Record = Render::RenderPostEffect;

        // Every fragment shader that Load reads is paired with this one vertex module.
        const char* const VertexModule = "Shaders/PostEffect.vert.spv";

        // A non-negative whole number (3.0 counts as 3), capped at the largest int.
        std::optional<int> NonNegativeInteger(const json& value)
        {
            const auto count = Core::JsonCount(value);
            // The cap is applied while the count is still 64 bits wide: 5000000000 becomes
            // 2147483647 instead of wrapping in the cast. No value means the caller keeps its
            // default.
            return count ? std::optional<int>(int(std::min<uint64_t>(*count, 0x7FFFFFFF))) : std::nullopt;
        }

        // A JSON number as the reader takes it; booleans count as 0 and 1. False for anything else.
        bool NumberOf(const json& value, double& out)
        {
            // `out` is left alone when the result is false. For a colour attachment this makes
            // true mean texture 1.
            if (value.is_boolean())
                out = value.get<bool>() ? 1.0 : 0.0;
            else if (value.is_number())
                out = value.get<double>();
            else
                return false;
            return true;
        }

        int SamplerCode(const std::string& name)
        {
            static const std::map<std::string, int> codes = {
                {"PREVPASS", Record::SAMPLER_PREVPASS},
                {"NORMAL", Record::SAMPLER_NORMAL},
                {"DEPTH", Record::SAMPLER_DEPTH},
                {"METALLICROUGHNESS", Record::SAMPLER_METALLICROUGHNESS},
                {"ALBEDO", Record::SAMPLER_ALBEDO},
                {"TRANSPARENCY", Record::SAMPLER_TRANSPARENCY},
                {"TRANSPARENCY_NORMAL", Record::SAMPLER_TRANSPARENCY_NORMAL},
                {"ZPOSITION", Record::SAMPLER_ZPOSITION},
            };
            const auto found = codes.find(name);
            // 0 stands for an unknown name, and Load reports it as an error, so no sampler code
            // may itself be 0.
            return found == codes.end() ? 0 : found->second;
        }

        void ReadParameter(const json& element, float& parameter)
        {
            if (!element.is_object())
                return;
            const auto value = element.find("value");
            if (value == element.end())
                return;
            // A whole number is stored by its bits, not its value: 3 becomes the float whose bit
            // pattern is 3, while 3.0 is stored as the float 3. Writing 1 or 1.0 in the file
            // therefore gives different parameters.
            if (value->is_number_integer())
                parameter = UintBitsToFloat(uint32_t(int32_t(value->get<int64_t>())));
            else if (value->is_number_float())
                parameter = value->get<float>();
        }

        Record::TextureRecord ReadTexture(const json& element)
        {
            Record::TextureRecord record;
            if (const auto size = element.find("size"); size != element.end() && size->is_array() && size->size() >= 2)
            {
                double x = 0, y = 0;
                // The size is set only when both parts are numbers; otherwise the record keeps its
                // default, as it does for the other two fields.
                if (NumberOf((*size)[0], x) && NumberOf((*size)[1], y))
                    record.size = Vec2(float(x), float(y));
            }
            if (const auto levels = element.find("miplevels"); levels != element.end())
                if (const auto value = NonNegativeInteger(*levels))
                    record.miplevels = *value;
            if (const auto format = element.find("format"); format != element.end())
                if (const auto value = NonNegativeInteger(*format))
                    record.format = *value;
            return record;
        }
    }

    PostEffect::PostEffect()
    {
        // Creates the first render record. There is no old one to release at this point.
        Reset();
    }

    PostEffect::~PostEffect() = default;

    void PostEffect::Reset()
    {
        parameters.fill(0.0f);
        if (renderposteffect)
        {
            // The command holds its own reference, so the old record lives until Release has run,
            // even though this effect has already moved on to a new one.
            std::shared_ptr<Render::RenderPostEffect> old = std::move(renderposteffect);
            Render::AddRenderCommand([old] { old->Release(); });
        }
        namedparameters.clear();
        renderposteffect = std::make_shared<Render::RenderPostEffect>();
    }

    std::shared_ptr<Asset> PostEffect::Copy()
    {
        Assert(false);
        return nullptr;
    }

    bool PostEffect::SetParameter(const std::string& name, float value)
    {
        const auto found = namedparameters.find(name);
        // The name leads to an index into a separate vector, so the index is checked against that
        // vector's current size. On false nothing has changed.
        if (found == namedparameters.end() || found->second < 0 || found->second >= int(namedvalues.size()))
            return false;
        namedvalues[size_t(found->second)] = value;
        return true;
    }

    bool PostEffect::Reload(LoadFlags flags)
    {
        // The file is read before anything is reset, so an effect whose file cannot be opened
        // stays as it was.
        const std::shared_ptr<Stream> stream = ReadFile(path, 0);
        if (!stream)
            return false;
        if (loaded)
            Reset();
        // Set before Load so that a load that fails halfway is still cleared by the next Reload.
        loaded = true;
        return Load(stream, flags);
    }

    bool PostEffect::Load(std::shared_ptr<Stream> stream, LoadFlags flags)
    {
        if (!stream)
            return false;
        const json document = LoadJson(stream);
        if (!document.is_object())
            return false;
        const auto effect = document.find("posteffect");
        if (effect == document.end() || !effect->is_object())
            return false;
        // The subpass list must be present, though it may be empty. Up to here nothing has been
        // written, so these early returns leave the effect untouched.
        const auto subpasses = effect->find("subpasses");
        if (subpasses == effect->end() || !subpasses->is_array())
            return false;
        Record& twin = *renderposteffect;

        // Entries beyond the fixed number of parameters are ignored, and an entry without a usable
        // value leaves its slot unchanged.
        if (const auto list = effect->find("parameters"); list != effect->end() && list->is_array())
            for (size_t j = 0; j < list->size() && j < size_t(Parameters); ++j)
                ReadParameter((*list)[j], parameters[j]);
        // Elements that are not objects are skipped and take no index: in a list of object, null,
        // object the last one is texture 1. The indices in the subpasses count the records kept.
        if (const auto list = effect->find("textures"); list != effect->end() && list->is_array())
            for (const json& element : *list)
                if (element.is_object())
                    twin.textures.push_back(ReadTexture(element));
        if (const auto defer = effect->find("deferIndirectLighting"); defer != effect->end() && defer->is_boolean())
            twin.deferindirectlighting = defer->get<bool>();

        for (const json& element : *subpasses)
        {
            Record::Subpass subpass;
            ShaderHolder holder;
            const auto shader = element.is_object() ? element.find("shader") : element.end();
            if (!element.is_object() || shader == element.end() || !shader->is_object())
                return false;
            // The block is optional. A subpass without it is still added, with both shader slots
            // empty.
            if (const auto float32 = shader->find("float32"); float32 != shader->end() && float32->is_object())
            {
                // Each key has a fixed slot, used alike in `holder` and `subpass`. A missing key
                // leaves its slot empty.
                const std::pair<const char*, int> fragments[] = {{"fragment", 0}, {"fragmentMS", 1}};
                for (const auto& [key, slot] : fragments)
                {
                    const auto fragment = float32->find(key);
                    if (fragment == float32->end() || !fragment->is_string())
                        continue;
                    auto vertex = LoadShaderModule(WString(VertexModule), flags);
                    if (!vertex)
                        return false;
                    auto made = CreateShader();
                    auto module = LoadShaderModule(WString(fragment->get<std::string>()), flags);
                    // The stages are checked before the modules are attached, so a file of the
                    // wrong kind under a fragment key fails the load here.
                    if (!module || module->GetStage() != SHADER_FRAGMENT || vertex->GetStage() != SHADER_VERTEX)
                        return false;
                    made->SetModule(vertex, SHADER_VERTEX);
                    made->SetModule(module, SHADER_FRAGMENT);
                    // The effect keeps the shader object while the subpass gets only its
                    // render-side counterpart.
                    holder[size_t(slot)] = made;
                    subpass.shaders[size_t(slot)] = made->rendershader;
                }
            }
            shaders.push_back(holder);

            if (const auto list = element.find("colorattachments"); list != element.end() && list->is_array())
                for (size_t j = 0; j < list->size() && j < 4; ++j)
                {
                    double number = 0;
                    // The finite test is needed because NaN would pass both comparisons. Fractions
                    // are cut off after the check, so with two textures 1.7 selects texture 1 and
                    // 2.0 is refused.
                    if (!NumberOf((*list)[j], number) || !std::isfinite(number) || number < 0 ||
                        number >= double(twin.textures.size()))
                    {
                        Print(u"Error: Color attachment index out of range (" +
                              WString((*list)[j].is_number() ? std::to_string(int64_t(number)) : (*list)[j].dump()) +
                              u")");
                        return false;
                    }
                    subpass.colorattachments[j] = int(number);
                }
            if (const auto list = element.find("samplers"); list != element.end() && list->is_array())
                for (size_t i = 0; i < list->size() && i < 8; ++i)
                {
                    const json& sampler = (*list)[i];
                    // A sampler is either the index of a texture or one of the names in
                    // SamplerCode. A negative number is not a count, so it ends up below as an
                    // unknown sampler.
                    if (const auto whole = Core::JsonCount(sampler))
                    {
                        const uint64_t index = *whole;
                        if (index >= twin.textures.size())
                        {
                            Print(u"Error: Sampler index out of range (" + WString(std::to_string(index)) + u")");
                            return false;
                        }
                        subpass.samplers[i] = int(index);
                        continue;
                    }
                    // Anything that is not a string is turned into its JSON text for the message
                    // only; its code is forced to 0.
                    const std::string name = sampler.is_string() ? sampler.get<std::string>() : sampler.dump();
                    const int code = sampler.is_string() ? SamplerCode(name) : 0;
                    if (code == 0)
                    {
                        Print(u"Error: Unknown sampler \"" + WString::FromUtf8Lossy(name) + u"\"");
                        return false;
                    }
                    // Codes share this array with the texture indices stored above.
                    subpass.samplers[i] = code;
                }
            // A value that is not a non-negative whole number is ignored, unlike a wrong
            // attachment or sampler, which fails the load.
            if (const auto level = element.find("mipLevel"); level != element.end())
                if (const auto value = NonNegativeInteger(*level))
                    subpass.miplevel = *value;
            // Added last, so a subpass that fails one of the checks above never reaches the render
            // record.
            twin.subpasses.push_back(subpass);
        }
        Assert(renderposteffect != nullptr);
        return true;
    }

    std::shared_ptr<PostEffect> LoadPostEffect(const WString& path, LoadFlags flags)
    {
        // Designated initialisers must keep the order in which the struct declares its members.
        return Core::LoadAssetOfKind<PostEffect>(path, flags,
                                                 {.loadingtext = u"Loading posteffect ",
                                                  .errortext = u"Error: Failed to load posteffect ",
                                                  .errorend = u"\".",
                                                  .linesignorequiet = true});
    }
}
