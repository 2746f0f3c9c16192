#pragma once

#include <string>

namespace orvantis
{
    class table;

    // The JSON text of a table (table::to_string).
    std::string write_table_text(const table& value, const std::string& indent);

    // Appends text as a quoted JSON string. Valid UTF-8 passes unchanged; a byte that is not part of a valid
    // sequence becomes U+FFFD, so the result is always valid JSON.
    void append_json_string(std::string& out, const std::string& text);
}
