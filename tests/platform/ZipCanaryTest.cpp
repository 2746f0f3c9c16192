#include <gtest/gtest.h>

#include <zip.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
    std::string ReadEntry(zip_t* archive, const char* name)
    {
        zip_stat_t stat;
        if (zip_stat(archive, name, 0, &stat) != 0)
            return "<missing>";
        std::string content(stat.size, '\0');
        zip_file_t* file = zip_fopen(archive, name, 0);
        const zip_int64_t read = zip_fread(file, content.data(), content.size());
        zip_fclose(file);
        return read == static_cast<zip_int64_t>(content.size()) ? content : "<short read>";
    }
}

TEST(ZipCanary, ReadsBackStoredAndDeflatedEntriesOfAZipItWrote)
{
    const auto path = std::filesystem::temp_directory_path() / ("vornek-zip-canary-" + std::to_string(getpid()) + ".zip");
    const std::string text(4096, 'v');
    const std::string small = "hello package";

    int error = 0;
    zip_t* writer = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(writer, nullptr) << error;
    const zip_int64_t big = zip_file_add(writer, "data/big.txt",
        zip_source_buffer(writer, text.data(), text.size(), 0), ZIP_FL_ENC_UTF_8);
    const zip_int64_t stored = zip_file_add(writer, "small.txt",
        zip_source_buffer(writer, small.data(), small.size(), 0), ZIP_FL_ENC_UTF_8);
    ASSERT_GE(big, 0);
    ASSERT_GE(stored, 0);
    zip_set_file_compression(writer, big, ZIP_CM_DEFLATE, 9);
    zip_set_file_compression(writer, stored, ZIP_CM_STORE, 0);
    ASSERT_EQ(zip_close(writer), 0);
    EXPECT_LT(std::filesystem::file_size(path), text.size());

    zip_t* reader = zip_open(path.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_EQ(zip_get_num_entries(reader, 0), 2);
    EXPECT_EQ(ReadEntry(reader, "data/big.txt"), text);
    EXPECT_EQ(ReadEntry(reader, "small.txt"), small);
    zip_close(reader);
    std::filesystem::remove(path);
}
