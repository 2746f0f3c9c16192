/*
 * Shows message boxes through the platform layer: Show passes both texts on as UTF-8, and the
 * public functions differ in their buttons and in how they translate the answer.
 */
#include "core/MessageBoxes.h"

#include "platform/MessageBox.h"

namespace Vornek
{
    namespace
    {
        Platform::MessageBoxAnswer Show(const WString& text, const WString& title, bool serious,
                                        Platform::MessageBoxButtons buttons)
        {
            return Platform::ShowMessageBox({text.ToUtf8String(), title.ToUtf8String(), buttons, serious});
        }
    }

    void Notify(const WString& text, const WString& title, bool serious)
    {
        Show(text, title, serious, Platform::MessageBoxButtons::Ok);
    }

    bool Confirm(const WString& text, const WString& title, bool serious)
    {
        // Any answer other than Ok, a closed box included, counts as a refusal.
        return Show(text, title, serious, Platform::MessageBoxButtons::OkCancel) == Platform::MessageBoxAnswer::Ok;
    }

    int Proceed(const WString& text, const WString& title, bool serious)
    {
        switch (Show(text, title, serious, Platform::MessageBoxButtons::YesNoCancel))
        {
        case Platform::MessageBoxAnswer::Yes:
            return 1;
        case Platform::MessageBoxAnswer::No:
            return -1;
        // Cancel and any answer besides Yes and No give 0, so callers must not test the result as
        // a plain boolean: No is nonzero.
        default:
            return 0;
        }
    }
}
