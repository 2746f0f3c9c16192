#pragma once

#include "core/String.h"
#include "core/WString.h"

namespace Vornek
{
    // A process-wide table of named text values (main thread), kept in the core state. Keys compare exactly.
    void SetEngineValue(const WString& key, const WString& value);
    // The narrow forms decode key and value from UTF-8.
    void SetEngineValue(const String& key, const String& value);
    // The stored value, or the fallback when the key is absent.
    WString GetEngineValue(const WString& key, const WString& fallback = WString());
    // A found value comes back one byte per character (above 255: "?"); the fallback unchanged.
    String GetEngineValue(const String& key, const String& fallback = String());
    // Literals take the narrow forms.
    void SetEngineValue(const char* key, const char* value);
    String GetEngineValue(const char* key, const char* fallback);
}
