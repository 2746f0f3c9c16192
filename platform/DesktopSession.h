#pragma once

namespace Vornek::Platform
{
    // Whether the process runs in a graphical session (an X or Wayland display is named), so that dialogs, message
    // boxes and the clipboard can reach a user. Safe on any thread.
    bool HasDisplay();
}
