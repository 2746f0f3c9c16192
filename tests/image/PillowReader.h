#pragma once

// Reads an image file with Pillow, in a child Python started with an argument vector: the independent decoder
// that the DDS writer's files are checked against.
#include "platform/ChildProcess.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Vornek::PillowReader
{
    struct Image
    {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba;
    };

    // Prints "width height" on one line, then the RGBA bytes, or "error: ..." when Pillow cannot read the file.
    inline constexpr const char* kScript = R"(import sys
from PIL import Image
try:
    image = Image.open(sys.argv[1])
    image.load()
except Exception as error:
    sys.stdout.write("error: %s\n" % error)
    sys.exit(0)
image = image.convert("RGBA")
sys.stdout.buffer.write(("%d %d\n" % image.size).encode())
sys.stdout.buffer.write(image.tobytes())
)";

    struct Result
    {
        std::optional<Image> image;
        std::string error; // Pillow's refusal, or why the child failed
    };

    inline Result Read(const std::string& path)
    {
        auto child = Platform::StartChildProgram(VORNEK_SYSTEM_PYTHON, {"-c", kScript, path});
        if (!child)
            return {std::nullopt, "cannot start " VORNEK_SYSTEM_PYTHON};
        Platform::ClosePipe(child->input);
        std::vector<char> output, errors;
        bool outputEnded = false, errorsEnded = false;
        while (!outputEnded || !errorsEnded)
        {
            Platform::WaitForPipes(-1, {child->output, child->error}, 100);
            if (!outputEnded)
                Platform::ReadWaitingBytes(child->output, output, outputEnded);
            if (!errorsEnded)
                Platform::ReadWaitingBytes(child->error, errors, errorsEnded);
        }
        Platform::ClosePipe(child->output);
        Platform::ClosePipe(child->error);
        std::optional<int> code;
        while (!(code = Platform::ReapIfEnded(child->id)))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::string text(output.begin(), output.end());
        const std::size_t lineEnd = text.find('\n');
        if (*code != 0 || lineEnd == std::string::npos)
            return {std::nullopt, "python failed: " + std::string(errors.begin(), errors.end())};
        if (text.rfind("error: ", 0) == 0)
            return {std::nullopt, text.substr(0, lineEnd)};
        Image image;
        std::istringstream(text.substr(0, lineEnd)) >> image.width >> image.height;
        image.rgba.assign(output.begin() + std::ptrdiff_t(lineEnd) + 1, output.end());
        return {image, ""};
    }
}
