#pragma once

#include "core/WString.h"

#include <initializer_list>

// Text forms of the math types: component texts (each from WString's number constructors) joined by ", ".
// Included by the math sources only.
namespace Vornek::MathText
{
    inline WString Join(std::initializer_list<WString> parts, const char* separator = ", ")
    {
        WString text;
        for (const WString& part : parts)
        {
            if (&part != parts.begin())
                text += separator;
            text += part;
        }
        return text;
    }

    template <typename V> WString Components3(const V& v) { return Join({WString(v.x), WString(v.y), WString(v.z)}); }
    template <typename V> WString Components4(const V& v)
    {
        return Join({WString(v.x), WString(v.y), WString(v.z), WString(v.w)});
    }
}
