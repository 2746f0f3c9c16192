/*
 * Answers registry reads with Windows-style paths from Steam's registry file, which is in VDF
 * form. ReadValueText walks from the root key to the value's text, and ReadNumber parses that text
 * and checks its range. The public functions convert the result and write to the caller's variable
 * only on success, so a default put there beforehand survives a failed read.
 */
#include "client/RegistryValues.h"

#include "core/Paths.h"
#include "io/VdfReader.h"
#include "platform/SteamFolder.h"

#include <charconv>
#include <optional>
#include <string>

namespace Vornek::Client
{
    namespace
    {
        constexpr std::size_t maximumTextUnits = 2048;

        // The registry file's name for each root key, in the order the roots are tried.
        const std::pair<const char16_t*, const char*> rootKeys[] = {
            {u"HKEY_CLASSES_ROOT", "HKCR"}, {u"HKEY_CURRENT_CONFIG", "HKCC"}, {u"HKEY_CURRENT_USER", "HKCU"},
            {u"HKEY_LOCAL_MACHINE", "HKLM"}, {u"HKEY_USERS", "HKU"},
        };

        std::optional<std::string> ReadValueText(const WString& path)
        {
            const std::vector<WString> pieces = path.Split(u"\\");
            // A path needs at least a root key and a value name.
            if (pieces.size() < 2)
                return std::nullopt;
            const char* root = nullptr;
            for (const auto& [name, shortName] : rootKeys)
                if (pieces.front() == name)
                {
                    root = shortName;
                    break;
                }
            if (!root)
                return std::nullopt;
            const auto registry = Core::LoadVdfRoot(Core::PathFromNative(Platform::SteamRegistryFile()));
            if (!registry)
                return std::nullopt;
            // The middle pieces are keys and the last is the value's name. For
            // "HKEY_CURRENT_USER\Software\App\Name" the walk starts at "HKCU", goes through
            // "Software" and "App", and then reads "Name". A missing key ends the loop with null.
            const Core::VdfNode* key = registry->Find(root, true);
            for (std::size_t i = 1; key && i + 1 < pieces.size(); ++i)
                key = key->Find(pieces[i].ToUtf8String(), true);
            if (!key || !key->isObject)
                return std::nullopt;
            return key->Attribute(pieces.back().ToUtf8String(), true);
        }

        // The whole text as a number: decimal with an optional "-", or hexadecimal after "0x".
        std::optional<uint64_t> ParseNumber(const std::string& text, bool& negative)
        {
            std::string_view digits(text);
            negative = !digits.empty() && digits.front() == '-';
            if (negative)
                digits.remove_prefix(1);
            int base = 10;
            // A bare "0x" stays decimal and fails at the "x". The prefix is removed here because
            // from_chars does not accept one.
            if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
            {
                digits.remove_prefix(2);
                base = 16;
            }
            uint64_t number = 0;
            // The parse must use up the text, so "12a" is refused, as are "-" alone, "--5" and a
            // number too large for 64 bits.
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number, base);
            if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
                return std::nullopt;
            return number;
        }

        // The number when it fits `bits` bits, signed or unsigned, as its two's complement.
        std::optional<int64_t> ReadNumber(const WString& path, int bits)
        {
            const auto text = ReadValueText(path);
            bool negative = false;
            const auto number = text ? ParseNumber(*text, negative) : std::nullopt;
            if (!number)
                return std::nullopt;
            // Shifting a 64-bit value by 64 is undefined, hence the separate case. For 32 bits the
            // limits are 4294967295 without a sign and 2147483648 after a "-".
            const uint64_t unsignedLimit = bits == 64 ? UINT64_MAX : (uint64_t(1) << bits) - 1;
            const uint64_t negativeLimit = uint64_t(1) << (bits - 1);
            if (negative ? *number > negativeLimit : *number > unsignedLimit)
                return std::nullopt;
            // The subtraction wraps in unsigned arithmetic, so 5 after a "-" becomes the bit
            // pattern of -5, and even the lowest value converts without signed overflow.
            return negative ? static_cast<int64_t>(0 - *number) : static_cast<int64_t>(*number);
        }
    }

    bool ReadRegistryString(WString path, WString& value)
    {
        const auto text = ReadValueText(path);
        if (!text)
            return false;
        // Keeps the text before the first NUL, or all of it when there is none.
        WString read = WString::FromUtf8Lossy(text->substr(0, text->find('\0')));
        // A text that is too long is refused, not shortened.
        if (read.size() > maximumTextUnits)
            return false;
        value = read;
        return true;
    }

    bool ReadRegistryInt(WString path, int& value)
    {
        const auto number = ReadNumber(path, 32);
        if (!number)
            return false;
        // Goes through 32 unsigned bits, so that "4294967295" and "-1" both give -1.
        value = static_cast<int32_t>(static_cast<uint32_t>(*number));
        return true;
    }

    bool ReadRegistryInt64(WString path, int64_t& value)
    {
        const auto number = ReadNumber(path, 64);
        if (!number)
            return false;
        value = *number;
        return true;
    }
}
