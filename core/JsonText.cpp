/*
 * Parses JSON text under a nesting limit and converts JSON numbers to 64-bit integers without
 * undefined conversions. ReadJsonText first scans the raw text with JsonNesting and calls the
 * parser only if the depth is allowed. The number readers share IntegerOf and differ in whether a
 * fraction is cut or refused; JsonCount adds the upper half of the unsigned range.
 */
#include "core/JsonText.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace Vornek::Core
{
    namespace
    {
        // A JSON number as an integer in [lowest, highest]; a fraction is cut toward zero, or refused when
        // `cutfraction` is false.
        std::optional<std::int64_t> IntegerOf(const nlohmann::json& value, std::int64_t lowest, std::int64_t highest,
                                              bool cutfraction)
        {
            std::int64_t whole = 0;
            // Tested first because the library's is_number_integer() is true for unsigned numbers
            // too, and reading one above INT64_MAX as signed would change its value.
            if (value.is_number_unsigned())
            {
                const std::uint64_t number = value.get<std::uint64_t>();
                if (number > std::uint64_t(INT64_MAX))
                    return std::nullopt;
                whole = std::int64_t(number);
            }
            else if (value.is_number_integer())
                whole = value.get<std::int64_t>();
            else if (value.is_number_float())
            {
                // 2^63 is exactly representable; every double below it and at or above -2^63 converts safely.
                const double number = value.get<double>();
                const double cut = std::trunc(number);
                // Written as a negated range so that NaN, which fails both comparisons, is refused
                // along with the infinities.
                if (!(cut >= -9223372036854775808.0 && cut < 9223372036854775808.0))
                    return std::nullopt;
                if (!cutfraction && cut != number)
                    return std::nullopt;
                whole = std::int64_t(cut);
            }
            else
                return std::nullopt;
            // The range applies to the cut value: -0.5 with `lowest` 0 becomes 0 and passes when
            // fractions are cut.
            if (whole < lowest || whole > highest)
                return std::nullopt;
            return whole;
        }
    }

    std::optional<std::int64_t> JsonInteger(const nlohmann::json& value, std::int64_t lowest, std::int64_t highest)
    {
        return IntegerOf(value, lowest, highest, true);
    }

    std::optional<std::int64_t> JsonWholeNumber(const nlohmann::json& value, std::int64_t lowest, std::int64_t highest)
    {
        return IntegerOf(value, lowest, highest, false);
    }

    std::optional<std::uint64_t> JsonCount(const nlohmann::json& value)
    {
        // Taken directly because IntegerOf refuses values above INT64_MAX, which are valid counts
        // here. Forms such as 3.0 go on to JsonWholeNumber.
        if (value.is_number_unsigned())
            return value.get<std::uint64_t>();
        const auto whole = JsonWholeNumber(value, 0);
        return whole ? std::optional<std::uint64_t>(std::uint64_t(*whole)) : std::nullopt;
    }

    std::size_t JsonNesting(std::string_view text, std::size_t stop)
    {
        std::size_t depth = 0;
        std::size_t deepest = 0;
        bool instring = false;
        // The depth grows by one at a time, so the result is at most `stop` + 1: "[[[[" with
        // `stop` 2 ends the loop with 3.
        for (std::size_t at = 0; at < text.size() && deepest <= stop; ++at)
        {
            const char c = text[at];
            if (instring)
            {
                // Skips the escaped character, so the quote in \" does not end the string.
                if (c == '\\')
                    ++at;
                else if (c == '"')
                    instring = false;
            }
            else if (c == '"')
                instring = true;
            else if (c == '[' || c == '{')
                deepest = std::max(deepest, ++depth);
            else if ((c == ']' || c == '}') && depth > 0)
                --depth;
        }
        return deepest;
    }

    JsonReading ReadJsonText(std::string_view text)
    {
        JsonReading reading;
        // Set before anything can fail: both failure paths then leave the value discarded, since a
        // parse that throws never reaches the assignment.
        reading.value = nlohmann::json(nlohmann::json::value_t::discarded);
        if (JsonNesting(text, JsonNestingLimit) > JsonNestingLimit)
        {
            reading.fault = JsonFault::TooDeep;
            reading.error = "nested deeper than " + std::to_string(JsonNestingLimit) + " levels";
            return reading;
        }
        try
        {
            reading.value = nlohmann::json::parse(text.begin(), text.end());
        }
        catch (const std::exception& failure)
        {
            reading.fault = JsonFault::Syntax;
            reading.error = failure.what();
        }
        return reading;
    }
}
