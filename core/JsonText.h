#pragma once

// The one way JSON text from a file becomes a value: every reader of a JSON file, a material's extras, a shader
// family and the plug-in SDK's GMF metadata parse through it. Free of engine types, so that the plug-in SDK compiles
// it too.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Vornek::Core
{
    // Deepest nesting of arrays and objects in JSON read from a file: as deep as the engine's tables go, so any part
    // of a document read may become a table.
    constexpr std::size_t JsonNestingLimit = 1000;

    enum class JsonFault
    {
        None,
        Syntax,  // not one well-formed JSON value
        TooDeep, // nested deeper than JsonNestingLimit
    };

    struct JsonReading
    {
        nlohmann::json value; // discarded (`is_discarded()`) on failure
        JsonFault fault = JsonFault::None;
        std::string error; // why it failed, in the parser's words or ours

        bool Failed() const { return fault != JsonFault::None; }
    };

    // Parses a whole JSON text strictly (no comments, nothing but white space after the value). A text nested
    // deeper than JsonNestingLimit is refused before the parser sees it, so no later copy, conversion or dump of
    // the value can run out of stack.
    JsonReading ReadJsonText(std::string_view text);

    // The deepest nesting of arrays and objects in a text, brackets inside strings aside; counting ends once it
    // passes `stop`. For any text, at least as deep as the parser would go before it stops.
    std::size_t JsonNesting(std::string_view text, std::size_t stop);

    // A JSON number as an integer in [lowest, highest]: a fraction is cut toward zero, as a plain conversion would;
    // empty for a value outside the range, a non-finite or non-numeric value (booleans included). The one way a
    // number read from a file or a peer becomes an integer: converting an out-of-range float directly is undefined.
    std::optional<std::int64_t> JsonInteger(const nlohmann::json& value, std::int64_t lowest = INT64_MIN,
                                            std::int64_t highest = INT64_MAX);

    // A JSON number without a fraction as an integer in [lowest, highest]: 3, 3.0 and 3.0e0 give 3 (exporters write
    // integers in the float form, which JSON allows); 2.5, a value outside the range, a non-finite or non-numeric
    // value give empty. The reader for members that a format defines as integers.
    std::optional<std::int64_t> JsonWholeNumber(const nlohmann::json& value, std::int64_t lowest = INT64_MIN,
                                                std::int64_t highest = INT64_MAX);
    // A count, size or offset: a JsonWholeNumber of 0 or more, or any unsigned number the file holds.
    std::optional<std::uint64_t> JsonCount(const nlohmann::json& value);
}
