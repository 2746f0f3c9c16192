#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Vornek::Platform
{
    enum class RequesterKind
    {
        OpenFile,
        SaveFile,
        Folder,
        Color,
    };

    struct RequesterFilter
    {
        std::string name;
        std::vector<std::string> patterns; // "*.png"
    };

    struct RequesterRequest
    {
        RequesterKind kind = RequesterKind::OpenFile;
        std::string title;
        std::string folder; // where the requester starts; empty: its own choice
        std::string name; // the name it proposes
        std::vector<RequesterFilter> filters;
        int selectedFilter = 0;
        uint32_t color = 0; // 0x00BBGGRR, the colour the colour requester starts with
    };

    struct RequesterAnswer
    {
        bool chosen = false; // false when cancelled or when no requester could be shown
        std::string path;
        int filter = -1; // the filter in use when the choice was made, -1 when unknown
        uint32_t color = 0; // 0x00BBGGRR
    };

    // Shows a file, folder or colour requester (zenity) and waits for the user. Without zenity or without a display
    // the answer is "cancelled".
    RequesterAnswer ShowRequester(const RequesterRequest& request);

    // Test seam: answers requesters in place of the user; an empty handler restores zenity. Returns the previous one.
    using RequesterHandler = std::function<RequesterAnswer(const RequesterRequest&)>;
    RequesterHandler SetRequesterHandler(RequesterHandler handler);
}
