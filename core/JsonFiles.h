#pragma once

#include "core/String.h"
#include "core/WString.h"
#include "scripting/table.h"

#include <memory>
#include <nlohmann/json_fwd.hpp>

namespace Vornek
{
    class Stream;

    // JSON documents through the engine's file opener. Two results mean failure and differ: the null value (a
    // missing file or a parse error) and the boolean false (a text that does not begin, after white space, with
    // "{" or "["). Parsing is strict: no comments, nothing but white space after the value.
    nlohmann::json LoadJson(const WString& path);
    // Parses the rest of the stream, up to its first zero byte.
    nlohmann::json LoadJson(std::shared_ptr<Stream> stream);
    // Only an object text ("{...}" after trimming) is parsed; anything else gives null.
    nlohmann::json ParseJson(const String& text);
    // Writes the value indented with tabs, without a final line break. The file is replaced only when the whole
    // text is on disk; false when it cannot be written. Invalid UTF-8 in a string raises the library's error before
    // anything is written.
    bool SaveJson(const nlohmann::json& json, const WString& path);
    bool SaveJson(const nlohmann::json& json, std::shared_ptr<Stream> stream);

    // A JSON object or array file as a table; a null table for anything else.
    orvantis::table LoadTable(const WString& path);
    orvantis::table LoadTable(std::shared_ptr<Stream> stream);
    // Writes the table's JSON text; replaced only when complete, false when it cannot be written.
    bool SaveTable(const orvantis::table& table, const WString& path);

    // "+name value" and "-name" arguments (after the program's own) as a table: "true" and "false" become
    // booleans, a plain decimal integer an integer, anything else text; "-name" sets the entry true.
    orvantis::table ParseCommandLine(int argc, char* argv[]);
}
