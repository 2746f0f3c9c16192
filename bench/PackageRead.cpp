// Looking up and reading one member of a zip package of 10^4 deflated entries: through Package::ReadFile, through
// the file function ReadFile (disk first, then the packages), and with libzip alone on the same archive.
#include "core/FileQueries.h"
#include "assets/Package.h"
#include "core/Stream.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Vornek;

namespace
{
    // EntryName spreads this many entries over 100 folders, 100 files in each. The benchmarks wrap
    // around the shuffled names, so a run of more than 10,000 iterations starts the same round
    // again.
    constexpr int EntryCount = 10000;

    // The full number stays in the file name, so names are unique although folders repeat: entry
    // 1234 is assets/folder34/file1234.txt.
    std::string EntryName(int i)
    {
        return "assets/folder" + std::to_string(i % 100) + "/file" + std::to_string(i) + ".txt";
    }

    // Whole lines are appended until the text holds at least 2048 bytes, so it runs over by less
    // than one line. For entry 7 a line is 42 bytes, and 49 of them make 2058.
    std::string EntryText(int i)
    {
        std::string text;
        while (text.size() < 2048)
            text += "entry " + std::to_string(i) + " holds this line of packaged text; ";
        return text;
    }

    // The archive, written once per process, and the names in a shuffled order of visits.
    struct Fixture
    {
        Fixture()
        {
            // The process id keeps two runs at the same time out of each other's folder, which the
            // destructor deletes whole.
            folder = std::filesystem::temp_directory_path() / ("vornek-bench-" + std::to_string(getpid()));
            std::filesystem::create_directories(folder);
            path = (folder / "data.zip").string();
            int error = 0;
            zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
            // libzip does not copy these buffers (the last argument of zip_source_buffer is 0) and
            // reads them only in zip_close, so the strings must stay alive and in place until
            // then.
            std::vector<std::string> texts(EntryCount);
            for (int i = 0; i < EntryCount; ++i)
            {
                texts[i] = EntryText(i);
                zip_source_t* source = zip_source_buffer(archive, texts[i].data(), texts[i].size(), 0);
                const zip_int64_t index = zip_file_add(archive, EntryName(i).c_str(), source, ZIP_FL_ENC_UTF_8);
                zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
            }
            zip_close(archive);
            for (int i = 0; i < EntryCount; ++i)
                names.push_back(EntryName(i));
            // The fixed seed gives the three benchmarks one order of visits, which does not follow
            // the order of entries in the archive.
            std::shuffle(names.begin(), names.end(), std::mt19937(7));
            for (const std::string& name : names)
                widenames.emplace_back(name);
        }
        ~Fixture() { std::filesystem::remove_all(folder); }

        std::filesystem::path folder;
        std::string path;
        std::vector<std::string> names;
        std::vector<WString> widenames; // the same names as the engine's callers hold them
    };

    // Built on the first call and removed at exit. Each benchmark calls this before its loop, so
    // writing the archive is not timed.
    Fixture& Archive()
    {
        static Fixture fixture;
        return fixture;
    }

    // The archive is opened once, outside the loop. An iteration finds the name, asks for the
    // unpacked size, then opens, inflates and closes the entry.
    void BM_LibzipAlone(benchmark::State& state)
    {
        Fixture& fixture = Archive();
        int error = 0;
        zip_t* archive = zip_open(fixture.path.c_str(), ZIP_RDONLY, &error);
        std::vector<char> data;
        std::size_t next = 0;
        for (auto _ : state)
        {
            const std::string& name = fixture.names[next++ % fixture.names.size()];
            const zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
            zip_stat_t stat;
            zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat);
            data.resize(stat.size);
            zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
            zip_fread(file, data.data(), stat.size);
            zip_fclose(file);
            benchmark::DoNotOptimize(data.data());
        }
        zip_discard(archive);
    }
    BENCHMARK(BM_LibzipAlone);

    void BM_PackageReadFile(benchmark::State& state)
    {
        Fixture& fixture = Archive();
        const auto package = LoadPackage(WString(fixture.path), LOAD_QUIET);
        std::vector<char> data;
        std::size_t next = 0;
        for (auto _ : state)
        {
            const auto stream = package->ReadFile(fixture.widenames[next++ % fixture.widenames.size()]);
            data.resize(stream->GetSize());
            stream->Read(data.data(), data.size());
            benchmark::DoNotOptimize(data.data());
        }
    }
    BENCHMARK(BM_PackageReadFile);

    // The names are made absolute paths below the archive's own folder. That folder holds only
    // data.zip, so the disk has no such file and the loaded package must supply it. Joining the
    // path is part of the timed work.
    void BM_FileFunctionThroughPackage(benchmark::State& state)
    {
        Fixture& fixture = Archive();
        const auto package = LoadPackage(WString(fixture.path), LOAD_QUIET);
        const WString folder = WString(fixture.folder.string()) + u"/";
        std::vector<char> data;
        std::size_t next = 0;
        for (auto _ : state)
        {
            const auto stream = ReadFile(folder + fixture.widenames[next++ % fixture.widenames.size()]);
            data.resize(stream->GetSize());
            stream->Read(data.data(), data.size());
            benchmark::DoNotOptimize(data.data());
        }
    }
    BENCHMARK(BM_FileFunctionThroughPackage);
}
