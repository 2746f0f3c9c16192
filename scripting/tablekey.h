#pragma once

#include <cstdint>
#include <string>

namespace orvantis
{
    // The key of a child of a dynamic table: an integer index (kind 0) or a UTF-8 name (kind 1).
    // Integer keys order before names, integers by signed value, names as unsigned byte strings.
    class tablekey
    {
    public:
        static constexpr std::int32_t INDEX = 0;
        static constexpr std::int32_t NAME = 1;

        std::int32_t kind = INDEX;
        std::string name;
        std::int32_t index = 0;

        tablekey() = default;
        tablekey(int index);
        // Indices outside the 32-bit range are refused (std::runtime_error), never truncated onto another key.
        tablekey(std::int64_t index);
        tablekey(const std::string& name);
        tablekey(std::string&& name);
        tablekey(const char* name);

        bool is_index() const { return kind == INDEX; }
        bool is_name() const { return kind == NAME; }

        // The name, or the index in decimal.
        explicit operator std::string() const;

        bool operator<(const tablekey& other) const;
        bool operator==(const tablekey& other) const;
    };

    // True when a 64-bit index fits the 32-bit index of a key.
    bool is_table_index(std::int64_t index);
}
