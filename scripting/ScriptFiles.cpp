/*
 * Adapts the core's WString path and stream functions to UTF-8 strings. Paths are converted on
 * entry and on return, while file contents pass through as raw bytes.
 */
#include "scripting/ScriptFiles.h"

#include "core/FileOperations.h"
#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Stream.h"

namespace Vornek::Core::ScriptFiles
{
    namespace
    {
        WString Path(const std::string& utf8)
        {
            return WString::FromUtf8Lossy(utf8);
        }
    }

    std::string ApplicationFolder()
    {
        return AppDir().ToUtf8String();
    }

    std::string AbsolutePath(const std::string& path)
    {
        return RealPath(Path(path)).ToUtf8String();
    }

    std::string ExistingFile(const std::string& path)
    {
        // The path is made absolute first, then matched to the letter case on disk; a result whose
        // FileType is not 1 counts as no file.
        const WString resolved = CasedPath(RealPath(Path(path)));
        if (resolved.empty() || FileType(resolved) != 1)
            return "";
        return resolved.ToUtf8String();
    }

    std::string RelativeToCurrentFolder(const std::string& path)
    {
        return RelativePath(Path(path), WString()).ToUtf8String();
    }

    std::optional<std::string> ReadWholeFile(const std::string& path)
    {
        const std::shared_ptr<Stream> stream = ReadFile(Path(path));
        if (!stream)
            return std::nullopt;
        // An exception during the read drops the partial buffer, so callers get the whole content
        // or nothing.
        try
        {
            std::string bytes(stream->GetSize() - stream->GetPosition(), '\0');
            if (!bytes.empty())
                stream->Read(bytes.data(), bytes.size());
            stream->Close();
            return bytes;
        }
        catch (const std::exception&)
        {
            return std::nullopt;
        }
    }
}
