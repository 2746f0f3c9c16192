#include "platform/SharedLibrary.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace Vornek::Platform;

namespace
{
    // The calls a test asks of the compression library, one of them under a name it may not have.
    template <bool askMissing>
    struct CompressionCalls
    {
        bool Find(const SharedLibrary& library)
        {
            return library.Find("zlibVersion", version) &&
                   (!askMissing || library.Find("zlibVersionThatNoLibraryHas", version));
        }

        decltype(&zlibVersion) version = nullptr;
    };
}

TEST(SystemLibrary, CallsComeFromTheLibraryOnceAndNotAtAllWhenOneIsMissing)
{
    const auto* calls = SystemLibraryCalls<CompressionCalls<false>>("libz.so.1");
    ASSERT_NE(calls, nullptr);
    EXPECT_STREQ(calls->version(), zlibVersion()) << "the library the program links";
    EXPECT_EQ(SystemLibraryCalls<CompressionCalls<false>>("libz.so.1"), calls) << "looked up once";

    testing::internal::CaptureStderr();
    EXPECT_EQ(SystemLibraryCalls<CompressionCalls<true>>("libz.so.1"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error: libz.so.1 lacks a function the engine calls"),
              std::string::npos);
}

TEST(SystemLibrary, AMissingLibrarySaysWhy)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenSystemLibrary("libvornek-none.so.0"), nullptr);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Error: Failed to load libvornek-none.so.0: "), std::string::npos) << printed;
    EXPECT_NE(printed.find("cannot open shared object file"), std::string::npos) << printed;
}
