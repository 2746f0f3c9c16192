#pragma once

#include <cstdint>

namespace Vornek
{
    // A calendar value in whole seconds. Conversions read the low 16 bits of each field; fields outside their range
    // (month 13, day 32, hour 24, month or day 0) carry into the next larger field, as a calendar does.
    class DateTime
    {
    public:
        // 1970-01-01 00:00:00
        DateTime();
        // Stores the fields, then normalises them.
        DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
        // The UTC calendar fields of a Unix time.
        explicit DateTime(uint64_t unixSeconds);

        // The fields read as UTC, in seconds since 1970-01-01 00:00:00.
        int64_t ToUnix() const;
        // The fields read as local time of the system's time zone, converted to UTC; 1970-01-01 00:00:00 when the
        // system cannot convert them.
        DateTime ToUTC() const;

        // The current UTC time to the second.
        static DateTime Now();
        // Seconds since 1970 of a file time (hundreds of nanoseconds since 1601-01-01), truncated toward zero.
        static int64_t FileTimeToUnix(int64_t fileTime);

        bool operator==(const DateTime& other) const { return ToUnix() == other.ToUnix(); }
        bool operator!=(const DateTime& other) const { return ToUnix() != other.ToUnix(); }
        bool operator<(const DateTime& other) const { return ToUnix() < other.ToUnix(); }
        bool operator<=(const DateTime& other) const { return ToUnix() <= other.ToUnix(); }
        bool operator>(const DateTime& other) const { return ToUnix() > other.ToUnix(); }
        bool operator>=(const DateTime& other) const { return ToUnix() >= other.ToUnix(); }

        int32_t year = 1970;
        int32_t month = 1;
        int32_t day = 1;
        int32_t hour = 0;
        int32_t minute = 0;
        int32_t second = 0;
    };
}
