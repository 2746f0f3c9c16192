// Render materials write their 544-byte records into the device's material buffer, at index x 544, as the shaders
// read them; changes are written once, at the next upload.

#include "GpuFixture.h"

#include "io/Buffer.h"
#include "render/RenderMaterial.h"
#include "render/RenderShader.h"
#include "render/RenderShaderFamily.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/RenderTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace Vornek;
using Render::GPUMaterialRecord;
using Render::RenderMaterial;
using Testing::GpuFixture;

namespace
{
    // Gives the tests a material that is already registered with the manager, a read of its record
    // as it lies in the buffer's mirror, and small textures to put into its slots. A test changes
    // a material through its setters and then calls Uploaded, so what it checks has gone through
    // the real upload and not only through the material's own fields.
    class RenderMaterialsGpu : public GpuFixture
    {
    public:
        std::shared_ptr<RenderMaterial> Material()
        {
            auto material = std::make_shared<RenderMaterial>();
            material->Initialize();
            return material;
        }

        // The record as it lies in the material buffer's mirror after the upload.
        GPUMaterialRecord Uploaded(const RenderMaterial& material)
        {
            // Changes wait in the manager until this call, so a copy taken before it would show
            // the bytes of an earlier upload.
            environment.Manager()->UploadMaterials();
            GPUMaterialRecord record;
            const auto& buffer = device->buffers[2];
            // The buffer has to reach past the end of this record, not just its start: index 3
            // occupies bytes 1632 to 2175, so at least 2176 are needed.
            EXPECT_GE(buffer->GetSize(), uint64_t(material.GetIndex() + 1) * 544);
            // The index is widened before the multiplication, so the byte offset is computed in 64
            // bits.
            std::memcpy(&record, buffer->GetMirror()->Data() + uint64_t(material.GetIndex()) * 544, 544);
            return record;
        }

        // The size is 8 by 4, with unequal sides, so a record that swapped width and height would
        // fail the size check. The format is passed as a plain number and cast.
        std::shared_ptr<Render::RenderTexture> Texture(int format)
        {
            auto texture = std::make_shared<Render::RenderTexture>();
            // An EXPECT rather than an ASSERT, because gtest's ASSERT macros return without a
            // value and cannot be used in a function that returns something.
            EXPECT_TRUE(texture->Initialize(TEXTURE_2D, TextureFormat(format), 8, 4, 1, 0, false, 1, TEXTURE_DEFAULT,
                                            TEXTURE_NEAREST, 1));
            return texture;
        }
    };
}

TEST_F(RenderMaterialsGpu, ANewMaterialsRecordHoldsTheDefaults)
{
    const auto material = Material();
    ASSERT_GT(material->GetIndex(), 0) << "index 0 is reserved";
    const GPUMaterialRecord record = Uploaded(*material);
    // Raw arrays would compare as pointers; copying them into vectors compares the values and
    // prints both sides on a failure.
    EXPECT_EQ(std::vector<float>(record.color, record.color + 4), std::vector<float>({1, 1, 1, 1}));
    EXPECT_EQ(record.roughness, 1.0f);
    EXPECT_EQ(record.metalness, 0.0f);
    EXPECT_EQ(record.refractionindex, 1.5f);
    EXPECT_EQ(record.displacement[0], 0.05f);
    EXPECT_EQ(record.displacement[1], -0.025f);
    EXPECT_EQ(record.flags, 0u);
    // -1 marks a slot without a texture. Zero cannot do so, since the emission case below accepts
    // any value from 0 up as a texture.
    for (int slot = 0; slot < 32; ++slot)
        EXPECT_EQ(record.textures[slot], -1);
    for (const auto& transform : record.transforms)
        EXPECT_EQ(std::vector<float>(transform, transform + 4), std::vector<float>({1, 1, 0, 0}));
    // The upload has to empty the pending set; a material left in it would be written again at the
    // next upload.
    EXPECT_TRUE(environment.Manager()->pendingmaterials.empty());
}

TEST_F(RenderMaterialsGpu, TexturesTransparencyAndEmissionReachTheRecordAsTheShadersReadThem)
{
    // One row of the table: change runs on a fresh material before the upload, check runs on the
    // uploaded record. The material is handed to check as well, because some results, such as
    // blending, live in its settings and not in the record.
    struct Case
    {
        const char* name;
        std::function<void(RenderMaterial&, RenderMaterialsGpu&)> change;
        std::function<void(const GPUMaterialRecord&, const RenderMaterial&)> check;
    };
    const Case cases[] = {
        {"an emission texture without an explicit emission lights fully",
         [](RenderMaterial& m, RenderMaterialsGpu& f) { m.SetTexture(f.Texture(37), 4); },
         [](const GPUMaterialRecord& r, const RenderMaterial&) {
             // Nothing in this case calls SetEmission, so the 1 comes from the texture in slot 4
             // alone.
             EXPECT_EQ(r.emission[0], 1.0f);
             EXPECT_GE(r.textures[4], 0);
             EXPECT_EQ(r.texturesize[0], 8);
             EXPECT_EQ(r.texturesize[1], 4);
         }},
        {"an explicit black emission stays black",
         [](RenderMaterial& m, RenderMaterialsGpu& f) {
             // The texture is set first and would light fully by itself. A zero set by hand must
             // therefore be told apart from an emission that was never set.
             m.SetTexture(f.Texture(37), 4);
             m.SetEmission(0, 0, 0);
         },
         [](const GPUMaterialRecord& r, const RenderMaterial&) { EXPECT_EQ(r.emission[0], 0.0f); }},
        {"a two-channel normal map", [](RenderMaterial& m, RenderMaterialsGpu& f) { m.SetTexture(f.Texture(141), 1); },
         [](const GPUMaterialRecord& r, const RenderMaterial&) { EXPECT_EQ(r.flags & 4u, 4u); }},
        {"a four-channel normal map", [](RenderMaterial& m, RenderMaterialsGpu& f) { m.SetTexture(f.Texture(37), 1); },
         [](const GPUMaterialRecord& r, const RenderMaterial&) { EXPECT_EQ(r.flags & 4u, 0u); }},
        {"transparency blends and sets flag 2", [](RenderMaterial& m, RenderMaterialsGpu&) { m.SetTransparent(true); },
         [](const GPUMaterialRecord& r, const RenderMaterial& m) {
             // Only the one bit is compared, so other flags may change without breaking this case.
             EXPECT_EQ(r.flags & 2u, 2u);
             EXPECT_TRUE(m.GetSettings().blend);
         }},
        {"slot 32 and transform slot 16 change nothing",
         [](RenderMaterial& m, RenderMaterialsGpu& f) {
             // The record has 32 texture slots, 0 to 31, so 32 is the first index past the end.
             // The transforms are tried on both sides of their range, with 16 and -1.
             m.SetTexture(f.Texture(37), 32);
             m.SetTextureTransform(16, Vec4(9, 9, 9, 9), false);
             m.SetTextureTransform(-1, Vec4(9, 9, 9, 9), false);
         },
         [](const GPUMaterialRecord& r, const RenderMaterial&) {
             // A default-constructed record is the reference, and whole arrays are compared, so a
             // stray write into a neighbouring slot is noticed too.
             const GPUMaterialRecord fresh;
             EXPECT_EQ(std::memcmp(&r.textures, &fresh.textures, sizeof(fresh.textures)), 0);
             EXPECT_EQ(std::memcmp(&r.transforms, &fresh.transforms, sizeof(fresh.transforms)), 0);
             EXPECT_EQ(r.parameterblock[0], 0.0f);
         }},
        {"colour, metalness and roughness clamped",
         [](RenderMaterial& m, RenderMaterialsGpu&) {
             m.SetColor(Vec4(0.25f, 0.5f, 0.75f, 0.5f));
             m.metalness = 3;
             m.roughness = -1;
             // Assigning the two fields runs no setter, so the material has to be told of the
             // change by hand.
             m.MarkDirty();
         },
         [](const GPUMaterialRecord& r, const RenderMaterial&) {
             EXPECT_EQ(r.color[2], 0.75f);
             // The 3 comes down to 1 and the -1 comes up to 0, while the colour, already in range,
             // passes through unchanged.
             EXPECT_EQ(r.metalness, 1.0f);
             EXPECT_EQ(r.roughness, 0.0f);
         }},
        {"a texture whose image could not be made reads as none",
         [](RenderMaterial& m, RenderMaterialsGpu&) {
             // Initialize fails for an image of 2^20 by 2^20 texels, yet the object exists and is
             // put into the slot. The record must look at whether there is an image, not at
             // whether the pointer is set.
             auto refused = std::make_shared<Render::RenderTexture>();
             EXPECT_FALSE(refused->Initialize(TEXTURE_2D, TEXTURE_RGBA, 1 << 20, 1 << 20, 1, 0, false, 1,
                                              TEXTURE_DEFAULT, TEXTURE_NEAREST, 1));
             m.SetTexture(refused, 0);
         },
         [](const GPUMaterialRecord& r, const RenderMaterial&) { EXPECT_EQ(r.textures[0], -1); }},
        {"the setters no material sends write their bytes of the record, the aux flag none",
         [](RenderMaterial& m, RenderMaterialsGpu&) {
             // The fourth value, 9, must not arrive: the bytes at offset 44 keep their 1.
             m.SetSpecular(Vec4(0.25f, 0.5f, 0.75f, 9.0f));
             m.SetParameterA(Vec2(1.5f, 2.5f));
             m.SetParameterB(-7);
             m.SetParameterC(3.5f);
             m.SetParameterD(Vec4(4, 5, 6, 7));
             m.SetParameterE(8.5f);
             m.SetParameterF(Vec3(9, 10, 11));
             m.SetIndexOfRefraction(1.25f);
             m.SetRefractionAmount(0.375f);
             m.SetAuxFlag(true);
         },
         [](const GPUMaterialRecord& r, const RenderMaterial& m) {
             // Offsets of the 544-byte record the shaders read.
             const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
             // Reads by byte offset instead of by member name, so a reordered or resized field
             // fails even if the C++ side still agrees with itself. floats(32, 4) covers bytes 32
             // to 47.
             auto floats = [bytes](size_t offset, size_t count) {
                 std::vector<float> values(count);
                 std::memcpy(values.data(), bytes + offset, count * 4);
                 return values;
             };
             int32_t b = 0;
             // The one integer among these values sits between the pair at 48 to 55 and the float
             // at 60, and is copied as an integer because its bits would mean something else as a
             // float.
             std::memcpy(&b, bytes + 56, 4);
             EXPECT_EQ(floats(32, 4), std::vector<float>({0.25f, 0.5f, 0.75f, 1.0f})) << "the fourth stays";
             EXPECT_EQ(floats(48, 2), std::vector<float>({1.5f, 2.5f}));
             EXPECT_EQ(b, -7);
             EXPECT_EQ(floats(60, 1), std::vector<float>({3.5f}));
             EXPECT_EQ(floats(64, 4), std::vector<float>({4, 5, 6, 7}));
             EXPECT_EQ(floats(92, 1), std::vector<float>({8.5f}));
             EXPECT_EQ(floats(96, 3), std::vector<float>({9, 10, 11}));
             EXPECT_EQ(floats(112, 2), std::vector<float>({1.25f, 0.375f}));
             EXPECT_TRUE(m.GetAuxFlag());
         }},
        {"a texture transform", [](RenderMaterial& m, RenderMaterialsGpu&) { m.SetTextureTransform(2, Vec4(2, 3, 0.5f, 0), false); },
         [](const GPUMaterialRecord& r, const RenderMaterial&) {
             EXPECT_EQ(std::vector<float>(r.transforms[2], r.transforms[2] + 4), std::vector<float>({2, 3, 0.5f, 0}));
         }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Each case gets its own material, so a texture or flag from one row cannot leak into the
        // next.
        const auto material = Material();
        test.change(*material, *this);
        test.check(Uploaded(*material), *material);
    }
}

TEST_F(RenderMaterialsGpu, SettingsFollowTheMaterialAndPickTheMaskedShaders)
{
    const auto material = Material();
    // These settings are read straight from the material; no upload is needed for them.
    material->SetDepthMask(false);
    EXPECT_FALSE(material->GetSettings().depthwrite);
    material->SetDepthMask(true);
    material->SetDepthTest(false);
    EXPECT_FALSE(material->GetSettings().depthwrite) << "no depth write without the test";
    material->SetBackfaceCulling(false);
    EXPECT_FALSE(material->GetSettings().cullbackfaces);
    material->SetDrawLast();
    EXPECT_TRUE(material->GetSettings().drawlast);

    const auto family = std::make_shared<Render::RenderShaderFamily>();
    const auto opaque = std::make_shared<Render::RenderShader>(), masked = std::make_shared<Render::RenderShader>(),
               lines = std::make_shared<Render::RenderShader>();
    // The second argument marks the masked variant and the third the kind of primitive. No shader
    // is stored for kind 3, so the lookups below also show what it resolves to.
    family->SetShader(opaque, false, 1, 0, 0, 0, 0);
    family->SetShader(masked, true, 1, 0, 0, 0, 0);
    family->SetShader(lines, false, 2, 0, 0, 0, 0);
    material->SetShaderFamily(family);
    EXPECT_EQ(material->GetShader(0, 3, 0, 0, false), opaque);
    EXPECT_EQ(material->GetShader(0, 2, 0, 0, false), opaque) << "lines fold to the default kind";
    EXPECT_EQ(material->GetShader(0, 2, 0, 0, true), lines);
    // The lookup after this is the same call that gave the opaque shader. The cutoff alone
    // switches it to the masked one, without setting the family again.
    material->SetAlphaCutoff(0.5f);
    EXPECT_EQ(material->GetShader(0, 3, 0, 0, false), masked);
}
