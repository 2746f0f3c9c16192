/*
 * Converts between calendar fields and Unix seconds, with ToUnix and FromUnix as the two
 * directions that the rest builds on. The constructors end in FromUnix, so the values they build
 * hold normalised fields. ToUTC takes the system's local time rules from mktime, and Now reads the
 * system clock. The day arithmetic runs on years that start in March, in 400-year cycles, and
 * needs no tables or loops.
 */
#include "core/DateTime.h"

#include <chrono>
#include <ctime>

namespace Vornek
{
    namespace
    {
        constexpr int64_t secondsPerDay = 86400;
        constexpr int64_t fileTimeOf1970 = 116444736000000000;
        constexpr int64_t fileTimeTicksPerSecond = 10000000;

        int64_t FloorDiv(int64_t a, int64_t b)
        {
            // C++ division truncates toward zero, so one is taken off when there is a remainder
            // and the signs differ: -1 / 86400 gives -1, not 0.
            return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
        }

        int64_t LowBits(int32_t field)
        {
            // The unsigned cast makes the result 0 to 65535: a field of -1 reads as 65535, and
            // 65537 reads as 1.
            return static_cast<uint16_t>(field);
        }

        // Days since 1970-01-01 of a proleptic Gregorian date (month 1-12, day from 1).
        int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
        {
            // January and February count as the end of the previous year, which puts the leap day
            // last.
            year -= month <= 2;
            const int64_t era = FloorDiv(year, 400);
            const int64_t yearOfEra = year - era * 400;
            // Days before the month, counted from March as 0: May is 2, and (153 * 2 + 2) / 5 =
            // 61, the days of March and April.
            const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
            const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
            return era * 146097 + dayOfEra - 719468;
        }

        void CivilFromDays(int64_t days, int64_t& year, int64_t& month, int64_t& day)
        {
            days += 719468;
            const int64_t era = FloorDiv(days, 146097);
            const int64_t dayOfEra = days - era * 146097;
            // The corrections take out leap days before dividing: day 1460 is the leap day closing
            // the fourth year, and (1460 - 1) / 365 = 3 keeps it there.
            const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
            const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
            const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
            day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
            month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
            year = yearOfEra + era * 400 + (month <= 2);
        }

        DateTime FromUnix(int64_t seconds)
        {
            // Rounding down keeps ofDay within 0 to 86399 before 1970 too: second -1 is day -1
            // with 86399 left, 1969-12-31 23:59:59.
            const int64_t days = FloorDiv(seconds, secondsPerDay);
            const int64_t ofDay = seconds - days * secondsPerDay;
            int64_t year = 0;
            int64_t month = 0;
            int64_t day = 0;
            CivilFromDays(days, year, month, day);
            DateTime result;
            result.year = static_cast<int32_t>(year);
            result.month = static_cast<int32_t>(month);
            result.day = static_cast<int32_t>(day);
            result.hour = static_cast<int32_t>(ofDay / 3600);
            result.minute = static_cast<int32_t>(ofDay / 60 % 60);
            result.second = static_cast<int32_t>(ofDay % 60);
            return result;
        }
    }

    DateTime::DateTime() = default;

    DateTime::DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
        : year(year), month(month), day(day), hour(hour), minute(minute), second(second)
    {
        *this = FromUnix(ToUnix());
    }

    DateTime::DateTime(uint64_t unixSeconds)
    {
        *this = FromUnix(static_cast<int64_t>(unixSeconds));
    }

    int64_t DateTime::ToUnix() const
    {
        // Months past 12 (or 0) carry into the year; the day, hours, minutes and seconds simply add up.
        const int64_t monthIndex = LowBits(month) - 1;
        // Month 13 has index 12 and becomes month 1 of the next year; month 0 has index -1 and
        // becomes month 12 of the year before.
        const int64_t fullYear = LowBits(year) + FloorDiv(monthIndex, 12);
        const int64_t monthOfYear = monthIndex - FloorDiv(monthIndex, 12) * 12 + 1;
        const int64_t days = DaysFromCivil(fullYear, monthOfYear, 1) + LowBits(day) - 1;
        return days * secondsPerDay + LowBits(hour) * 3600 + LowBits(minute) * 60 + LowBits(second);
    }

    DateTime DateTime::ToUTC() const
    {
        std::tm local{};
        local.tm_year = static_cast<int>(LowBits(year)) - 1900;
        local.tm_mon = static_cast<int>(LowBits(month)) - 1;
        local.tm_mday = static_cast<int>(LowBits(day));
        local.tm_hour = static_cast<int>(LowBits(hour));
        local.tm_min = static_cast<int>(LowBits(minute));
        local.tm_sec = static_cast<int>(LowBits(second));
        // A negative value lets mktime work out whether daylight saving time applies.
        local.tm_isdst = -1;
        const std::time_t seconds = std::mktime(&local);
        if (seconds == static_cast<std::time_t>(-1))
            return DateTime();
        return FromUnix(static_cast<int64_t>(seconds));
    }

    DateTime DateTime::Now()
    {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        return DateTime(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count()));
    }

    int64_t DateTime::FileTimeToUnix(int64_t fileTime)
    {
        return (fileTime - fileTimeOf1970) / fileTimeTicksPerSecond;
    }
}
