// Linked into every test program: message boxes are answered at once (as if cancelled) instead of waiting for a
// user, and their text goes to the error stream. A test that checks boxes installs its own handler.
#include "platform/MessageBox.h"

#include <cstdio>

namespace
{
    Vornek::Platform::MessageBoxAnswer AnswerAtOnce(const Vornek::Platform::MessageBoxRequest& request)
    {
        std::fprintf(stderr, "[message box] %s: %s\n", request.title.c_str(), request.text.c_str());
        return Vornek::Platform::MessageBoxAnswer::Cancel;
    }

    const bool installed = (Vornek::Platform::SetMessageBoxHandler(AnswerAtOnce), true);
}
