#pragma once

// The Khronos glTF validator, run on a file by tests/scene/validate_gltf.js under Node.js.

#include "platform/ChildProcess.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace Vornek::Testing
{
    // The validator's errors and warnings on the file, as "CODE: message at pointer" lines; one line saying so when
    // no report came.
    inline std::vector<std::string> GltfProblems(const std::string& path)
    {
        Platform::ChildOptions options;
        options.captureOutput = true;
        options.noInput = true;
        const auto result = Platform::RunChild({"node", VORNEK_GLTF_VALIDATE_SCRIPT, VORNEK_GLTF_VALIDATOR_DIR, path},
                                               options);
        const auto report = nlohmann::json::parse(result.output, nullptr, false);
        if (report.is_discarded() || !report.contains("issues"))
            return {"no report: " + result.output};
        std::vector<std::string> problems;
        for (const auto& message : report["issues"]["messages"])
            if (message["severity"].get<int>() <= 1)
                problems.push_back(message["code"].get<std::string>() + ": " + message["message"].get<std::string>() +
                                   " at " + message.value("pointer", ""));
        return problems;
    }
}
