/*
 * Moves JSON and tables between text, streams and files, and turns program arguments into a table.
 * A load by path opens a stream and hands it to the stream form, which checks the first byte that
 * is not white space, goes back to where it started, cuts the text at a zero byte and parses it.
 * Table loads take the same path and then pass through TableOf, so a failed load ends as a null
 * table. Saves by path build the complete text first and then go through ReplaceFile.
 */
#include "core/JsonFiles.h"

#include "core/FileQueries.h"
#include "core/JsonText.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "platform/FileReplacement.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstring>
#include <exception>

namespace Vornek
{
    static_assert(Core::JsonNestingLimit == orvantis::table::max_depth,
                  "any part of a JSON file read becomes a table without reaching the table's nesting limit");

    namespace
    {
        bool IsJsonSpace(uint8_t byte)
        {
            return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
        }

        // The text up to its first zero byte; null when it is not one JSON value or is nested too deeply (with a
        // line naming `source`).
        nlohmann::json ParseStrictly(const std::string& text, const WString& source)
        {
            Core::JsonReading reading = Core::ReadJsonText(std::string_view(text.c_str()));
            // Only the depth refusal prints a line; a syntax error comes back as the null value
            // alone. The name is left out when `source` is empty, as it is for ParseJson.
            if (reading.fault == Core::JsonFault::TooDeep)
            {
                const WString where = source.empty() ? WString() : WString(u" of \"") + Core::ShownPath(source) + u"\"";
                Print(u"Error: JSON text" + where + u" is " + WString(reading.error) + u".");
            }
            return reading.Failed() ? nlohmann::json() : std::move(reading.value);
        }

        // The bytes from the position to the first zero byte (consumed) or the end, read in one piece.
        std::string ReadToZero(Stream& stream)
        {
            const uint64_t start = stream.GetPosition();
            // The min makes a position past the end give length 0; without it the unsigned
            // subtraction would wrap to a huge size.
            std::string text(static_cast<std::size_t>(stream.GetSize() - std::min(stream.GetSize(), start)), '\0');
            stream.Read(text.data(), text.size());
            const auto zero = text.find('\0');
            if (zero != std::string::npos)
            {
                text.resize(zero);
                // Leaves the stream just behind the zero byte: with start 10 and the zero at index
                // 5, the next read begins at 16.
                stream.Seek(start + zero + 1);
            }
            return text;
        }

        // Puts a new version of the file in place only when all of it is written.
        bool ReplaceFile(const WString& path, const std::string& text)
        {
            const WString resolved = RealPath(path);
            if (resolved.empty() || IsUrl(resolved))
                return false;
            Platform::FileReplacement file(Core::NativePath(resolved));
            return file.Write(text.data(), text.size()) && file.Commit();
        }

        orvantis::table TableOf(const nlohmann::json& json)
        {
            // Also turns away scalars, such as the false that LoadJson gives for a text without an
            // opening bracket.
            if (!json.is_object() && !json.is_array())
                return orvantis::table(nullptr);
            try
            {
                return orvantis::table(json);
            }
            catch (const std::exception&)
            {
                return orvantis::table(nullptr); // nested too deeply for a table
            }
        }

        orvantis::table ArgumentValue(const std::string& text)
        {
            if (text == "true")
                return orvantis::table(true);
            if (text == "false")
                return orvantis::table(false);
            int number = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
            // All three tests must hold for a number. "12" passes; "12px" stops before the end, a
            // value too large for int sets the error, and "007" prints back as "7", so these stay
            // text with each character kept.
            if (error == std::errc() && end == text.data() + text.size() && std::to_string(number) == text)
                return orvantis::table(number);
            return orvantis::table(text);
        }
    }

    nlohmann::json LoadJson(const WString& path)
    {
        const auto stream = ReadFile(path, 0);
        return stream ? LoadJson(stream) : nlohmann::json();
    }

    nlohmann::json LoadJson(std::shared_ptr<Stream> stream)
    {
        if (!stream)
            return nullptr;
        const uint64_t start = stream->GetPosition();
        for (;;)
        {
            // An empty or all-blank text ends here as false, not as null.
            if (stream->Eof())
                return false;
            const uint8_t byte = stream->ReadByte();
            if (IsJsonSpace(byte))
                continue;
            if (byte != '{' && byte != '[')
                return false;
            break;
        }
        // The search consumed the bytes up to and including the opening bracket, which the parser
        // needs as well.
        stream->Seek(start);
        return ParseStrictly(ReadToZero(*stream), stream->path);
    }

    nlohmann::json ParseJson(const String& text)
    {
        const String trimmed = text.Trim();
        // A top-level array such as "[1]" gives null here, although the stream form of LoadJson
        // accepts it.
        if (trimmed.empty() || trimmed.front() != '{' || trimmed.back() != '}')
            return nullptr;
        return ParseStrictly(trimmed, WString());
    }

    bool SaveJson(const nlohmann::json& json, const WString& path)
    {
        return ReplaceFile(path, json.dump(1, '\t'));
    }

    bool SaveJson(const nlohmann::json& json, std::shared_ptr<Stream> stream)
    {
        // Unlike the loads, this needs a stream that is not null.
        stream->WriteString(String(json.dump(1, '\t')), false);
        return true;
    }

    orvantis::table LoadTable(const WString& path)
    {
        const auto stream = ReadFile(path, 0);
        return stream ? LoadTable(stream) : orvantis::table(nullptr);
    }

    orvantis::table LoadTable(std::shared_ptr<Stream> stream)
    {
        return TableOf(LoadJson(std::move(stream)));
    }

    bool SaveTable(const orvantis::table& table, const WString& path)
    {
        return ReplaceFile(path, table.to_string(""));
    }

    orvantis::table ParseCommandLine(int argc, char* argv[])
    {
        orvantis::table arguments;
        std::string pending;
        for (int i = 1; i < argc; ++i)
        {
            const std::string argument = argv[i] ? argv[i] : "";
            // A waiting name takes the next argument whatever it looks like, so values may start
            // with a sign: "+offset -5" stores the integer -5 under "offset" and makes no entry
            // "5".
            if (!pending.empty())
            {
                arguments[pending] = ArgumentValue(argument);
                pending.clear();
            }
            else if (argument.size() > 1 && argument.front() == '+')
                pending = argument.substr(1);
            else if (argument.size() > 1 && argument.front() == '-')
                arguments[argument.substr(1)] = true;
        }
        // A "+name" in last place never got its value and leaves no entry.
        return arguments;
    }
}
