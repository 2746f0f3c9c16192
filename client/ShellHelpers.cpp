/*
 * Carries out desktop tasks by writing launcher files and by passing requests to the platform
 * layer. Paths arrive as WString and are turned into native paths before they reach a file or a
 * request. Most of the care goes into escaping: launcher values, Exec arguments and file addresses
 * each follow rules of their own. Failure is reported through the return value, as false or an
 * empty text.
 */
#include "client/ShellHelpers.h"

#include "core/Paths.h"
#include "gui/Window.h"
#include "io/Buffer.h"
#include "platform/FileManagerRequest.h"
#include "platform/FileReplacement.h"
#include "platform/InstanceChannel.h"
#include "platform/SpecialFolders.h"
#include "platform/WebTransfer.h"
#include "platform/WindowThemeHint.h"

#include <sys/stat.h>

#include <algorithm>

namespace Vornek::Client
{
    namespace
    {
        // The execute bits matter because some desktops start a launcher only when it is
        // executable.
        const int launcherMode = 0755;
        // A file manager that does not answer must not hold the client for long.
        const int fileManagerTimeoutMilliseconds = 5000;

        // A value of a desktop entry: line breaks, tabs and "\" escaped.
        std::string EntryValue(const std::string& text)
        {
            std::string value;
            for (const char c : text)
            {
                // An entry holds one key per line, so a raw line break in a description would
                // begin a new line that could be read as another key.
                switch (c)
                {
                case '\n': value += "\\n"; break;
                case '\t': value += "\\t"; break;
                case '\r': value += "\\r"; break;
                case '\\': value += "\\\\"; break;
                default: value += c;
                }
            }
            return value;
        }

        // One argument of an Exec line, quoted so that no character of the path is taken as a field code or
        // by the launcher's own splitting.
        std::string QuotedArgument(const std::string& argument)
        {
            std::string quoted = "\"";
            for (const char c : argument)
            {
                // These four characters keep a special meaning inside double quotes and need a
                // backslash; a percent sign is doubled instead, as a single one starts a field
                // code. The path /opt/50% $x becomes "/opt/50%% \$x".
                if (c == '"' || c == '`' || c == '$' || c == '\\')
                    quoted += '\\';
                if (c == '%')
                    quoted += '%';
                quoted += c;
            }
            return quoted + "\"";
        }

        std::string LauncherPath(const WString& link)
        {
            std::string path = Core::NativePath(link);
            const std::string old = ".lnk";
            // "Game.lnk" becomes "Game.desktop". The match is exact in letter case, and a path
            // with another ending stays as it is.
            if (path.size() > old.size() && path.compare(path.size() - old.size(), old.size(), old) == 0)
                path.replace(path.size() - old.size(), old.size(), ".desktop");
            return path;
        }
    }

    bool CreateShortcut(const WString& target, const WString& link, const WString& description, const WString& icon)
    {
        const WString program = NormalizePath(target);
        const std::string path = LauncherPath(link);
        const std::string name = StripExt(StripDir(path));
        std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
        entry += "Name=" + EntryValue(name) + "\n";
        if (!description.empty())
            entry += "Comment=" + EntryValue(description.ToUtf8String()) + "\n";
        // Quoting comes first and entry escaping second, because a reader undoes them in the
        // opposite order. A "$" in the path thus becomes "\$" and then "\\$" in the file.
        entry += "Exec=" + EntryValue(QuotedArgument(Core::NativePath(program))) + "\n";
        entry += "Path=" + EntryValue(Core::NativePath(ExtractDir(program))) + "\n";
        if (!icon.empty())
            entry += "Icon=" + EntryValue(Core::NativePath(NormalizePath(icon))) + "\n";
        entry += "Terminal=false\n";
        Platform::FileReplacement file(path);
        file.SetMode(launcherMode);
        // Commit is reached only when opening and writing both succeeded.
        return file.IsOpen() && file.Write(entry.data(), entry.size()) && file.Commit();
    }

    WString GetProgramsFolder(bool flag)
    {
        if (flag)
            return WString();
        const std::string data = Platform::GetSpecialFolder(Platform::SpecialFolder::UserData);
        if (data.empty())
            return WString();
        const std::string folder = data + "/applications";
        // The result is ignored since the folder may already exist; the stat below decides. Only
        // this last level is created, so a missing parent ends in an empty text.
        mkdir(folder.c_str(), 0700);
        struct stat status{};
        return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? Core::PathFromNative(folder) : WString();
    }

    bool SendToProcessWindow(std::shared_ptr<Window>, const WString& title, const WString& program, int id,
                             std::shared_ptr<Buffer> data)
    {
        std::string bytes;
        // Missing or empty data still sends the message, with no bytes.
        if (data && data->GetSize() > 0)
            bytes.assign(data->Data(), static_cast<std::size_t>(data->GetSize()));
        const std::string programPath = program.empty() ? std::string() : Core::NativePath(program);
        return Platform::SendToInstance(title.ToUtf8String(), programPath, id, bytes);
    }

    void SetDarkTitleBar(std::shared_ptr<Window> window)
    {
        if (window)
            Platform::SetDarkThemeHint(window->GetHandle());
    }

    bool ShowFileProperties(const WString& path, std::shared_ptr<Window>)
    {
        std::string uri = "file://";
        const std::string native = Core::NativePath(RealPath(path));
        for (std::size_t start = 1; start <= native.size();)
        {
            const std::size_t slash = std::min(native.find('/', start), native.size());
            uri += "/" + Platform::EscapeUrlText(native.substr(start, slash - start));
            start = slash + 1;
        }
        return Platform::ShowItemProperties({uri}, fileManagerTimeoutMilliseconds);
    }
}
