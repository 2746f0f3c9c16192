#pragma once

#include "core/String.h"
#include "core/WString.h"

#include <memory>

namespace sol
{
    class state;
}

namespace Vornek
{
    class Stream;

    // The desktop's standard services. Each blocks until the user or the child process is done; results use "/".

    // A file requester. `filter` is groups separated by ";", each "name:ext1,ext2" ("Images:png,jpg;All:*");
    // `filterIndex` (from 0) is the group selected at first. `path` proposes a folder and a name. A chosen name
    // without an extension gets the first extension of the group in use. Empty when cancelled.
    WString RequestFile(const WString& title, const WString& path = WString(), const WString& filter = WString(),
                        int filterIndex = 0, bool save = false);
    // A folder requester; empty when cancelled.
    WString RequestDir(const WString& title, const WString& path = WString());
    // A colour requester starting on the colour; the choice as 0x00BBGGRR, 0xFFFFFFFF when cancelled.
    unsigned int RequestColor(unsigned char red, unsigned char green, unsigned char blue);

    WString GetClipboardText();
    void SetClipboardText(const WString& text);
    bool SetClipboardText(const String& text);

    // Shows a folder in the file manager; for a file, the folder that holds it. False when nothing is there or the
    // file manager cannot be started.
    bool OpenDir(const WString& path);
    // Opens a file with the desktop's program for it, or starts it with the parameters when it is a program, in its
    // own folder (the process's current folder does not change). Web addresses open in the browser. True when
    // started.
    bool RunFile(const WString& file, const WString& parameters = WString());
    // Runs a command line through the shell and returns its exit status. With an output stream, what the command
    // prints is written into the stream at its position (followed by a zero byte) and the stream is set back to
    // that position; a command that prints nothing leaves the stream untouched.
    int Command(const WString& command, std::shared_ptr<Stream> output = nullptr);
}

namespace Vornek::Core
{
    // Publishes "RequestFile" (title [, path [, filter [, filterIndex [, save]]]]), "RequestDir" (title [, path]),
    // "OpenDir", "RunFile" (file [, parameters]) and "Command" (command [, stream]).
    void BindDesktopFunctions(sol::state* lua);
}
