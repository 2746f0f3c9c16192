#pragma once

#include <functional>
#include <string>

namespace Vornek::Platform
{
    enum class MessageBoxButtons
    {
        Ok,
        OkCancel,
        YesNoCancel,
    };

    enum class MessageBoxAnswer
    {
        Cancel, // also closing the box, or a box that could not be shown
        Ok,
        Yes,
        No,
    };

    struct MessageBoxRequest
    {
        std::string text; // UTF-8
        std::string title; // UTF-8
        MessageBoxButtons buttons = MessageBoxButtons::Ok;
        bool warning = false;
    };

    using MessageBoxHandler = std::function<MessageBoxAnswer(const MessageBoxRequest&)>;

    // Shows a modal message box and waits for the user. Without a display the text goes to the error stream and
    // the answer is Cancel. Key presses, typing and mouse input that the program's windows got meanwhile (or had
    // waiting) are dropped when the box closes.
    MessageBoxAnswer ShowMessageBox(const MessageBoxRequest& request);

    // Replaces how boxes are shown, so that tests answer them without a user; an empty handler restores the
    // system's box. Returns the handler that was in place.
    MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
}
