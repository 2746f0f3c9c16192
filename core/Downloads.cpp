/*
 * Fetches web content through Platform::FetchWeb, either into a file or into memory, handing over
 * each received block as it comes.
 */
#include "core/Downloads.h"

#include "core/Paths.h"
#include "platform/FileReplacement.h"
#include "platform/WebTransfer.h"

namespace Vornek
{
    bool DownloadFile(const WString& url, const WString& path, DownloadCallback callback, std::shared_ptr<Object> extra)
    {
        // "a b+c" becomes "a%20b%2Bc"; existing percent escapes are left alone.
        const WString rewritten = url.Replace(u"\\", u"//").Replace(u" ", u"%20").Replace(u"+", u"%2B");
        const DownloadStatucCallback status(callback, std::move(extra));
        Platform::FileReplacement file(Core::NativePath(path));
        // The file is opened first, so an unusable destination fails before any transfer starts.
        if (!file.IsOpen())
            return false;
        const bool received = Platform::FetchWeb(
            rewritten.ToUtf8String(), [&file](const char* data, std::size_t size) { return file.Write(data, size); },
            [&status](uint64_t done, uint64_t total) { return status.OnProgress(done, total); });
        // Commit runs only after a complete transfer; its own failure also makes the result false.
        return received && file.Commit();
    }

    String FetchUrl(const String& url)
    {
        std::string body;
        const bool received = Platform::FetchWeb(url, [&body](const char* data, std::size_t size) {
            body.append(data, size);
            return true;
        });
        return received ? String(std::move(body)) : String();
    }
}
