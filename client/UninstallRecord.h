#pragma once

// The uninstall record ("uninstall.json" in the product folder): an object whose "files" lists every file the
// install jobs placed in the install folder, relative to it, sorted in byte order, each once. Its presence marks an
// installation. Other members are never read and survive every rewrite, apart from "installedUpdate" (below).

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace Vornek::Client
{
    bool IsInstalled();
    // The record on disk with `files` added to its "files" (which becomes an empty array first when it is not one).
    nlohmann::json MergedUninstallRecord(const std::set<std::string>& files);
    bool SaveUninstallRecord(const nlohmann::json& record);

    // A script left to the user installs the record itself, as its last step, from a copy prepared beside it; that
    // copy names in "installedUpdate" the channel ("channel"), its time ("time", when the service listed one) and the
    // install folder ("folder"). Until the record is in place nothing counts as installed or updated.
    void NameInstalledUpdate(nlohmann::json& record, const std::string& channel, std::optional<uint64_t> time,
                             const std::string& folder);
    // When the record on disk names an installed update (its script has run), the settings take its channel, time
    // and folder and are saved, and the record is written again without the member; true when so.
    bool TakeInstalledUpdate();
}
