/*
 * Keeps the uninstall record, the JSON file that marks an installation and lists its files. An
 * install merges its files into the record with MergedUninstallRecord and stores it with
 * SaveUninstallRecord. For a script the user runs later, NameInstalledUpdate adds a note of the
 * update to the record, and TakeInstalledUpdate moves that note into the settings once the record
 * is on disk.
 */
#include "client/UninstallRecord.h"

#include "client/ClientSettings.h"
#include "client/ClientState.h"
#include "client/InstallFolders.h"
#include "core/FileQueries.h"
#include "core/JsonFiles.h"

namespace Vornek::Client
{
    namespace
    {
        const char* const installedUpdateKey = "installedUpdate";
    }

    bool IsInstalled()
    {
        return FileType(UninstallRecordFile(), false) == 1;
    }

    nlohmann::json MergedUninstallRecord(const std::set<std::string>& files)
    {
        nlohmann::json record = LoadJson(UninstallRecordFile());
        if (!record.is_object())
            record = nlohmann::json::object();
        // The set sorts and removes duplicates: "b" and "a" on disk merged with "b" and "c" give
        // "a", "b", "c".
        std::set<std::string> all = files;
        const auto listed = record.find("files");
        if (listed != record.end() && listed->is_array())
            for (const nlohmann::json& entry : *listed)
                if (entry.is_string())
                    all.insert(entry.get<std::string>());
        // Replaces the old list, so it must come after the loop that reads it.
        record["files"] = nlohmann::json::array();
        for (const std::string& name : all)
            record["files"].push_back(name);
        return record;
    }

    bool SaveUninstallRecord(const nlohmann::json& record)
    {
        const WString folder = ProductFolder();
        if (folder.empty())
            return false;
        if (FileType(folder, false) != 2)
            CreateDir(folder, true);
        return SaveJson(record, UninstallRecordFile());
    }

    void NameInstalledUpdate(nlohmann::json& record, const std::string& channel, std::optional<uint64_t> time,
                             const std::string& folder)
    {
        nlohmann::json update = {{"channel", channel}, {"folder", folder}};
        // Without a time the member is left out, and TakeInstalledUpdate then leaves
        // "lastUpdateTime" as it is.
        if (time)
            update["time"] = *time;
        record[installedUpdateKey] = update;
    }

    bool TakeInstalledUpdate()
    {
        nlohmann::json record = LoadJson(UninstallRecordFile());
        if (!record.is_object() || !record.contains(installedUpdateKey))
            return false;
        // A copy, because the erase on the next line destroys the original.
        const nlohmann::json update = record[installedUpdateKey];
        record.erase(installedUpdateKey);
        if (!settings.is_object())
            settings = nlohmann::json::object();
        // A missing member reads as null, which fails each type test below and leaves its setting
        // unchanged.
        const auto member = [&update](const char* key) {
            return update.is_object() && update.contains(key) ? update[key] : nlohmann::json();
        };
        if (member("channel").is_string())
            settings["installChannel"] = member("channel");
        if (member("folder").is_string())
            settings["editorInstallPath"] = member("folder");
        if (member("time").is_number_unsigned())
            settings["lastUpdateTime"] = member("time");
        // Settings go first: if the client stops between the two writes, the record still names
        // the update and it is taken again next time.
        SaveSettings();
        SaveUninstallRecord(record);
        return true;
    }
}
