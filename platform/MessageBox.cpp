#include "platform/MessageBox.h"

#include "platform/DesktopSession.h"
#include "platform/HeldInput.h"
#include "platform/MainThread.h"
#include "platform/SdlEvents.h"

#include <SDL.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace Vornek::Platform
{
    namespace
    {
        // Made on first use: a test program installs its handler during static initialisation.
        struct HandlerSlot
        {
            std::mutex mutex;
            MessageBoxHandler handler;
        };

        HandlerSlot& Slot()
        {
            static HandlerSlot slot;
            return slot;
        }

        std::vector<SDL_MessageBoxButtonData> ButtonsOf(MessageBoxButtons buttons)
        {
            const int enter = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            const int escape = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
            switch (buttons)
            {
            case MessageBoxButtons::OkCancel:
                return {{static_cast<Uint32>(enter), int(MessageBoxAnswer::Ok), "OK"},
                        {static_cast<Uint32>(escape), int(MessageBoxAnswer::Cancel), "Cancel"}};
            case MessageBoxButtons::YesNoCancel:
                return {{static_cast<Uint32>(enter), int(MessageBoxAnswer::Yes), "Yes"},
                        {0, int(MessageBoxAnswer::No), "No"},
                        {static_cast<Uint32>(escape), int(MessageBoxAnswer::Cancel), "Cancel"}};
            case MessageBoxButtons::Ok:
                break;
            }
            return {{static_cast<Uint32>(enter | escape), int(MessageBoxAnswer::Ok), "OK"}};
        }

        MessageBoxAnswer PrintInstead(const MessageBoxRequest& request)
        {
            std::fprintf(stderr, "%s: %s\n", request.title.c_str(), request.text.c_str());
            return MessageBoxAnswer::Cancel;
        }

        // The program's window that has the keyboard focus as a box opens; none off the main thread.
        SDL_Window* KeyboardWindow()
        {
            if (!IsMainThread() || SDL_WasInit(SDL_INIT_VIDEO) == 0)
                return nullptr;
            return SDL_GetKeyboardFocus();
        }

        // The window that opened a box takes the keys again when the box closes, with or without a window manager
        // to hand them back; unless it went meanwhile.
        void ReturnKeyboardFocus(SDL_Window* owner, Uint32 ownerid)
        {
            if (owner && SDL_GetWindowFromID(ownerid) == owner)
                Sdl::GiveKeyboardFocus(owner);
        }

        MessageBoxAnswer ShowSystemBox(const MessageBoxRequest& request)
        {
            // Without a display SDL would try helper programs that cannot show anything either.
            if (!HasDisplay())
                return PrintInstead(request);
            SDL_Window* const owner = KeyboardWindow();
            const Uint32 ownerid = owner ? SDL_GetWindowID(owner) : 0;
            const auto buttons = ButtonsOf(request.buttons);
            // No parent window is named: SDL then shows the box only through its X11 drawing, which needs the
            // server's core fonts, and no longer through the desktop's dialog program (zenity).
            SDL_MessageBoxData data{};
            data.flags = request.warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
            data.title = request.title.c_str();
            data.message = request.text.c_str();
            data.numbuttons = static_cast<int>(buttons.size());
            data.buttons = buttons.data();
            int pressed = -1;
            const int shown = SDL_ShowMessageBox(&data, &pressed);
            ReturnKeyboardFocus(owner, ownerid);
            if (shown != 0)
                return PrintInstead(request);
            return pressed < 0 ? MessageBoxAnswer::Cancel : static_cast<MessageBoxAnswer>(pressed);
        }
    }

    MessageBoxAnswer ShowMessageBox(const MessageBoxRequest& request)
    {
        MessageBoxHandler current;
        {
            std::lock_guard lock(Slot().mutex);
            current = Slot().handler;
        }
        const MessageBoxAnswer answer = current ? current(request) : ShowSystemBox(request);
        // A box is modal: what the user did to the program's windows while it was up, and input still waiting from
        // before it, was not meant for the window as it is after the box (a click on "Cancel" as a download ended
        // must not land on the button that took its place).
        DropInputMadeMeanwhile();
        return answer;
    }

    MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler replacement)
    {
        std::lock_guard lock(Slot().mutex);
        std::swap(Slot().handler, replacement);
        return replacement;
    }
}
