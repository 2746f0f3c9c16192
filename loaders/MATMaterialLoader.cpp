/*
 * Turns the text of a material file into settings on a Material. The loader reads the rest of the
 * stream in one go and decides whether to accept it before it touches the material. Each line with
 * an equals sign is then stored in the material's properties and applied in file order. Effects
 * that need the final colour or the shader name are gathered in a Pending and carried out once,
 * after the last line.
 */
#include "loaders/MATMaterialLoader.h"

#include "core/FileQueries.h"
#include "core/Paths.h"
#include "image/Material.h"
#include "image/Texture.h"
#include "loaders/LoaderInput.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace Vornek::Core
{
    using namespace LoaderInput;

    namespace
    {
        constexpr const char* kHeader = "//Halvane Material File";

        std::string Trim(const std::string& text)
        {
            const size_t first = text.find_first_not_of(" \t\r\n");
            if (first == std::string::npos)
                return {};
            return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
        }

        std::string Lower(std::string text)
        {
            // The cast matters: tolower is undefined for negative values, and the bytes of
            // non-ASCII text are negative where char is signed.
            for (char& c : text)
                c = char(std::tolower(uint8_t(c)));
            return text;
        }

        // Each CR and each LF ends a line by itself, so a CR LF pair yields an extra empty entry.
        // LoadMat skips empty lines, which makes that harmless.
        std::vector<std::string> Lines(const std::string& text)
        {
            std::vector<std::string> lines;
            size_t at = 0;
            while (at < text.size())
            {
                size_t end = text.find_first_of("\r\n", at);
                if (end == std::string::npos)
                    end = text.size();
                lines.push_back(text.substr(at, end - at));
                at = end + 1;
            }
            return lines;
        }

        // Text that starts with no number gives 0, "12px" gives 12, and values beyond 32 bits stop
        // at the nearest limit.
        int Integer(const std::string& value)
        {
            return int(std::clamp<long long>(std::strtoll(value.c_str(), nullptr, 10), INT32_MIN, INT32_MAX));
        }

        float Real(const std::string& value)
        {
            // An overflowing number such as "1e99" comes back as infinity and ends up as 0, like
            // NaN, so no such value reaches the colour.
            const float number = std::strtof(value.c_str(), nullptr);
            return std::isfinite(number) ? number : 0.0f;
        }

        // What the lines asked for that acts only after the last one.
        struct Pending
        {
            int blendmode = 0;
            bool emission = false;
            std::string shader;
        };

        // Quotes go before trimming, because they may enclose blanks. Only the file name of the
        // value is used, joined to the material's folder.
        void SetTextureSlot(Material& material, const WString& folder, std::string value, int slot, LoadFlags flags)
        {
            value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
            value = Trim(value);
            // Names written on Windows separate folders with backslashes; only the file name counts.
            std::string name = value;
            std::replace(name.begin(), name.end(), '\\', '/');
            const WString path = folder + u"/" + StripDir(WString::FromUtf8Lossy(name));
            // Tested before loading, so a name that leads nowhere prints one line and leaves the
            // slot as it was; the rest of the material still loads.
            if (StripDir(WString::FromUtf8Lossy(name)).empty() || FileType(path) != 1)
            {
                Print("Error: Texture \"" + value + "\" not found.");
                return;
            }
            if (auto texture = LoadTexture(path, flags))
                material.SetTexture(texture, slot);
        }

        // Applies at once what no later line can disturb and leaves the rest in `pending`: the
        // half alpha of mode 4 and the emission of mode 3 both need the final colour.
        void ApplyBlendMode(Material& material, int mode, Pending& pending)
        {
            pending.blendmode = mode;
            if (mode == 1 || mode == 4)
                material.SetTransparent(true);
            if (mode == 3)
                pending.emission = true;
            if (mode == 5 || mode == 6)
            {
                material.SetShaderFamily(nullptr);
                material.SetShadow(false);
            }
        }

        void ApplySetting(Material& material, const std::string& key, const std::string& value, const WString& folder,
                          LoadFlags flags, Pending& pending)
        {
            // The slot is the key's last digit: "texture1" gives '1' - '0' = 1.
            if (key == "texture0" || key == "texture1")
                SetTextureSlot(material, folder, value, key.back() - '0', flags);
            else if (key == "diffuse")
            {
                std::vector<float> parts;
                // The bound is inclusive so that an empty part after a trailing comma counts too.
                // For "1,0.5,0,1" the parts start at 0, 2, 6 and 8; the last finds no comma, takes
                // the text's end at 9, and `at` becomes 10, which ends the loop.
                for (size_t at = 0; at <= value.size();)
                {
                    const size_t comma = std::min(value.find(',', at), value.size());
                    parts.push_back(Real(Trim(value.substr(at, comma - at))));
                    at = comma + 1;
                }
                // With more or fewer than four parts the colour stays as it is.
                if (parts.size() == 4)
                    material.SetColor(parts[0], parts[1], parts[2], parts[3]);
            }
            else if (key == "alphamask" && Integer(value) == 1)
                material.SetAlphaMask(true);
            else if (key == "blendmode")
                ApplyBlendMode(material, Integer(value), pending);
            else if (key == "shader")
            {
                std::string path = value;
                std::replace(path.begin(), path.end(), '\\', '/');
                // Lower case here is what lets Finish compare with lower-case names.
                pending.shader = Lower(StripAll(WString::FromUtf8Lossy(path)).ToUtf8String());
            }
            else if (key == "castshadows")
                material.SetShadow(Integer(value) != 0);
            else if (key == "cullbackfaces")
                material.SetBackFaceCulling(Integer(value) != 0);
            else if (key == "caulk")
                material.SetShaderFamily(nullptr);
        }

        // Runs after all lines because a "diffuse" line may follow "blendmode". With mode 4 and
        // then "1,0,0,1", setting alpha earlier would be undone; done here, the colour ends as 1,
        // 0, 0, 0.5.
        void Finish(Material& material, const Pending& pending)
        {
            if (pending.blendmode == 4)
            {
                Vec4 colour = material.GetColor();
                colour.w = 0.5f;
                material.SetColor(colour);
            }
            if (pending.shader == "discard")
                material.SetShaderFamily(nullptr);
            if (pending.shader.find("alphamask") != std::string::npos || pending.shader == "leaves")
                material.SetAlphaMask(true);
            if (pending.emission || pending.shader.find("emission") != std::string::npos)
            {
                // Emission copies the red, green and blue of the finished colour.
                const Vec4 colour = material.GetColor();
                material.SetEmission(colour.x, colour.y, colour.z);
            }
        }

        // Every refusal comes before the first change to the material, so a rejected text leaves
        // it untouched.
        bool LoadMat(Stream& stream, Material& material, LoadFlags flags)
        {
            std::string text(size_t(Remaining(stream)), '\0');
            if (!ReadExactly(stream, text.data(), text.size()))
                return false;
            // The header line, when there is one, is skipped with its line end; without it only the extension
            // tells the file.
            const size_t lineend = std::min(text.find_first_of("\r\n"), text.size());
            size_t start = 0;
            // The header must match the whole first line exactly. The compare after it tells a CR
            // LF end (skip 2) from a single character (skip 1). A file holding nothing but the
            // header puts `start` past the end and is refused below.
            if (text.substr(0, lineend) == kHeader)
                start = lineend + (text.compare(lineend, 2, "\r\n") == 0 ? 2 : 1);
            else if (ExtractExt(stream.path).Lower() != WString(u"mat"))
                return false;
            // Only the very first character after the header is looked at.
            if (start >= text.size() || text[start] == '<' || text[start] == '{')
                return false;
            const std::vector<std::string> lines = Lines(text.substr(start));
            // The material's own path wins over the stream's; it decides the folder where textures
            // are sought.
            const WString& source = material.path.empty() ? stream.path : material.path;
            const WString folder = ExtractDir(source);
            Pending pending;
            for (const std::string& raw : lines)
            {
                const std::string line = Trim(raw);
                const size_t equals = line.find('=');
                if (line.empty() || equals == std::string::npos)
                    continue;
                // A second equals sign ends the value: "a=b=c" stores "b" under "a".
                const size_t second = line.find('=', equals + 1);
                const std::string key = Lower(Trim(line.substr(0, equals)));
                const std::string value =
                    Trim(line.substr(equals + 1, second == std::string::npos ? std::string::npos : second - equals - 1));
                // Kept as UTF-8 text: the material's properties go into JSON when it is saved.
                const std::string text = WString::FromUtf8Lossy(value).ToUtf8String();
                // Stored before it is applied and whatever the key, so settings ApplySetting does
                // not know are kept as well. A repeated key keeps its last value.
                material.properties[WString::FromUtf8Lossy(key).ToUtf8String()] = text;
                ApplySetting(material, key, value, folder, flags, pending);
            }
            Finish(material, pending);
            return true;
        }
    }

    MATMaterialLoader::MATMaterialLoader()
    {
        extensions = {u"mat"};
    }

    bool MATMaterialLoader::Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags flags)
    {
        const auto material = std::dynamic_pointer_cast<Material>(asset);
        if (!stream || !material)
            return false;
        return Guarded("material file", [&] { return LoadMat(*stream, *material, flags); });
    }
}
