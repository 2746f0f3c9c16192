#include "core/JsonText.h"

#include <algorithm>
#include <exception>

namespace Vornek::Core
{
    std::size_t JsonNesting(std::string_view text, std::size_t stop)
    {
        std::size_t depth = 0;
        std::size_t deepest = 0;
        bool instring = false;
        for (std::size_t at = 0; at < text.size() && deepest <= stop; ++at)
        {
            const char c = text[at];
            if (instring)
            {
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
