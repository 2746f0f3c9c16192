#pragma once

#include <string>

namespace Vornek::Platform
{
    // The desktop clipboard's text as UTF-8; empty when it holds none or cannot be reached (no display). Main thread.
    std::string GetClipboardText();
    // Puts UTF-8 text on the clipboard; false when it cannot be reached. Main thread.
    bool SetClipboardText(const std::string& text);
}
