/*
 * Downloads what an update needs and writes the script that will install it, without changing the
 * install folder itself. The worker asks the service for the file list, keeps the entries that are
 * not current, fetches each into the downloads folder, and adds a move or unpack step to the job's
 * script and the resulting names to its record. The job is shared with other threads: progress,
 * file size and the cancel flag are used under its mutex. A job must come from `MakeInstallJob`,
 * which creates that mutex and the shared ownership the worker relies on.
 */
#include "client/InstallJob.h"

#include "client/ClientState.h"
#include "client/FileDigest.h"
#include "client/InstallFolders.h"
#include "client/InstallNames.h"
#include "client/ServiceRequests.h"
#include "core/Downloads.h"
#include "core/JsonText.h"
#include "core/FileOperations.h"
#include "core/FileQueries.h"
#include "core/Mutex.h"
#include "core/Paths.h"
#include "core/String.h"
#include "io/ZipArchive.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>
#include <vector>

namespace Vornek::Client
{
    // Milliseconds to wait after the first, second and third failed try; the number of entries
    // also sets the number of tries, one more than the pauses.
    std::array<int, 3> downloadRetryPauses{1000, 2000, 4000};

    namespace
    {
        using json = nlohmann::json;

        struct ListedFile
        {
            // The name sent back to the service when the file is requested.
            std::string serviceName;
            // The path relative to the install folder, used below the downloads folder as well.
            std::string installName;
            uint64_t size = 0;
            // Compared with file times and with the job's `lastUpdateTime`, so all of these must
            // use the same clock units.
            uint64_t time = 0;
            // The listed SHA-256 digest in lower case; empty when the service gives none.
            std::string sha256;
        };

        // A listed number as a non-negative integer (floating-point values truncated); empty for anything else.
        std::optional<uint64_t> ListedNumber(const json& entry, const char* key)
        {
            const auto found = entry.find(key);
            if (found == entry.end())
                return std::nullopt;
            const auto number = Core::JsonInteger(*found, 0, INT64_MAX);
            return number ? std::optional<uint64_t>(uint64_t(*number)) : std::nullopt;
        }

        std::string ListedText(const json& entry, const char* key)
        {
            const auto found = entry.find(key);
            return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
        }

        WString Quoted(const WString& text)
        {
            return WString("\"") + text + WString("\"");
        }

        bool Fail(InstallJob& job, const WString& error)
        {
            // Returns false so that callers can record the error and leave in one statement.
            job.error = error;
            return false;
        }

        bool Canceled(InstallJob& job, int32_t size)
        {
            // One lock covers both steps: the size of the next file is published and the cancel
            // flag read together.
            Mutex::Scope hold(*job.mutex);
            job.fileSize = size;
            return job.cancel;
        }

        bool IsCurrent(const WString& path, uint64_t time)
        {
            // A file newer than the listed time also counts as current.
            return FileType(path, false) == 1 && FileTime(path, false) >= time;
        }

        // The file's entries of the reply that this system installs, in reply order. Sets the job's error for a
        // name that is not safe to use.
        std::optional<std::vector<ListedFile>> DownloadList(InstallJob& job, const json& results, uint64_t& total)
        {
            std::vector<ListedFile> list;
            for (const json& entry : results)
            {
                // A missing or unusable type gives an empty optional, which differs from 1, so the
                // entry is skipped too.
                if (!entry.is_object() || ListedNumber(entry, "type") != std::optional<uint64_t>(1))
                    continue;
                const std::string name = ListedText(entry, "name");
                const auto installName = InstallNameOf(name);
                if (!installName)
                    continue;
                // Checked before the name is joined to any path. One refused name gives up the
                // whole list, not just its entry.
                if (!IsSafeRelativeName(*installName))
                {
                    Fail(job, WString("Refused the file name ") + Quoted(WString::FromUtf8Lossy(name)) +
                                  WString(" in the file list."));
                    return std::nullopt;
                }
                // Without a listed time 0 is used, so any file already installed under that name
                // counts as current.
                const uint64_t time = ListedNumber(entry, "time").value_or(0);
                if (IsCurrent(job.installPath + WString("/") + WString(*installName), time))
                    continue;
                const auto size = ListedNumber(entry, "size");
                // An entry without a usable size is left out, since neither completeness nor
                // progress could be worked out for it.
                if (!size)
                    continue;
                std::string digest = ListedText(entry, "sha256");
                // Lower case is needed for the text comparison in `IsComplete`. The parameter is
                // unsigned because `std::tolower` is undefined for negative character values.
                std::transform(digest.begin(), digest.end(), digest.begin(),
                               [](unsigned char c) { return char(std::tolower(c)); });
                list.push_back({name, *installName, *size, time, digest});
                total += *size;
            }
            return list;
        }

        // Whether a file has the listed size and, when the service gives one, the listed digest.
        bool IsComplete(const WString& path, const ListedFile& file)
        {
            // The size is compared first, so a file of the wrong length is rejected without being
            // hashed.
            return FileSize(path, false) == file.size &&
                   (file.sha256.empty() || Sha256OfFile(path) == std::optional<std::string>(file.sha256));
        }

        // Up to four tries with pauses between them; each finished transfer must be complete.
        bool Download(InstallJob& job, const std::shared_ptr<InstallJob>& shared, const ListedFile& file,
                      const WString& local, const String& token)
        {
            const String url = ServiceActionUrl("download", {{"file", file.serviceName},
                                                             {"version", job.version.ToUtf8String()},
                                                             {"authtoken", token}});
            // With the default pauses, tries 0, 1 and 2 are followed by waits of 1, 2 and 4
            // seconds; when try 3 fails, `attempt` equals the number of pauses and the loop gives
            // up.
            for (std::size_t attempt = 0;; ++attempt)
            {
                if (DownloadFile(WString(url), local, DownloadProgress, shared))
                {
                    if (IsComplete(local, file))
                        return true;
                    // The transfer ended but the content does not match the list, so it is dropped
                    // before the next try.
                    DeleteFile(local);
                }
                if (attempt == downloadRetryPauses.size() || job.Cancelled())
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(downloadRetryPauses[attempt]));
            }
        }

        // Lists an archive's files into the job's record; false when the archive cannot be read or names a file
        // that is not safe.
        bool RecordArchive(InstallJob& job, const WString& local, const ListedFile& file)
        {
            const auto archive = Core::ZipArchive::Open(Core::NativePath(local));
            if (!archive)
                return Fail(job, WString("Failed to read archive ") + Quoted(StripDir(WString(file.installName))));
            const std::string folder = FolderPartOf(file.installName);
            for (int64_t index = 0; index < archive->Count(); ++index)
            {
                Core::ZipArchive::Entry entry;
                // A name ending in "/" is a folder in a zip archive; the record takes files only.
                // Entries that cannot be read are passed over.
                if (!archive->GetEntry(index, entry) || entry.name.empty() || entry.name.back() == '/')
                    continue;
                // Entries are recorded relative to the install folder: with folder "Data", the
                // entry "a.txt" becomes "Data/a.txt".
                const std::string name = folder.empty() ? entry.name : folder + "/" + entry.name;
                if (!IsSafeRelativeName(name))
                    return Fail(job, WString("Refused the file name ") + Quoted(WString::FromUtf8Lossy(entry.name)) +
                                         WString(" in archive ") + Quoted(StripDir(WString(file.installName))));
                job.files.insert(name);
            }
            return true;
        }
    }

    void InstallJob::Cancel()
    {
        Mutex::Scope hold(*mutex);
        cancel = true;
    }

    bool InstallJob::Cancelled()
    {
        Mutex::Scope hold(*mutex);
        return cancel;
    }

    std::shared_ptr<InstallJob> MakeInstallJob(const WString& installPath, const WString& version, uint64_t lastUpdateTime)
    {
        // Must be owned by a `shared_ptr`, because `DownloadAndPrepare` calls `shared_from_this`.
        auto job = std::make_shared<InstallJob>();
        job->installPath = installPath;
        job->version = version;
        job->lastUpdateTime = lastUpdateTime;
        // Needed before the job is handed to a thread: the lock scopes dereference it without a
        // check.
        job->mutex = CreateMutex();
        return job;
    }

    bool DownloadProgress(float fraction, std::shared_ptr<Object> extra)
    {
        const auto job = std::dynamic_pointer_cast<InstallJob>(extra);
        if (!job)
            return true;
        Mutex::Scope hold(*job->mutex);
        // The flag is raised only when the value differs, so repeated reports of the same fraction
        // do not signal a change.
        if (fraction != job->progress)
        {
            job->progress = fraction;
            job->progressChanged = true;
        }
        // False tells the downloader that the user has cancelled.
        return !job->cancel;
    }

    bool DownloadAndPrepare(InstallJob& job)
    {
        const WString downloads = DownloadsFolder();
        MakePrivateFolder(downloads);
        // Without a stored token the requests go out with an empty one.
        const String token = GetUserToken().value_or(String());
        const json reply = ServiceRequest("listfiles", {{"version", job.version.ToUtf8String()},
                                                        {"authtoken", token},
                                                        {"clientversion", clientVersion}});
        // `find` is called only on an object. For other replies the default iterator is never
        // compared, because the test below stops at `is_object`.
        const auto results = reply.is_object() ? reply.find("results") : json::const_iterator();
        if (!reply.is_object() || results == reply.end() || !results->is_array())
        {
            const std::string error = reply.is_object() ? ListedText(reply, "error") : std::string();
            return Fail(job, error.empty() ? WString("Failed to retrieve file info.") : WString::FromUtf8Lossy(error));
        }
        // Created only after a usable reply; `CompleteInstall` treats a job without a script as
        // failed.
        job.script.emplace(Core::NativePath(job.installPath), Core::NativePath(downloads));

        uint64_t total = 0;
        const auto list = DownloadList(job, *results, total);
        // `DownloadList` has already set the job's error here.
        if (!list)
            return false;
        // Folders go into the script ahead of every move and unpack. The condition matches the one
        // in the loop below: an archive that will not be unpacked needs no folder.
        for (const ListedFile& file : *list)
            if (!IsArchiveName(file.installName) || file.time > job.lastUpdateTime)
                job.script->AddFolderOf(file.installName);

        const auto shared = std::static_pointer_cast<InstallJob>(job.shared_from_this());
        uint64_t downloaded = 0;
        for (const ListedFile& file : *list)
        {
            // Repeated for each file, so a downloads folder that disappears during a long job is
            // made again or reported.
            if (!MakePrivateFolder(downloads))
                return Fail(job, WString("Failed create directory ") + Quoted(downloads) + WString("."));
            const WString local = downloads + WString("/") + WString(file.installName);
            // A download kept from an earlier job is reused only when it is both recent enough and
            // complete.
            const bool current = IsCurrent(local, file.time) && IsComplete(local, file);
            CreateDir(ExtractDir(local), true);
            if (Canceled(job, int32_t(file.size)))
                return Fail(job, WString("Update canceled."));
            // An empty file has nothing to transfer, so it is created locally without a request.
            if (file.size == 0)
            {
                if (!CreateFile(local))
                    return Fail(job, WString("Failed to create file ") + Quoted(local));
            }
            else if (!current && !Download(job, shared, file, local, token))
            {
                // `Download` returns false for a cancel and for a real failure alike, so the flag
                // decides which message is shown.
                if (job.Cancelled())
                    return Fail(job, WString("Update canceled."));
                return Fail(job, WString("Failed to download file ") + Quoted(StripDir(WString(file.installName))));
            }
            // Stamped with the listed time, not the time of the download, so that a later listing
            // with a higher time makes this copy out of date.
            SetFileTime(local, file.time);

            // Reused files count as well, so the sum can reach the total: files of 100 and 300
            // bytes report 0.25 and then 1.0. A total of 0, when every file is empty, reports 1.0
            // and avoids the division.
            downloaded += file.size;
            if (job.reportOverall)
                job.reportOverall(total ? float(downloaded) / float(total) : 1.0f);
            if (job.Cancelled())
                return Fail(job, WString("Update canceled."));

            if (!IsArchiveName(file.installName))
            {
                // A plain file is recorded under its own name, while an archive is recorded
                // through the files inside it.
                job.files.insert(file.installName);
                job.script->AddMove(file.installName);
            }
            else if (file.time > job.lastUpdateTime)
            {
                // Reached only for archives newer than the last update: with `lastUpdateTime` 200,
                // one listed at 200 is fetched but not unpacked, one at 201 is. Its names are
                // checked before the unpack step is added.
                if (!RecordArchive(job, local, file))
                    return false;
                // `rfind` with position 0 tests only the start of the name, so the flag is true
                // just for archives under "Templates/".
                job.script->AddUnpack(file.installName, file.installName.rfind("Templates/", 0) == 0);
            }
        }
        return true;
    }

    std::shared_ptr<Object> InstallWorker(std::shared_ptr<Object> data)
    {
        const auto job = std::dynamic_pointer_cast<InstallJob>(data);
        // Data of another type gives a null job and ends as "fail" without any work.
        const bool done = job && DownloadAndPrepare(*job);
        return std::make_shared<String>(done ? "success" : "fail");
    }
}
