#pragma once

#include "core/WString.h"

#include <optional>
#include <string>

namespace Vornek::Client
{
    // The SHA-256 digest of a file's bytes as 64 lower-case hexadecimal digits; empty when it cannot be read.
    std::optional<std::string> Sha256OfFile(const WString& path);
}
