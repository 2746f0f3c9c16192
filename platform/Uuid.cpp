/*
 * Generates a UUID with libuuid and returns its text without the terminating zero.
 */
#include "platform/Uuid.h"

#include <uuid/uuid.h>

namespace Vornek::Platform
{
    std::string CreateUuidText()
    {
        uuid_t uuid;
        uuid_generate(uuid);
        char text[37];
        uuid_unparse_lower(uuid, text);
        return std::string(text, 36);
    }
}
