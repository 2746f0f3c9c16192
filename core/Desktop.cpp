/*
 * Provides file, folder and colour requesters, clipboard access and the starting of files and
 * commands on top of the Platform layer. Each function turns engine strings and paths into UTF-8
 * and native ones, makes a platform call and converts the answer back. The requesters share
 * ProposePath for the starting place, and the two that return paths share Chosen, where an empty
 * string stands for a cancelled request.
 */
#include "core/Desktop.h"

#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Stream.h"
#include "platform/ChildProcess.h"
#include "platform/Clipboard.h"
#include "platform/FileSystem.h"
#include "platform/Requesters.h"
#include "platform/ShellCommand.h"
#include "platform/ShellOpen.h"

namespace Vornek
{
    namespace
    {
        // One group of a requester's filter; the extensions carry no dot, and "*" stands for any
        // file.
        struct FilterGroup
        {
            WString name;
            std::vector<WString> extensions;
        };

        // "name:ext1,ext2" groups separated by ";"; pieces after a second ":" are dropped.
        std::vector<FilterGroup> ParseFilter(const WString& filter)
        {
            std::vector<FilterGroup> groups;
            for (const WString& group : filter.Split(u";"))
            {
                const std::vector<WString> pieces = group.Split(u":");
                FilterGroup parsed;
                parsed.name = pieces.empty() ? WString() : pieces[0];
                // "Images:png,jpg" gives the name "Images" with png and jpg; a group without ":"
                // keeps an empty extension list.
                if (pieces.size() > 1 && !pieces[1].empty())
                    parsed.extensions = pieces[1].Split(u",");
                groups.push_back(std::move(parsed));
            }
            return groups;
        }

        Platform::RequesterFilter ToRequesterFilter(const FilterGroup& group)
        {
            Platform::RequesterFilter filter{group.name.ToUtf8String(), {}};
            // "png" becomes the pattern "*.png", while "*" is passed on alone, not as "*.*".
            for (const WString& extension : group.extensions)
                filter.patterns.push_back(extension == u"*" ? std::string("*") : "*." + extension.ToUtf8String());
            // A group without extensions still gets one pattern, so the pattern list handed over
            // is never empty.
            if (filter.patterns.empty())
                filter.patterns.push_back("*.");
            return filter;
        }

        // Where a requester starts: the folder of `path` and its name.
        void ProposePath(const WString& path, Platform::RequesterRequest& request)
        {
            if (path.empty())
                return;
            const WString folder = ExtractDir(path);
            // A bare name proposes no folder, so request.folder keeps its initial value.
            if (folder.empty())
            {
                request.name = path.ToUtf8String();
                return;
            }
            request.folder = Core::NativePath(RealPath(folder));
            request.name = StripDir(path).ToUtf8String();
        }

        WString Chosen(const Platform::RequesterAnswer& answer)
        {
            // Backslashes are turned into "/" here, so the code after this point, such as the
            // extension check in RequestFile, deals with one separator.
            return answer.chosen ? Core::PathFromNative(answer.path).Replace(u"\\", u"/") : WString();
        }
    }

    WString RequestFile(const WString& title, const WString& path, const WString& filter, int filterIndex, bool save)
    {
        const std::vector<FilterGroup> groups = filter.empty() ? std::vector<FilterGroup>() : ParseFilter(filter);
        Platform::RequesterRequest request;
        request.kind = save ? Platform::RequesterKind::SaveFile : Platform::RequesterKind::OpenFile;
        request.title = title.ToUtf8String();
        // The filters are added in the order of `groups`, so the index in the answer can be used
        // on `groups` afterwards.
        for (const FilterGroup& group : groups)
            request.filters.push_back(ToRequesterFilter(group));
        request.selectedFilter = filterIndex;
        ProposePath(path, request);
        const Platform::RequesterAnswer answer = Platform::ShowRequester(request);
        WString chosen = Chosen(answer);
        // Only the last path component is searched, so a dot in a folder name does not count as an
        // extension. A cancelled request leaves here as well.
        if (chosen.empty() || StripDir(chosen).Find(u".") >= 0)
            return chosen;
        // The index is checked on both sides because it comes from the platform; with no filter
        // given, `groups` is empty and the test fails for every index.
        if (answer.filter >= 0 && answer.filter < static_cast<int>(groups.size()))
        {
            const auto& extensions = groups[static_cast<std::size_t>(answer.filter)].extensions;
            // The name "shot" under "Images:png,jpg" becomes "shot.png". A first extension that is
            // empty or "*" names no type, so the name then stays as chosen.
            if (!extensions.empty() && !extensions.front().empty() && extensions.front() != u"*")
                chosen += u"." + extensions.front();
        }
        return chosen;
    }

    WString RequestDir(const WString& title, const WString& path)
    {
        Platform::RequesterRequest request;
        request.kind = Platform::RequesterKind::Folder;
        request.title = title.ToUtf8String();
        ProposePath(path, request);
        return Chosen(Platform::ShowRequester(request));
    }

    unsigned int RequestColor(unsigned char red, unsigned char green, unsigned char blue)
    {
        Platform::RequesterRequest request;
        request.kind = Platform::RequesterKind::Color;
        // Red goes into the lowest byte: red 255, green 128, blue 0 gives 0x000080FF.
        request.color = static_cast<uint32_t>(blue) << 16 | static_cast<uint32_t>(green) << 8 | red;
        const Platform::RequesterAnswer answer = Platform::ShowRequester(request);
        // Clearing the top byte keeps every chosen colour apart from the cancel value: white comes
        // back as 0x00FFFFFF.
        return answer.chosen ? answer.color & 0x00FFFFFF : 0xFFFFFFFF;
    }

    WString GetClipboardText()
    {
        return WString::FromUtf8Lossy(Platform::GetClipboardText());
    }

    void SetClipboardText(const WString& text)
    {
        Platform::SetClipboardText(text.ToUtf8String());
    }

    // The narrow text is passed on without conversion, and unlike the wide form this one reports
    // the platform's result.
    bool SetClipboardText(const String& text)
    {
        return Platform::SetClipboardText(text);
    }

    bool OpenDir(const WString& path)
    {
        const WString resolved = RealPath(path);
        // A web address is refused here, since only something on disk can be shown as a folder.
        if (resolved.empty() || IsUrl(resolved))
            return false;
        // FileType gives 2 for a folder, which is opened itself, and 1 for a file, whose parent
        // folder is opened instead.
        switch (FileType(resolved, false))
        {
        case 2:
            return Platform::OpenWithDesktop(Core::NativePath(resolved));
        case 1:
            return Platform::OpenWithDesktop(Core::NativePath(ExtractDir(resolved)));
        default:
            return false;
        }
    }

    bool RunFile(const WString& file, const WString& parameters)
    {
        // Web addresses are handled before the path is resolved, and the parameters play no part
        // for them.
        if (IsUrl(file))
            return Platform::OpenWithDesktop(file.ToUtf8String());
        const WString resolved = RealPath(file);
        const std::string folder = Core::NativePath(ExtractDir(resolved));
        const auto entry = Platform::QueryEntry(Core::NativePath(resolved));
        const std::vector<std::string> arguments = Platform::SplitCommandLine(parameters.ToUtf8String());
        if (!entry)
        {
            // A bare program name is looked up along the search path.
            return file.Find(u"/") < 0 && file.Find(u"\\") < 0 && !file.empty() &&
                   Platform::StartProgram(file.ToUtf8String(), arguments);
        }
        // Any of the three execute bits (octal 0111) makes a file a program. The kind is tested
        // too because folders usually carry these bits as well; they go on to the desktop.
        if (entry->kind == Platform::EntryKind::File && (entry->mode & 0111) != 0)
            return Platform::StartProgram(Core::NativePath(resolved), arguments, folder);
        // The desktop's program gets only the path and the working folder; the parameters are not
        // passed.
        return Platform::OpenWithDesktop(Core::NativePath(resolved), folder);
    }

    int Command(const WString& command, std::shared_ptr<Stream> output)
    {
        const WString data = GetPath(PATH_PROGRAMDATA);
        const WString captureFolder = data.empty() ? WString() : Core::JoinPath(data, u"Vornek");
        // An existing folder is used as it is and otherwise created. This happens before the
        // output check, so a command without a stream prepares the folder too.
        const bool haveFolder = !captureFolder.empty() && (FileType(captureFolder, true) == 2 ||
                                                           CreateDir(captureFolder, true));
        if (!output)
            return Platform::RunShellCommand(command.ToUtf8String());
        // The position is taken before anything is written, so the caller can read the captured
        // text from where the stream stood.
        const uint64_t position = output->GetPosition();
        std::string captured;
        // If the capture folder could not be prepared, an empty string is passed in its place and
        // the command still runs.
        const int code = Platform::RunShellCommand(command.ToUtf8String(), &captured,
                                                   haveFolder ? Core::NativePath(captureFolder) : std::string());
        if (!captured.empty())
        {
            output->WriteString(String(std::move(captured)), true);
            output->Seek(position);
        }
        return code;
    }
}
