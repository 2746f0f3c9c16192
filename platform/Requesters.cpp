/*
 * Turns a requester request into a zenity command line, runs it as a child process and reads the
 * choice back from its output. ShowRequester first looks for an installed handler and falls back
 * to zenity when there is none. The handler lives in one mutex-guarded slot shared by
 * ShowRequester and SetRequesterHandler.
 */
#include "platform/Requesters.h"

#include "platform/ChildProcess.h"
#include "platform/DesktopSession.h"

#include <cstdio>
#include <mutex>

namespace Vornek::Platform
{
    namespace
    {
        // Made on first use, so that a handler installed during static initialisation stays.
        struct HandlerSlot
        {
            std::mutex mutex;
            RequesterHandler handler;
        };

        HandlerSlot& Slot()
        {
            static HandlerSlot slot;
            return slot;
        }

        std::string ColorText(uint32_t color)
        {
            char text[32];
            // Red sits in the lowest byte: 0x000080FF becomes "rgb(255,128,0)".
            std::snprintf(text, sizeof(text), "rgb(%u,%u,%u)", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
            return text;
        }

        // zenity prints "rgb(r,g,b)", "rgba(r,g,b,a)" or "#rrggbb".
        bool ParseColor(const std::string& text, uint32_t& color)
        {
            unsigned red = 0, green = 0, blue = 0;
            // A failed attempt may already have stored some channels, but a form is accepted just
            // when it fills all three, which overwrites them.
            if (std::sscanf(text.c_str(), "rgb(%u,%u,%u)", &red, &green, &blue) != 3 &&
                std::sscanf(text.c_str(), "rgba(%u,%u,%u", &red, &green, &blue) != 3 &&
                std::sscanf(text.c_str(), "#%2x%2x%2x", &red, &green, &blue) != 3)
                return false;
            // The decimal forms can hold larger numbers, which would spill into the neighbouring
            // channel when shifted.
            if (red > 255 || green > 255 || blue > 255)
                return false;
            color = blue << 16 | green << 8 | red;
            return true;
        }

        std::string FilterArgument(const RequesterFilter& filter)
        {
            // A filter "Images" with "*.png" and "*.jpg" gives "--file-filter=Images | *.png
            // *.jpg".
            std::string argument = "--file-filter=" + filter.name + " |";
            for (const std::string& pattern : filter.patterns)
                argument += " " + pattern;
            return argument;
        }

        std::vector<std::string> ZenityArguments(const RequesterRequest& request)
        {
            std::vector<std::string> arguments{"zenity", "--title=" + request.title};
            if (request.kind == RequesterKind::Color)
            {
                arguments.push_back("--color-selection");
                arguments.push_back("--color=" + ColorText(request.color));
                return arguments;
            }
            arguments.push_back("--file-selection");
            if (request.kind == RequesterKind::Folder)
                arguments.push_back("--directory");
            if (request.kind == RequesterKind::SaveFile)
            {
                arguments.push_back("--save");
                arguments.push_back("--confirm-overwrite");
            }
            // The slash after the folder matters even without a name: "/tmp" alone becomes
            // "/tmp/", which means inside that folder rather than an entry called tmp.
            if (!request.folder.empty() || !request.name.empty())
                arguments.push_back("--filename=" + (request.folder.empty() ? "" : request.folder + "/") + request.name);
            // zenity starts on the first filter given: put the selected one first.
            const int count = static_cast<int>(request.filters.size());
            // An index outside the list falls back to the first filter.
            const int selected = request.selectedFilter >= 0 && request.selectedFilter < count ? request.selectedFilter : 0;
            // Rotates the list rather than moving one entry: of three filters with 1 selected, the
            // order is 1, 2, 0. With no filters the loop does not run, so the modulo never divides
            // by zero.
            for (int i = 0; i < count; ++i)
                arguments.push_back(FilterArgument(request.filters[static_cast<std::size_t>((selected + i) % count)]));
            return arguments;
        }

        RequesterAnswer ShowZenity(const RequesterRequest& request)
        {
            if (!HasDisplay())
                return {};
            ChildOptions options;
            options.captureOutput = true;
            options.noInput = true;
            const ChildResult result = RunChild(ZenityArguments(request), options);
            RequesterAnswer answer;
            std::string text = result.output;
            // The answer is printed as a line; its line end must not become part of the path.
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            // Cancelling shows as a non-zero exit code, and leaves the default answer.
            if (!result.started || result.exitCode != 0 || text.empty())
                return answer;
            if (request.kind == RequesterKind::Color)
                answer.chosen = ParseColor(text, answer.color);
            else
            {
                answer.chosen = true;
                answer.path = text;
                answer.filter = request.filters.empty() ? -1 : request.selectedFilter; // zenity does not tell
            }
            return answer;
        }
    }

    RequesterAnswer ShowRequester(const RequesterRequest& request)
    {
        RequesterHandler current;
        {
            // The handler is copied under the lock and called after it is released, so a handler
            // may itself call SetRequesterHandler without deadlock.
            std::lock_guard lock(Slot().mutex);
            current = Slot().handler;
        }
        return current ? current(request) : ShowZenity(request);
    }

    RequesterHandler SetRequesterHandler(RequesterHandler replacement)
    {
        std::lock_guard lock(Slot().mutex);
        // After the swap the parameter holds the previous handler, which is what gets returned.
        std::swap(Slot().handler, replacement);
        return replacement;
    }
}
