#pragma once

// The desktop's shell services the client uses: launcher files, the applications folder, a message to the
// running client, the dark window frame and a file's properties.

#include "core/WString.h"

#include <memory>

namespace Vornek
{
    class Buffer;
    class Window;
}

namespace Vornek::Client
{
    // Writes a desktop launcher (a ".desktop" file; a name ending in ".lnk" gets ".desktop" instead) that starts
    // `target` in its own folder, shown with the picture file `icon` when one is given; true when the file was saved.
    bool CreateShortcut(const WString& target, const WString& link, const WString& description,
                        const WString& icon = WString());
    // With flag false, the user's applications folder (where launchers appear in the desktop's menus), made when
    // missing; with flag true, an empty text.
    WString GetProgramsFolder(bool flag);
    // Sends `data` to the running client whose channel is named `title` and whose process runs `program` (any
    // program when empty); waits until it was taken. True when delivered.
    bool SendToProcessWindow(std::shared_ptr<Window> sender, const WString& title, const WString& program, int id,
                             std::shared_ptr<Buffer> data);
    // Asks the window manager for the dark theme of the window's frame.
    void SetDarkTitleBar(std::shared_ptr<Window> window);
    // Asks the file manager to show the properties of `path`; true only when it answered that it took the request.
    bool ShowFileProperties(const WString& path, std::shared_ptr<Window> owner);
}
