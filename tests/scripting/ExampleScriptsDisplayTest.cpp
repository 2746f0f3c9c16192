// Every script in examples/ runs in the engine's console for a fixed number of frames (--frames), under the Vulkan
// validation layers, and the window's last frame (--capture) matches the script's golden picture; the run prints no
// "Error:" line (the console prints each validation message as one). The README's list of
// examples names exactly the scripts in the folder.

#include "../support/CommandRun.h"
#include "../support/GoldenImage.h"

#include "platform/NativeImage.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
    struct ExampleRun
    {
        std::string script;
        int frames;
        // Channels may differ this much from the golden picture (the other golden tests' 2, more where a
        // picture is full of fine edges that the software rasteriser places a step apart).
        int tolerance;
        // The sound goes to a wave file (OpenAL Soft's wave writer), which must hold more than silence; the
        // others' sound goes nowhere.
        bool sound = false;
    };

    const std::string ExamplesFolder = std::string(VORNEK_SOURCE_DIR) + "/examples";
    const std::string GoldenFolder = std::string(VORNEK_SOURCE_DIR) + "/tests/scripting/golden";

    using RunResult = Vornek::Testing::CommandRun;

    std::string Quoted(const std::string& text)
    {
        return "'" + text + "'";
    }

    std::string TemporaryPath(const std::string& name)
    {
        return (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))).string();
    }

    // The environment that sends the console's sound to the wave file `wave`, or nowhere when it is empty.
    std::string SoundEnvironment(const std::string& wave)
    {
        if (wave.empty())
            return "ALSOFT_DRIVERS=null ALSOFT_CONF=/dev/null ";
        const std::string config = wave + ".conf";
        std::ofstream(config) << "[general]\ndrivers=wave\n[wave]\nfile=" << wave << "\n";
        return "ALSOFT_DRIVERS=wave ALSOFT_CONF=" + Quoted(config) + " ";
    }

    // The folder the console runs in: its project settings switch on the validation layers with synchronisation
    // validation, as the GPU tests have them; the console fails a run that drew any message from them.
    struct ValidatingSettings
    {
        ValidatingSettings() : folder(TemporaryPath("vornek-examples"))
        {
            std::filesystem::create_directories(folder);
            std::ofstream(folder + "/Vornek.json")
                << R"({"project": {"validationLayers": {"release": ["VK_LAYER_KHRONOS_validation"]}, )"
                << R"("vkValidationFeatures": {"release": [4]}}})" << "\n";
        }
        ~ValidatingSettings() { std::filesystem::remove_all(folder); }
        std::string folder;
    };

    const std::string& ValidatingFolder()
    {
        static const ValidatingSettings settings;
        return settings.folder;
    }

    RunResult RunConsole(const std::string& script, int frames, const std::string& capture, const std::string& wave,
                         const std::string& environment = "")
    {
        const std::string command = "cd " + Quoted(ValidatingFolder()) + " && " + SoundEnvironment(wave) + environment +
                                    Quoted(VORNEK_CONSOLE) + " --frames " + std::to_string(frames) + " --capture " +
                                    Quoted(capture) + " " + Quoted(script) + " 2>&1";
        return Vornek::Testing::RunCommand(command);
    }

    std::vector<uint8_t> ReadRgba(const Vornek::Platform::NativeImage& image)
    {
        std::vector<uint8_t> rgba;
        rgba.reserve(size_t(image.Width()) * size_t(image.Height()) * 4);
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x)
            {
                const uint32_t pixel = image.PremultipliedPixel(x, y);
                rgba.insert(rgba.end(), {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel), 255});
            }
        return rgba;
    }

    // The loudest sample of a wave file's "data" chunk (16-bit or 32-bit float samples), 0 to 1; -1 unreadable.
    float LoudestSample(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const size_t format = bytes.find("fmt "), data = bytes.find("data");
        if (format == std::string::npos || data == std::string::npos || bytes.size() < format + 24)
            return -1.0f;
        uint16_t bits = 0;
        std::memcpy(&bits, bytes.data() + format + 22, 2);
        float loudest = 0.0f;
        for (size_t at = data + 8; at + bits / 8 <= bytes.size(); at += bits / 8)
            if (bits == 32)
            {
                float sample = 0.0f;
                std::memcpy(&sample, bytes.data() + at, 4);
                loudest = std::max(loudest, std::fabs(sample));
            }
            else if (bits == 16)
            {
                int16_t sample = 0;
                std::memcpy(&sample, bytes.data() + at, 2);
                loudest = std::max(loudest, std::fabs(sample / 32768.0f));
            }
            else
                return -1.0f;
        return loudest;
    }

    std::string GoldenName(const std::string& script)
    {
        return "Example_" + std::filesystem::path(script).stem().string();
    }

    class ExampleScriptsDisplay : public testing::TestWithParam<ExampleRun>
    {
    };

    TEST_P(ExampleScriptsDisplay, RunsItsFramesAndMatchesItsGoldenPicture)
    {
        const ExampleRun& example = GetParam();
        const std::string capture = TemporaryPath(GoldenName(example.script)) + ".png";
        const std::string wave = example.sound ? TemporaryPath(GoldenName(example.script)) + ".wav" : "";
        const RunResult run = RunConsole(ExamplesFolder + "/" + example.script, example.frames, capture, wave);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("Error:"), std::string::npos) << run.output;
        if (example.sound)
        {
            EXPECT_GT(LoudestSample(wave), 0.05f) << "the wave file holds only silence";
            std::filesystem::remove(wave);
            std::filesystem::remove(wave + ".conf");
        }
        const auto image = Vornek::Platform::NativeImage::FromPng(capture);
        std::filesystem::remove(capture);
        ASSERT_TRUE(image) << "no capture written\n" << run.output;
        const int worst = Vornek::Testing::CompareWithGolden(GoldenFolder, GoldenName(example.script), image->Width(),
                                                             image->Height(), ReadRgba(*image));
        EXPECT_GE(worst, 0) << "no golden picture " << GoldenName(example.script);
        EXPECT_LE(worst, example.tolerance) << "off the golden picture " << GoldenName(example.script);
    }

    const ExampleRun Examples[] = {
        {"lights.lua", 60, 2},
        {"models.lua", 60, 2},
        {"navigation.lua", 180, 2},
        {"physics.lua", 90, 2},
        {"posteffects.lua", 30, 2},
        {"scenefile.lua", 30, 2},
        {"sound.lua", 40, 2, true},
        {"sprites.lua", 30, 2},
        {"terrain.lua", 30, 2},
        {"widgets.lua", 30, 2},
    };

    INSTANTIATE_TEST_SUITE_P(Examples, ExampleScriptsDisplay, testing::ValuesIn(Examples),
                             [](const testing::TestParamInfo<ExampleRun>& info) {
                                 return std::filesystem::path(info.param.script).stem().string();
                             });

    std::set<std::string> ScriptsInFolder()
    {
        std::set<std::string> scripts;
        for (const auto& entry : std::filesystem::directory_iterator(ExamplesFolder))
            if (entry.path().extension() == ".lua")
                scripts.insert(entry.path().filename().string());
        return scripts;
    }

    // The README's "Examples" section lists a script a line: "- `examples/NAME.lua`: what it shows".
    std::set<std::string> ScriptsInReadme()
    {
        std::ifstream readme(std::string(VORNEK_SOURCE_DIR) + "/README.md");
        std::set<std::string> scripts;
        const std::regex item(R"(^- `examples/([^`]+\.lua)`)");
        bool inside = false;
        for (std::string line; std::getline(readme, line);)
        {
            if (line.rfind("#", 0) == 0)
                inside = line.find("Examples") != std::string::npos;
            std::smatch match;
            if (inside && std::regex_search(line, match, item))
                scripts.insert(match[1].str());
        }
        return scripts;
    }

    std::set<std::string> ScriptsInTable()
    {
        std::set<std::string> scripts;
        for (const auto& example : Examples)
            scripts.insert(example.script);
        return scripts;
    }

    // The runs above are checked by the validation layers only if the console's settings load them: the loader's
    // own report shows the layer inserted.
    TEST(ExampleConsoleDisplay, RunsTheExamplesUnderTheValidationLayers)
    {
        const std::string capture = TemporaryPath("Example_layers") + ".png";
        const RunResult run = RunConsole(ExamplesFolder + "/sprites.lua", 2, capture, "", "VK_LOADER_DEBUG=layer ");
        std::filesystem::remove(capture);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("Insert instance layer \"VK_LAYER_KHRONOS_validation\""), std::string::npos)
            << run.output;
    }

    // An engine error raises a message box; in a counted run nobody would answer it, so the console answers it at
    // once and the run ends with the error instead of waiting (the limit only turns a wait into a failure).
    TEST(ExampleConsoleDisplay, AnEngineErrorEndsACountedRunInsteadOfWaitingOnItsMessageBox)
    {
        const std::string script = TemporaryPath("Example_error") + ".lua";
        std::ofstream(script) << "local window = CreateWindow(\"error\", 0, 0, 160, 120, GetDisplays()[1], "
                                 "WINDOW_TITLEBAR)\nCreateButton(\"Lost\", 0, 0, 80, 20, nil)\n"
                                 "while not window:Closed() do end\n";
        const std::string capture = TemporaryPath("Example_error") + ".png";
        const RunResult run = RunConsole(script, 5, capture, "", "timeout 120 ");
        std::filesystem::remove(script);
        std::filesystem::remove(capture);
        EXPECT_EQ(run.status, 1) << "124 is the limit: the run waited on its box\n" << run.output;
        EXPECT_NE(run.output.find("Message box \"Runtime Error\": Parent must not be NULL"), std::string::npos)
            << run.output;
    }

    // On a machine without a sound device the sound example names the device as what is missing (the engine's own
    // line), blames nothing else, and shows its flying ball in silence to the end.
    TEST(ExampleConsoleDisplay, WithoutASoundDeviceTheSoundExampleSaysSoAndRunsSilently)
    {
        const std::string capture = TemporaryPath("Example_nosound") + ".png";
        const RunResult run =
            RunConsole(ExamplesFolder + "/sound.lua", 40, capture, "", "ALSOFT_DRIVERS=no-such-backend ");
        const auto image = Vornek::Platform::NativeImage::FromPng(capture);
        std::filesystem::remove(capture);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("Error: Failed to initialize sound device."), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("No sound device: the ball flies past without its tone."), std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("tone could not be read"), std::string::npos) << run.output;
        ASSERT_TRUE(image) << "no capture written\n" << run.output;
        const int worst = Vornek::Testing::CompareWithGolden(GoldenFolder, "Example_sound", image->Width(),
                                                             image->Height(), ReadRgba(*image));
        EXPECT_GE(worst, 0) << "no golden picture Example_sound";
        EXPECT_LE(worst, 2) << "the same picture as with sound";
    }

    // What a newcomer from other engines expects: a white surface square to a light of colour 1, with no ambient
    // light, shows white in the window (the swap chain shows values as they are), and half that light half as bright.
    // The light shines along the camera's view onto the box's face towards the camera; the middle pixel is that face.
    TEST(ExampleConsoleDisplay, AWhiteSurfaceFacingALightOfColourOneLooksWhite)
    {
        const std::string script = TemporaryPath("Example_white") + ".lua";
        const std::string capture = TemporaryPath("Example_white") + ".png";
        for (const float light : {1.0f, 0.5f})
        {
            std::ofstream(script)
                << "local window = CreateWindow(\"white\", 0, 0, 160, 120, GetDisplays()[1], WINDOW_TITLEBAR)\n"
                   "local framebuffer = CreateFramebuffer(window)\n"
                   "local world = CreateWorld()\n"
                   "world:SetAmbientLight(0, 0, 0)\n"
                   "local camera = CreateCamera(world)\n"
                   "camera:SetPosition(0, 0, -3)\n"
                   "local box = CreateBox(world)\n"
                   "box:SetMaterial(CreateMaterial())\n"
                   "local sun = CreateDirectionalLight(world)\n"
                   "sun:SetColor("
                << light << ", " << light << ", " << light
                << ")\n"
                   "while not window:Closed() do world:Update() world:Render(framebuffer) end\n";
            const RunResult run = RunConsole(script, 3, capture, "");
            const auto image = Vornek::Platform::NativeImage::FromPng(capture);
            std::filesystem::remove(capture);
            EXPECT_EQ(run.status, 0) << run.output;
            ASSERT_TRUE(image) << "no capture written\n" << run.output;
            const uint32_t middle = image->PremultipliedPixel(image->Width() / 2, image->Height() / 2);
            // Diffuse 1 less the 4 % a dielectric reflects at a right angle, with a little of that as highlight.
            const float expected = 0.97f * light * 255.0f;
            for (const int shift : {16, 8, 0})
                EXPECT_NEAR(float((middle >> shift) & 255u), expected, 8.0f) << "light " << light << ", " << std::hex
                                                                              << middle;
        }
        std::filesystem::remove(script);
    }

    // The models example turns its box about the upright axis, so its sides come round: over a quarter of a turn
    // the box grows wider and narrower as one side or two face the camera, while its height stays (a box spinning in
    // the picture plane would change its height as much as its width).
    TEST(ExampleConsoleDisplay, TheModelsExampleTurnsItsBoxSoItsSidesComeRound)
    {
        // The extent of what is drawn over the clear colour in the picture's left half, where the box stands.
        const auto boxExtent = [](int frames) {
            const std::string capture = TemporaryPath("Example_turn" + std::to_string(frames)) + ".png";
            const RunResult run = RunConsole(ExamplesFolder + "/models.lua", frames, capture, "");
            const auto image = Vornek::Platform::NativeImage::FromPng(capture);
            std::filesystem::remove(capture);
            EXPECT_EQ(run.status, 0) << run.output;
            int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
            for (int y = 0; image && y < image->Height(); ++y)
                for (int x = 0; x < image->Width() / 2; ++x)
                {
                    const uint32_t pixel = image->PremultipliedPixel(x, y);
                    const int r = int((pixel >> 16) & 255u), g = int((pixel >> 8) & 255u), b = int(pixel & 255u);
                    // The clear colour is (0.15, 0.15, 0.2): 38, 38, 51.
                    if (std::abs(r - 38) + std::abs(g - 38) + std::abs(b - 51) > 12)
                    {
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
                }
            return std::pair<float, float>(float(right - left + 1), float(bottom - top + 1));
        };
        std::vector<float> widths, heights;
        for (const int frames : {2, 23, 45, 68, 90})
        {
            const auto [width, height] = boxExtent(frames);
            ASSERT_GT(width, 20.0f) << "no box drawn after " << frames << " frames";
            widths.push_back(width);
            heights.push_back(height);
        }
        const auto spread = [](const std::vector<float>& values) {
            return *std::max_element(values.begin(), values.end()) / *std::min_element(values.begin(), values.end());
        };
        EXPECT_GT(spread(widths), 1.15f) << "its sides come round";
        EXPECT_LT(spread(heights), 1.08f) << "it turns about the upright axis";
    }

    TEST(ExampleScripts, TheReadmeAndTheGoldenTestListEveryScriptOfTheFolder)
    {
        EXPECT_EQ(ScriptsInReadme(), ScriptsInFolder());
        EXPECT_EQ(ScriptsInTable(), ScriptsInFolder());
    }
}
