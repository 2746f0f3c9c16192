// Material files of the earlier generation, written here as their editors wrote them (Windows line ends and
// paths included), read into materials.
#include "tests/loaders/LoaderTestSupport.h"

#include "image/DdsWriter.h"
#include "image/Material.h"
#include "image/Texture.h"
#include "loaders/MATMaterialLoader.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Feeds small material texts to the loader through files in a project folder and checks the
    // colour, textures, flags and kept properties of the material that comes back. The fixture's
    // Load writes the text, gives the material its path and hands both to the loader, while
    // WriteTexture puts an image on disk beforehand, since textures are looked for during the
    // load. The last test goes through the engine's own LoadMaterial instead of the fixture's
    // loader.
    class MatLoaderTest : public ImageAssetTest
    {
    protected:
        // The material read from the text saved as `name`; null when the loader said false.
        std::shared_ptr<Material> Load(const std::string& text, const std::string& name = "Materials/rock.mat")
        {
            // The stream and the material both carry the written file's path, so the extension and
            // the folder the tests rely on agree whichever of the two the loader asks.
            const std::string path = project.Write(name, text);
            auto material = CreateMaterial();
            material->path = WString(path);
            return loader.Load(ReadFile(WString(path)), material, LOAD_DEFAULT) ? material : nullptr;
        }

        void WriteTexture(const std::string& relative)
        {
            // "elsewhere.dds" has no folder part and goes to the project root;
            // "Materials/Rock.dds" needs "Materials" made first.
            if (relative.find('/') != std::string::npos)
                project.MakeFolder(relative.substr(0, relative.rfind('/')));
            // A failed ASSERT leaves only this helper, and the calling test goes on. The 64
            // pattern bytes are 4 x 4 texels of four bytes.
            ASSERT_TRUE(SaveTexture(WString(project.Path(relative)), TEXTURE_2D,
                                    {PixmapOf(4, 4, TEXTURE_RGBA, Pattern(64))}));
        }

        Core::MATMaterialLoader loader;
    };
}

TEST_F(MatLoaderTest, SettingsReadCaseInsensitivelyWithSpacesAndWindowsLineEnds)
{
    WriteTexture("Materials/Rock.dds");
    // The name ends in .txt, so the header line alone gets this text accepted. The last line has
    // no "=" and must not fail the load.
    auto material = Load("//Halvane Material File\r\nDiffuse = 1,0.5, 0.25 ,1\r\n"
                         "texture0=\"Materials\\Rock.dds\"\r\nCastShadows=0\r\ncullbackfaces = 0\r\n"
                         "note = a = b\r\nnot a setting\r\n",
                         "Materials/rock.txt");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetColor(), Vec4(1, 0.5f, 0.25f, 1));
    ASSERT_NE(material->GetTexture(0), nullptr);
    EXPECT_EQ(material->GetTexture(0)->format, TEXTURE_RGBA);
    EXPECT_FALSE(material->GetShadow());
    EXPECT_FALSE(material->GetBackFaceCulling());
    // Every setting is kept as text; only what lies between the first two "=" is the value.
    EXPECT_EQ(material->properties["diffuse"].to_string(), "\"1,0.5, 0.25 ,1\"");
    // to_string adds the quotes; the value itself loses the spaces around it, while those inside
    // the colour list stay.
    EXPECT_EQ(material->properties["note"].to_string(), "\"a\"");
}

TEST_F(MatLoaderTest, TheHeaderOrTheExtensionTellsTheFile)
{
    struct Case
    {
        const char* text;
        const char* name;
        bool taken;
    };
    // A file needs the header or the .mat extension in either case, and a setting as well: the
    // empty file, the bare header and the JSON and XML texts, none of which holds a "=", are
    // refused.
    const Case cases[] = {
        {"diffuse=1,1,1,1\n", "a.mat", true},
        {"diffuse=1,1,1,1\n", "a.MAT", true},
        {"diffuse=1,1,1,1\n", "a.txt", false},
        {"//Halvane Material File\ndiffuse=1,1,1,1\n", "a.txt", true},
        {"", "a.mat", false},
        {"//Halvane Material File\n", "a.txt", false},
        {"{\"material\": {}}", "a.mat", false},
        {"<material/>", "a.mat", false},
        {"//Halvane Material File\n{\"material\": {}}", "a.txt", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Load(c.text, c.name) != nullptr, c.taken);
    }
    // Nothing clears the printed lines between the cases, so this one check covers all nine loads.
    EXPECT_FALSE(PrintedLines::AnyStartsWith("Error"));
}

TEST_F(MatLoaderTest, BlendModesAndShadersActAfterTheLastLine)
{
    struct Case
    {
        const char* text;
        float alpha;
        bool transparent, alphamask, shadow, emission;
    };
    // In the first row a diffuse alpha of 0.9 follows blendmode=4, yet 0.5 is expected: a mode
    // applied on its own line would be overwritten by the later colour. The emission shader
    // likewise needs the diffuse line below it.
    const Case cases[] = {
        {"blendmode=4\ndiffuse=1,0.5,0.25,0.9\n", 0.5f, true, false, true, false},
        {"blendmode=1\n", 1, true, false, true, false},
        {"diffuse=0.5,0.25,1,1\nblendmode=3\n", 1, false, false, true, true},
        {"blendmode=5\n", 1, false, false, false, false},
        {"shader=\"Shaders\\Model\\Leaves.shader\"\n", 1, false, true, true, false},
        {"shader=abstract/alphamask_diffuse.shader\n", 1, false, true, true, false},
        {"shader=abstract/emission.shader\ndiffuse=0.5,0.25,1,1\n", 1, false, false, true, true},
        {"alphamask=1\n", 1, false, true, true, false},
        {"alphamask=2\ndiffuse=1,1,1\n", 1, false, false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto material = Load(c.text);
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetColor().w, c.alpha);
        EXPECT_EQ(material->GetTransparent(), c.transparent);
        EXPECT_EQ(material->GetAlphaMask(), c.alphamask);
        EXPECT_EQ(material->GetShadow(), c.shadow);
        // A false here only asks that the emission differ from 0.5, 0.25, 1.
        EXPECT_EQ(material->GetEmission() == Vec3(0.5f, 0.25f, 1), c.emission);
    }
}

TEST_F(MatLoaderTest, TexturesComeFromTheMaterialsOwnFolderOnly)
{
    WriteTexture("Materials/normal.dds");
    WriteTexture("elsewhere.dds");
    // Only the last part of a texture name counts: "Textures/Deep/normal.dds" is looked for as
    // "Materials/normal.dds", which exists.
    auto material = Load("texture1=Textures/Deep/normal.dds\ntexture0=../elsewhere.dds\n");
    ASSERT_NE(material, nullptr);
    EXPECT_NE(material->GetTexture(1), nullptr);
    // "../elsewhere.dds" is the file name "elsewhere.dds" in the material's folder, which has none.
    EXPECT_EQ(material->GetTexture(0), nullptr);
    // The message quotes the name as the material wrote it, not the shortened one that was looked
    // for.
    EXPECT_TRUE(PrintedLines::Contains("Error: Texture \"../elsewhere.dds\" not found."));
}

TEST_F(MatLoaderTest, TheEngineReadsLegacyMaterialFiles)
{
    project.Write("Materials/old.mat", "diffuse=0.25,0.5,0.75,1\n");
    // A project-relative name and no loader given: this passes only if the engine itself picks a
    // loader that reads such files.
    auto material = LoadMaterial(u"Materials/old.mat");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetColor(), Vec4(0.25f, 0.5f, 0.75f, 1));
}
