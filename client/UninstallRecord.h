#pragma once

// The uninstall record ("uninstall.json" in the product folder): an object whose "files" lists every file the
// install jobs placed in the install folder, relative to it, sorted in byte order, each once. Its presence marks an
// installation. Other members are never read and survive every rewrite.

#include <nlohmann/json.hpp>

#include <set>
#include <string>

namespace Vornek::Client
{
    bool IsInstalled();
    // The record on disk with `files` added to its "files" (which becomes an empty array first when it is not one).
    nlohmann::json MergedUninstallRecord(const std::set<std::string>& files);
    bool SaveUninstallRecord(const nlohmann::json& record);
}
