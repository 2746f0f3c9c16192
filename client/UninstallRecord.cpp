#include "client/UninstallRecord.h"

#include "client/ClientSettings.h"
#include "client/InstallFolders.h"
#include "core/FileQueries.h"
#include "core/JsonFiles.h"

namespace Vornek::Client
{
    bool IsInstalled()
    {
        return FileType(UninstallRecordFile(), false) == 1;
    }

    nlohmann::json MergedUninstallRecord(const std::set<std::string>& files)
    {
        nlohmann::json record = LoadJson(UninstallRecordFile());
        if (!record.is_object())
            record = nlohmann::json::object();
        std::set<std::string> all = files;
        const auto listed = record.find("files");
        if (listed != record.end() && listed->is_array())
            for (const nlohmann::json& entry : *listed)
                if (entry.is_string())
                    all.insert(entry.get<std::string>());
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
}
