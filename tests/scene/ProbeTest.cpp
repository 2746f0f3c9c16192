/*
 * Checks a probe's fade distances, the textures it accepts, and saving and loading, above all
 * loading a cube map from six face records. The face cases build a block of bytes with matching
 * JSON records, alter the records, and load both through the probe. Results are read from the
 * probe, from the lines its render light ran and from the printed errors. Since a load consumes a
 * stream and the cases change the records, each run makes its own set of faces.
 */
#include "LightTestSupport.h"

#include "image/Pixmap.h"
#include "image/Texture.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"

#include <gmock/gmock.h>

#include <cstring>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{
    class ProbeTest : public LightTest
    {
    protected:
        // A data block of six 4 x 4 RGBA faces (64 bytes each, face i filled with i + 1) after `lead` bytes, and the
        // matching "render" records.
        struct Faces
        {
            // Left standing after the lead bytes, because the offsets in the records count from
            // the stream's position at the load and not from the start of the buffer.
            std::shared_ptr<BufferStream> stream;
            nlohmann::json records = nlohmann::json::array();
        };

        // The lead is not zero by default, so a reader that took the offsets from the start of the
        // buffer would get the wrong bytes.
        static Faces MakeFaces(int lead = 16)
        {
            Faces faces;
            auto buffer = CreateBuffer(uint64_t(lead + 6 * 64));
            for (int face = 0; face < 6; ++face)
            {
                std::memset(buffer->Data() + lead + face * 64, face + 1, 64);
                // The sizes agree: 4 x 4 pixels of 4 bytes make 64, and face 5 starts at 320 and
                // ends at 384, the end of the block.
                faces.records.push_back({{"data", face * 64}, {"datasize", 64}, {"size", {4, 4}}, {"format", int(TEXTURE_RGBA)}});
            }
            faces.stream = CreateBufferStream(buffer);
            faces.stream->Seek(uint64_t(lead));
            return faces;
        }

        // Only the members set here matter to the checks on type and mipmap count, so the texture
        // gets no pixels.
        static std::shared_ptr<Texture> TextureOf(TextureType type, int mipmaps)
        {
            auto texture = std::make_shared<Texture>();
            texture->type = type;
            texture->size = iVec3(4, 4, 1);
            texture->mipcountoverride = mipmaps;
            return texture;
        }
    };

    TEST_F(ProbeTest, ANewProbeHasItsFadeDistancesRangeAndShadowMap)
    {
        auto probe = CreateProbe(world);
        std::vector<float> distances;
        for (int face = 0; face < 6; ++face)
            distances.push_back(probe->GetFadeDistance(face));
        EXPECT_THAT(distances, ElementsAre(0.1f, 0.1f, 0.0f, 0.0f, 0.1f, 0.1f));
        EXPECT_EQ(probe->GetRange(), Vec2(0.1f, 5.01f));
        EXPECT_EQ(probe->GetShadowMapSize(), 256);
        // The probe reaches 0.5 along x, and a point exactly on that edge still counts as inside.
        EXPECT_TRUE(probe->IntersectsPoint(Vec3(0.5f, 0, 0), 0.0f));
        EXPECT_FALSE(probe->IntersectsPoint(Vec3(0.6f, 0, 0), 0.0f));
    }

    TEST_F(ProbeTest, FadeDistancesOutsideTheSixFacesAreIgnoredOrRefused)
    {
        auto probe = CreateProbe(world);
        Settle();
        // Faces run from 0 to 5. Setting 6 or -1 is ignored, and 0.1 is what face 0 already has,
        // so none of the three calls sends a line. Reading face 6 throws instead.
        probe->SetFadeDistance(1.0f, 6);
        probe->SetFadeDistance(1.0f, -1);
        probe->SetFadeDistance(0.1f, 0);
        EXPECT_THAT(LightLines(probe), IsEmpty());
        EXPECT_EQ(Testing::ErrorOf([&] { probe->GetFadeDistance(6); }), "Index out of range.");
        probe->SetFadeDistance(2.0f, CUBEMAP_NEGATIVEY);
        EXPECT_EQ(probe->GetFadeDistance(CUBEMAP_NEGATIVEY), 2.0f);
        EXPECT_EQ(LightLines(probe).size(), 1u);
    }

    TEST_F(ProbeTest, OnlyACubeMapWithMipmapsIsAccepted)
    {
        auto probe = CreateProbe(world);
        Settle();
        struct Case
        {
            TextureType type;
            int mipmaps;
            const char* error;
        };
        // The 2D texture has mipmaps enough and fails on its type alone; the cube with a single
        // level fails on its count. Only the last case reaches the render light, hence one line
        // after the loop.
        for (const Case& c : {Case{TEXTURE_2D, 3, "Error: Texture must be a cube map."},
                              Case{TEXTURE_CUBE, 1, "Error: Texture must contain full mipmap chain."}, Case{TEXTURE_CUBE, 2, nullptr}})
        {
            PrintedLines printed;
            probe->SetTexture(TextureOf(c.type, c.mipmaps));
            if (c.error)
                EXPECT_THAT(printed.lines, ElementsAre(c.error));
            else
                EXPECT_THAT(printed.lines, IsEmpty());
        }
        EXPECT_EQ(LightLines(probe, "RenderLight::SetProbeTexture").size(), 1u);
        // Called before the lines are gathered, so that anything it prints is not counted for the
        // call below.
        probe->SetTexture(nullptr);
        PrintedLines printed;
        probe->SetRenderTexture(nullptr, 1);
        EXPECT_EQ(printed.lines.size(), 1u);
        EXPECT_THAT(LightLines(probe, "RenderLight::SetProbeTarget"), IsEmpty());
    }

    TEST_F(ProbeTest, SavedFadeDistancesComeBackAndTheOlderKeyIsRead)
    {
        auto probe = CreateProbe(world);
        probe->SetFadeDistance(3.0f, 2);
        nlohmann::json entry = nlohmann::json::object();
        probe->Save(entry, nullptr, nullptr, 0);
        auto loaded = CreateProbe(world);
        ASSERT_TRUE(loaded->Load(entry, nullptr, nullptr, 0));
        EXPECT_EQ(loaded->GetFadeDistance(2), 3.0f);

        // The last entry is text, not a number. The load still succeeds: faces 0 to 4 take their
        // values, face 5 keeps its default of 0.1, and one line is printed.
        nlohmann::json older = nlohmann::json::parse(R"({"probe": {"fadeDistance": [1, 2, 3, 4, 5, "six"]}})");
        auto old = CreateProbe(world);
        PrintedLines printed;
        ASSERT_TRUE(old->Load(older, nullptr, nullptr, 0));
        EXPECT_EQ(old->GetFadeDistance(4), 5.0f);
        EXPECT_EQ(old->GetFadeDistance(5), 0.1f);
        EXPECT_EQ(printed.lines.size(), 1u);
        auto copy = std::dynamic_pointer_cast<Probe>(old->Copy(world, false, false));
        EXPECT_EQ(copy->GetFadeDistance(4), 5.0f);
    }

    TEST_F(ProbeTest, SixGoodFacesBecomeTheCubeMap)
    {
        Faces faces = MakeFaces();
        nlohmann::json entry = {{"probe", {{"render", faces.records}}}};
        auto probe = CreateProbe(world);
        Settle();
        ASSERT_TRUE(probe->Load(entry, faces.stream, nullptr, 0));
        // Face 5 is filled with the byte 6, so the pixel reads the same in either byte order.
        EXPECT_EQ(probe->GetFaceImage(5)->ReadPixel(0, 0), 0x06060606u);
        EXPECT_EQ(LightLines(probe, "RenderLight::SetProbeTexture").size(), 1u);
    }

    // Whole numbers written as 64.0 are the integers they stand for in every member of a face record; a fraction
    // that is not zero in any of them fails the load as damaged data.
    TEST_F(ProbeTest, FaceRecordsTakeIntegersWrittenWithAZeroFraction)
    {
        const char* incomplete = "Error: Incomplete probe data.";
        for (const char* member : {"data", "datasize", "size", "format"})
            for (const bool whole : {true, false})
            {
                SCOPED_TRACE(std::string(member) + (whole ? " as a float" : " with a fraction"));
                Faces faces = MakeFaces();
                for (auto& record : faces.records)
                {
                    nlohmann::json& value = record[member];
                    const auto shift = [whole](const nlohmann::json& number) {
                        // Adding to a double makes the JSON number a float even when 0.0 is added:
                        // 64 becomes 64.0, or 64.5 with a fraction.
                        return nlohmann::json(number.get<double>() + (whole ? 0.0 : 0.5));
                    };
                    // The size is a pair, so both of its numbers are shifted; the other members
                    // are single numbers.
                    value = value.is_array() ? nlohmann::json::array({shift(value[0]), shift(value[1])}) : shift(value);
                }
                nlohmann::json entry = {{"probe", {{"render", faces.records}}}};
                auto probe = CreateProbe(world);
                Settle();
                PrintedLines printed;
                EXPECT_EQ(probe->Load(entry, faces.stream, nullptr, 0), whole);
                if (whole)
                {
                    const auto image = probe->GetFaceImage(5);
                    ASSERT_NE(image, nullptr);
                    EXPECT_EQ(image->ReadPixel(0, 0), 0x06060606u);
                }
                else
                    EXPECT_THAT(printed.lines, ::testing::Contains(std::string(incomplete)));
            }
    }

    // Damaged face records: the load fails with one error line, reads nothing outside the block and allocates
    // nothing for sizes the block cannot hold.
    TEST_F(ProbeTest, DamagedFaceRecordsFailTheLoad)
    {
        struct Case
        {
            const char* name;
            std::function<void(nlohmann::json&)> damage;
            const char* error;
        };
        const char* incomplete = "Error: Incomplete probe data.";
        const std::vector<Case> cases = {
            {"size mismatch", [](nlohmann::json& r) { r[2]["datasize"] = 63; }, incomplete},
            {"offset past the block", [](nlohmann::json& r) { r[5]["data"] = 6 * 64; }, incomplete},
            {"huge offset", [](nlohmann::json& r) { r[5]["data"] = uint64_t(1) << 63; }, incomplete},
            {"negative offset", [](nlohmann::json& r) { r[1]["data"] = -64; }, incomplete},
            {"fractional offset", [](nlohmann::json& r) { r[1]["data"] = 64.5; }, incomplete},
            {"huge image", [](nlohmann::json& r) {
                 // The data size matches this image, 65535 x 65535 x 4 bytes, so only the length
                 // of the block can rule it out. Widening to 64 bits first keeps the product from
                 // overflowing an int.
                 r[0]["size"] = {65535, 65535};
                 r[0]["datasize"] = uint64_t(65535) * 65535 * 4;
             }, incomplete},
            {"unknown format", [](nlohmann::json& r) { r[3]["format"] = 99999; }, incomplete},
            {"unequal faces", [](nlohmann::json& r) {
                 // 2 x 8 pixels still make 64 bytes, so the record passes the size check and fails
                 // on its shape, with an error of its own.
                 r[4]["size"] = {2, 8};
             }, "Error: Probe faces must be square images of one size and format."},
        };
        for (const Case& c : cases)
        {
            Faces faces = MakeFaces();
            c.damage(faces.records);
            nlohmann::json entry = {{"probe", {{"render", faces.records}}}};
            auto probe = CreateProbe(world);
            PrintedLines printed;
            EXPECT_FALSE(probe->Load(entry, faces.stream, nullptr, 0)) << c.name;
            EXPECT_THAT(printed.lines, ::testing::Contains(std::string(c.error))) << c.name;
        }
        Faces five = MakeFaces();
        // A missing record is not damage: with five faces the load succeeds and prints nothing.
        five.records.erase(5);
        nlohmann::json entry = {{"probe", {{"render", five.records}}}};
        PrintedLines printed;
        EXPECT_TRUE(CreateProbe(world)->Load(entry, five.stream, nullptr, 0));
        EXPECT_THAT(printed.lines, IsEmpty());
    }

    TEST_F(ProbeTest, ScriptsSetFadeDistancesByFace)
    {
        // The script passes the distance first and the face second, as in C++. A probe made
        // without a world still gets its render light.
        lua->script("probe = CreateProbe(world) probe:SetFadeDistance(4, CUBEMAP_NEGATIVEZ) made = ProbeClass.new()");
        EXPECT_EQ(lua->get<std::shared_ptr<Probe>>("probe")->GetFadeDistance(CUBEMAP_NEGATIVEZ), 4.0f);
        EXPECT_NE(lua->get<std::shared_ptr<Probe>>("made")->GetRenderLight(), nullptr);
    }
}
