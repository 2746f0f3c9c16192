#pragma once

#include <string>

namespace Vornek::Platform
{
    // A new random UUID as 36 lower-case characters, 8-4-4-4-12 hexadecimal digits joined by "-".
    std::string CreateUuidText();
}
