#pragma once

// The shape of the engine and client fuzz targets: libFuzzer's entry points, the private project folder (made the
// current folder for the whole run, removed at exit) and each input's own folder "input/", removed after the input,
// so that nothing one input writes is seen by the next. A target file defines PrepareTarget (once, inside the
// project folder) and ReadInput (once per input). A target whose seeds need the project's own writers defines
// WriteSeeds too: run with VORNEK_FUZZ_SEEDS set to a folder, it writes its seeds there and exits.

#include "tests/support/FuzzFolder.h"

#include "io/Buffer.h"
#include "io/BufferStream.h"

#include <cstring>

namespace Vornek::Fuzzing
{
    class Input
    {
    public:
        Input(const uint8_t* data, size_t size) : data(data), size(size) {}

        std::string Text() const { return Fuzzing::Text(data, size); }

        std::shared_ptr<BufferStream> Stream() const
        {
            auto bytes = CreateBuffer(size);
            if (size > 0)
                std::memcpy(bytes->Data(), data, size);
            return CreateBufferStream(bytes);
        }

        // Writes the bytes as "input/<name>" of the project folder; the path, absolute.
        WString File(const std::string& name) const
        {
            WriteProjectFile(FolderName() + "/" + name, Text());
            return WString((ProjectFolder() / FolderName() / name).string());
        }

        static std::string FolderName() { return "input"; }

        const uint8_t* data;
        size_t size;
    };

    void PrepareTarget();
    void ReadInput(const Input& input);
    [[gnu::weak]] void WriteSeeds(const std::filesystem::path& folder);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* seeds = std::getenv("VORNEK_FUZZ_SEEDS"); seeds && Vornek::Fuzzing::WriteSeeds)
    {
        Vornek::Fuzzing::WriteSeeds(seeds);
        std::exit(0);
    }
    Vornek::Fuzzing::OpenProjectFolder();
    Vornek::Fuzzing::PrepareTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vornek::Fuzzing::ReadInput(Vornek::Fuzzing::Input(data, size));
    std::error_code ignored;
    std::filesystem::remove_all(Vornek::Fuzzing::ProjectFolder() / Vornek::Fuzzing::Input::FolderName(), ignored);
    return 0;
}
