/*
 * Checks DateTime's conversions between calendar fields, Unix seconds and Windows file times, and
 * its comparisons, against known instants. Fields given to the constructor are normalised to a
 * real date. The local time test changes the process's time zone, so it has to put it back.
 */
#include "core/DateTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace Vornek;

TEST(ClockDateTime, UnixSecondsToFields)
{
    struct Case
    {
        uint64_t unix;
        int year, month, day, hour, minute, second;
    };
    // 951782400 is the leap day of 2000, a century year that has one. The largest uint64_t is read
    // as the signed value -1, one second before 1970.
    const Case cases[] = {
        {0, 1970, 1, 1, 0, 0, 0},
        {86399, 1970, 1, 1, 23, 59, 59},
        {951782400, 2000, 2, 29, 0, 0, 0},
        {1700000000, 2023, 11, 14, 22, 13, 20},
        {4102444800, 2100, 1, 1, 0, 0, 0},
        {static_cast<uint64_t>(-1), 1969, 12, 31, 23, 59, 59},
    };
    for (const auto& c : cases)
    {
        const DateTime date(c.unix);
        EXPECT_EQ((std::vector<int>{date.year, date.month, date.day, date.hour, date.minute, date.second}),
                  (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute, c.second}))
            << c.unix;
        EXPECT_EQ(static_cast<uint64_t>(date.ToUnix()), c.unix);
    }
}

TEST(ClockDateTime, OutOfRangeFieldsCarryOver)
{
    struct Case
    {
        DateTime given;
        int64_t unix;
    };
    // Day 0 is the last day of the month before, and day 32 with hour 24 carries twice: 32 January
    // is 1 February, and 24:00 makes it the 2nd.
    const Case cases[] = {
        {DateTime(2000, 13, 1, 0, 0, 0), DateTime(2001, 1, 1, 0, 0, 0).ToUnix()},
        {DateTime(2001, 2, 29, 0, 0, 0), DateTime(2001, 3, 1, 0, 0, 0).ToUnix()},
        {DateTime(2000, 1, 32, 24, 0, 0), DateTime(2000, 2, 2, 0, 0, 0).ToUnix()},
        {DateTime(2000, 1, 0, 0, 0, 0), DateTime(1999, 12, 31, 0, 0, 0).ToUnix()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.given.ToUnix(), c.unix);
    const DateTime normalised(2000, 13, 1, 0, 0, 0);
    EXPECT_EQ(normalised.year, 2001);
    EXPECT_EQ(normalised.month, 1);
}

TEST(ClockDateTime, ComparisonsFollowTheInstant)
{
    EXPECT_EQ(DateTime(2010, 5, 6, 7, 8, 9), DateTime(2010, 5, 6, 7, 8, 9));
    EXPECT_LT(DateTime(1999, 12, 31, 23, 59, 59), DateTime(2000, 1, 1, 0, 0, 0));
    EXPECT_GE(DateTime(2000, 1, 1, 0, 0, 0), DateTime(1999, 12, 31, 23, 59, 59));
    EXPECT_NE(DateTime(2000, 1, 1, 0, 0, 0), DateTime(2000, 1, 1, 0, 0, 1));
}

TEST(ClockDateTime, FileTimes)
{
    EXPECT_EQ(DateTime::FileTimeToUnix(116444736000000000), 0);
    // File times count 100 ns steps, so 9999999 of them are still short of the sixteenth second.
    EXPECT_EQ(DateTime::FileTimeToUnix(116444736000000000 + 15 * 10000000LL + 9999999), 15);
    EXPECT_EQ(DateTime::FileTimeToUnix(116444736000000000 - 5), 0) << "truncated toward zero";
}

TEST(ClockDateTime, NowIsTheSystemTime)
{
    const auto before = static_cast<int64_t>(std::time(nullptr));
    const int64_t now = DateTime::Now().ToUnix();
    EXPECT_GE(now, before);
    EXPECT_LE(now, before + 2);
}

TEST(ClockDateTime, LocalFieldsToUTC)
{
    const char* saved = std::getenv("TZ");
    // Copied, because setenv may invalidate the text that getenv returned.
    const std::string previous = saved ? saved : "";
    setenv("TZ", "EST5", 1); // five hours behind UTC, no summer time
    tzset();
    const DateTime utc = DateTime(2020, 6, 1, 12, 30, 0).ToUTC();
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    // The C library keeps the zone it last read, so it has to read the restored one before later
    // tests use local time.
    tzset();
    EXPECT_EQ(utc, DateTime(2020, 6, 1, 17, 30, 0));
}
