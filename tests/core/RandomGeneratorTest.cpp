/*
 * Checks the random functions against known outputs of the Mersenne Twister, against std::mt19937
 * and against the ranges promised for the real forms. The functions draw from one generator shared
 * by the whole process, so a test that expects certain values seeds it first. The default seed can
 * be observed only in a process where nothing has seeded the generator yet.
 */
#include "core/RandomGenerator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace Vornek;

TEST(RandomGenerator, SeedByIntegerMatchesThePublishedSequence)
{
    init_genrand(5489);
    EXPECT_EQ(genrand_int32(), 3499211612u);
    EXPECT_EQ(genrand_int32(), 581869302u);
    EXPECT_EQ(genrand_int32(), 3890346734u);

    // The C++ standard pins the 10000th output of the same generator with the same seed.
    init_genrand(5489);
    std::mt19937 reference(5489);
    uint32_t last = 0;
    for (int i = 0; i < 10000; ++i)
    {
        last = genrand_int32();
        ASSERT_EQ(last, reference()) << "draw " << i;
    }
    EXPECT_EQ(last, 4123659995u);
}

TEST(RandomGenerator, SeedByArrayMatchesThePublishedSequence)
{
    const uint32_t keys[] = {0x123, 0x234, 0x345, 0x456};
    init_by_array(keys, 4);
    const uint32_t expected[] = {1067595299u, 955945823u,  477289528u,  4107218783u, 4228976476u,
                                 3344332714u, 3355579695u, 227628506u,  810200273u,  2591290167u};
    for (uint32_t value : expected)
        EXPECT_EQ(genrand_int32(), value);
}

TEST(RandomGenerator, SeedByArrayRealsMatchThePublishedSequence)
{
    const uint32_t keys[] = {0x123, 0x234, 0x345, 0x456};
    init_by_array(keys, 4);
    // The expected reals follow a thousand integer draws, so those must be used up first.
    for (int i = 0; i < 1000; ++i)
        genrand_int32();
    // The reference program's real outputs after its first thousand integers, to eight places.
    const double expected[] = {0.76275443, 0.99000644, 0.98670464, 0.10143112, 0.27933125};
    // Half a unit in the eighth decimal place, the most that rounding the table can be off.
    for (double value : expected)
        EXPECT_NEAR(genrand_real2(), value, 5e-9);
}

TEST(RandomGenerator, SeedByArrayWithoutKeysIsDefined)
{
    // A null pointer is fine with a count of zero, and the state must come out the same as from
    // the one-key seeding below.
    init_by_array(nullptr, 0);
    const uint32_t zero[] = {0};
    const uint32_t first = genrand_int32();
    init_by_array(zero, 1);
    EXPECT_EQ(genrand_int32(), first);
}

TEST(RandomGenerator, RealFormsStayInTheirRanges)
{
    init_genrand(1);
    for (int i = 0; i < 10000; ++i)
    {
        const double closed = genrand_real1();
        const double halfOpen = genrand_real2();
        const double open = genrand_real3();
        const double fine = genrand_res53();
        ASSERT_TRUE(closed >= 0.0 && closed <= 1.0);
        ASSERT_TRUE(halfOpen >= 0.0 && halfOpen < 1.0);
        ASSERT_TRUE(open > 0.0 && open < 1.0);
        ASSERT_TRUE(fine >= 0.0 && fine < 1.0);
        ASSERT_GE(genrand_int31(), 0);
    }
}

TEST(RandomGenerator, Res53DrawsTwoConsecutiveWords)
{
    init_genrand(5489);
    // The shifts keep 27 and 26 bits. Multiplying a by 2^26 and adding b gives a 53-bit integer,
    // and dividing by 2^53 keeps the result below 1. Seeding again makes genrand_res53 use the
    // same two words.
    const uint32_t a = genrand_int32() >> 5;
    const uint32_t b = genrand_int32() >> 6;
    init_genrand(5489);
    EXPECT_EQ(genrand_res53(), (a * 67108864.0 + b) / 9007199254740992.0);
}

TEST(RandomGenerator, ConcurrentDrawsShareOneSequence)
{
    init_genrand(77);
    std::mt19937 reference(77);
    // The threads interleave unpredictably, so values are compared without order. A multiset also
    // keeps count of a value that occurs twice.
    std::multiset<uint32_t> expected;
    for (int i = 0; i < 4 * 5000; ++i)
        expected.insert(reference());

    init_genrand(77);
    // Sized before the threads start, so each thread appends to its own inner vector and the outer
    // one never moves.
    std::vector<std::vector<uint32_t>> drawn(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < 5000; ++i)
                drawn[t].push_back(genrand_int32());
        });
    for (auto& thread : threads)
        thread.join();
    std::multiset<uint32_t> all;
    for (const auto& part : drawn)
        all.insert(part.begin(), part.end());
    EXPECT_EQ(all, expected) << "each caller gets distinct consecutive outputs of the one sequence";
}

TEST(RandomGenerator, UnseededGeneratorStartsWithTheDefaultSeed)
{
    // A fresh process: every other test here seeds the one shared generator.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The expected word is the first output for seed 5489, and the child process reports a match
    // through its exit code.
    EXPECT_EXIT(std::exit(genrand_int32() == 3499211612u ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(RandomGenerator, RealOneReachesBothEnds)
{
    // Tests the scaling alone, without drawing: the largest 32-bit word times the rounded
    // reciprocal must give exactly 1.0, not a neighbouring double.
    EXPECT_EQ(4294967295u * (1.0 / 4294967295.0), 1.0);
    EXPECT_EQ(0u * (1.0 / 4294967295.0), 0.0);
}
