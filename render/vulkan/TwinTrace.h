#pragma once

#include <functional>
#include <string>

namespace Vornek::Render
{
    // One command as a render twin ran it: the twin, the operation ("RenderTexture::SetPixels") and its arguments
    // as text, separated by single spaces.
    struct TwinCall
    {
        const void* twin = nullptr;
        std::string operation;
        std::string arguments;
    };

    // Render-side operations that tests follow (twin commands, a frame's passes and batches) report themselves here,
    // so tests can see which commands ran, in which order and with which values. Without a listener nothing is
    // recorded. The listener is called on the thread that runs the command, one call at a time.
    using TwinListener = std::function<void(const TwinCall&)>;
    void SetTwinListener(TwinListener listener);
    void ReportTwinCall(const void* twin, const char* operation, std::string arguments = {});
    // Whether a listener is set: hot commands build their text only then.
    bool IsTwinTraceOn();
}

namespace Vornek
{
    class Vec2;
    class Vec4;
}

namespace Vornek::Render
{
    // Text forms of twin arguments: numbers in their shortest exact form, booleans as "true" / "false", vectors as
    // "(x,y,...)", shared objects as "null" or their address (tests compare them with the same helper).
    std::string TwinText(int value);
    std::string TwinText(unsigned value);
    std::string TwinText(bool value);
    std::string TwinText(float value);
    std::string TwinText(const Vec2& value);
    std::string TwinText(const Vec4& value);
    std::string TwinText(const void* object);
    std::string TwinText(const std::string& text);

    template <typename... Values>
    std::string TwinArguments(const Values&... values)
    {
        std::string text;
        ((text += (text.empty() ? "" : " ") + TwinText(values)), ...);
        return text;
    }
}
