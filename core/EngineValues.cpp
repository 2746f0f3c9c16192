/*
 * Reads and writes the named text values held in the core state. The table stores wide strings;
 * the narrow and literal forms convert and end in the same lookup or assignment.
 */
#include "core/EngineValues.h"

#include "core/CoreState.h"

namespace Vornek
{
    namespace
    {
        // Points into the table itself, so callers copy the value at once, before the table can
        // change.
        const WString* Find(const WString& key)
        {
            const auto& values = Core::GetCoreState().engineValues;
            const auto found = values.find(key);
            return found == values.end() ? nullptr : &found->second;
        }
    }

    void SetEngineValue(const WString& key, const WString& value)
    {
        Core::GetCoreState().engineValues[key] = value;
    }

    void SetEngineValue(const String& key, const String& value)
    {
        SetEngineValue(WString(key), WString(value));
    }

    WString GetEngineValue(const WString& key, const WString& fallback)
    {
        const WString* value = Find(key);
        return value ? *value : fallback;
    }

    String GetEngineValue(const String& key, const String& fallback)
    {
        const WString* value = Find(WString(key));
        return value ? value->ToAnsiString() : fallback;
    }

    void SetEngineValue(const char* key, const char* value)
    {
        // The explicit String objects select the narrow overload; passing the bare pointers on
        // would call this function again.
        SetEngineValue(String(key), String(value));
    }

    String GetEngineValue(const char* key, const char* fallback)
    {
        return GetEngineValue(String(key), String(fallback));
    }
}
