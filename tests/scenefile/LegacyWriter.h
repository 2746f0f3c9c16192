/*
 * Turns plain records, settings and a terrain into the bytes of one scene file for a chosen
 * version. Test code fills the public fields, builds class payloads with the helper methods, and
 * then calls File, which gathers the sections and puts a header with offsets in front. Names used
 * by records and payloads go through Ref into one shared string table, so the table is written out
 * after the records are serialised, though it stands before them in the file. Version checks
 * decide which fields exist.
 */
#pragma once

// Writes scene files of the earlier binary format field by field, for the importer's tests and fuzz seeds. A file
// is built from plain records; every field a version carries is written, in the order the importer reads them.

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace Vornek::Testing
{
    // A growing byte buffer. Numbers are copied as they lie in memory, so the files have the byte
    // order of the machine that runs the tests.
    class LegacyBytes
    {
    public:
        void Int(int32_t value) { Raw(&value, 4); }
        void Float(float value) { Raw(&value, 4); }
        void Floats(std::initializer_list<float> values)
        {
            for (float value : values)
                Float(value);
        }
        void Ints(int count, int32_t value = 0)
        {
            for (int i = 0; i < count; ++i)
                Int(value);
        }
        void Text(const std::string& text)
        {
            bytes += text;
            bytes.push_back('\0');
        }
        void Line(const std::string& text) { Text(text); }
        void Raw(const void* data, size_t size) { bytes.append(static_cast<const char*>(data), size); }
        void Append(const std::string& more) { bytes += more; }
        size_t Size() const { return bytes.size(); }

        std::string bytes;
    };

    struct LegacyScript
    {
        std::string path;
        // Property name -> a text value (type 0) or, when the text is empty, an int value.
        std::vector<std::pair<std::string, int>> numbers;
    };

    // One entity with its children nested inside. A reference record writes its prefab and, from
    // version 31, its scripts and outputs, but not its name, colour, material or payload. Id,
    // transform and children are written in both cases.
    struct LegacyRecord
    {
        int code = 1;
        int id = 0;
        int shadows = 1;
        float position[3] = {0, 0, 0};
        float rotation[3] = {0, 0, 0};
        float quaternion[4] = {0, 0, 0, 1};
        float scale[3] = {1, 1, 1};
        // Reference records: the prefab file (empty: an entity of the parent's prefab).
        bool reference = false;
        std::string prefab;
        std::string name;
        float color[4] = {1, 1, 1, 1};
        float intensity = 1.0f;
        std::string material;
        int hidden = 0;
        int navobstacle = 0;
        int physicsmode = 1;
        int collisiontype = 0;
        float floatproperty = 0.0f;
        int rangeclass = 3;
        int occlusion = 0;
        int collapse = 0;
        std::vector<LegacyScript> scripts;
        // Output targets of the connection block, as entity ids.
        std::vector<int> outputs;
        // The class payload, written by the payload helpers below.
        std::string payload;
        std::vector<LegacyRecord> children;
        // Replaces the record's own size field when set (damaged files).
        bool forcesize = false;
        // Has an effect from version 10 on, because earlier records have no size field.
        int32_t size = 0;
    };

    struct LegacyLayer
    {
        float slope[3] = {0, 90, 0};
        float height[3] = {-1000, 1000, 0};
        std::string textures[3];
    };

    // n is the number of height samples along a side, and 0 means no terrain. The four alpha maps
    // hold four bytes per texel, one per layer, which covers the 16 layers: layer 9 is byte 1 of
    // map 2.
    struct LegacyTerrain
    {
        int n = 0;
        float spacing[3] = {1, 300, 1};
        std::vector<uint16_t> heights;
        LegacyLayer layers[16];
        // Each map: empty = absent, else n * n * 4 bytes.
        std::vector<uint8_t> alpha[4];
    };

    // These values reach the file from version 16 on, listed from 25, sky from 27 and the fog
    // fields from 43. At lower versions a value set here is left out.
    struct LegacySettings
    {
        float ambient[3] = {0.25f, 0.5f, 0.75f};
        float gravity = -9.8f;
        std::string sky;
        int fogmode = 1;
        float fogcolor[4] = {0.1f, 0.2f, 0.3f, 1.0f};
        float fogangle[2] = {5, 15};
        float fogrange[2] = {2, 80};
        // Item 8 entries (from version 25).
        std::vector<std::string> listed;
    };

    // The payload helpers bake the version's layout and string-table indices into the bytes they
    // return. A payload must therefore come from the same writer as its file, with version and
    // strings not reset in between.
    class LegacyWriter
    {
    public:
        explicit LegacyWriter(int version) : version(version) {}

        int version;
        std::vector<std::string> strings;
        std::vector<LegacyRecord> records;
        LegacySettings settings;
        LegacyTerrain terrain;
        // Texture section: size and count (entries are written as zero bytes).
        int texturesize = 0;
        int texturecount = 0;

        // The string-table index of the text; -1 for the empty text.
        int Ref(const std::string& text)
        {
            if (text.empty())
                return -1;
            // A repeated text gets its old index and new ones go at the end, so indices already
            // stored in payloads stay valid. On a new writer Ref("a"), Ref("b"), Ref("a") return
            // 0, 1, 0.
            for (size_t i = 0; i < strings.size(); ++i)
                if (strings[i] == text)
                    return int(i);
            strings.push_back(text);
            return int(strings.size()) - 1;
        }

        // Payloads.
        std::string Model(const std::string& path, bool limb = false)
        {
            LegacyBytes out;
            // From version 24 two zero ints precede the path index, as they also do for prefabs,
            // scripts and materials.
            if (version >= 24)
                out.Ints(2);
            out.Int(Ref(path));
            out.Int(limb ? 1 : 0);
            return out.bytes;
        }

        // The posteffects flag is stored from version 23 on; before that the argument is dropped.
        std::string Camera(float fov, bool posteffects = true)
        {
            LegacyBytes out;
            out.Floats({fov, 0, 0});
            if (version >= 23)
            {
                out.Int(posteffects ? 1 : 0);
                out.Int(-1);
            }
            if (version >= 38)
                out.Int(-1);
            return out.bytes;
        }

        // Before version 11 the range is not stored. outer goes before inner, and both are left
        // out unless spot is set, so passing them without it changes nothing.
        std::string Light(float range, float outer = 0, float inner = 0, bool spot = false)
        {
            LegacyBytes out;
            if (version >= 11)
            {
                out.Float(range);
                if (spot)
                    out.Floats({outer, inner});
            }
            if (version >= 41)
                out.Float(0);
            return out.bytes;
        }

        // The pixel data is six square faces of n by n texels with four bytes apiece, filled with
        // one value: n = 2 gives 2 * 2 * 4 * 6 = 96 bytes. With n = 0 the payload ends after the
        // size.
        std::string Probe(int n, uint8_t fill = 0)
        {
            LegacyBytes out;
            out.Float(0);
            out.Int(n);
            if (n)
                out.Append(std::string(size_t(n) * size_t(n) * 4 * 6, char(fill)));
            return out.bytes;
        }

        struct BrushFace
        {
            std::vector<int> corners;
            int hidden = 0;
            float translation[2] = {0, 0};
            float rotation = 0;
            float scale[2] = {1, 1};
            float uaxis[4] = {1, 0, 0, 0};
            float vaxis[4] = {0, 0, 1, 0};
            std::string material;
        };

        // Corner indices are written as given, without a range check against the vertices, so a
        // damaged brush can be built as well as a good one.
        std::string Brush(const std::vector<std::array<float, 3>>& vertices, const std::vector<BrushFace>& faces)
        {
            LegacyBytes out;
            out.Int(int(vertices.size()));
            for (const auto& vertex : vertices)
                out.Floats({vertex[0], vertex[1], vertex[2]});
            out.Int(int(faces.size()));
            for (const BrushFace& face : faces)
            {
                out.Int(int(face.corners.size()));
                for (int corner : face.corners)
                {
                    out.Int(corner);
                    out.Floats({0, 0});
                }
                out.Int(face.hidden);
                out.Floats({face.translation[0], face.translation[1], face.rotation, 0, face.scale[0], face.scale[1]});
                out.Int(0);
                // Before version 26 the axes are not stored, so uaxis and vaxis set on a face do
                // not reach the file.
                if (version >= 26)
                {
                    out.Floats({face.uaxis[0], face.uaxis[1], face.uaxis[2], face.uaxis[3]});
                    out.Floats({face.vaxis[0], face.vaxis[1], face.vaxis[2], face.vaxis[3]});
                }
                out.Int(0);
                if (version >= 24)
                    out.Ints(2);
                out.Int(Ref(face.material));
            }
            return out.bytes;
        }

        // A box brush from -half to +half, faces wound outwards, all with the material.
        std::string BoxBrush(float half, const std::string& material = {}, const std::string& top = {})
        {
            const float h = half;
            std::vector<std::array<float, 3>> vertices = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                                                          {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
            // As an example of the winding, the last face goes from 3 to 7 along +z and on to 6
            // along +x. The cross product of those directions is +y, which points out of the box.
            const std::vector<std::vector<int>> corners = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3},
                                                           {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 7, 6, 2}};
            std::vector<BrushFace> faces;
            for (size_t i = 0; i < corners.size(); ++i)
            {
                BrushFace face;
                face.corners = corners[i];
                // Face 5 joins corners 3, 7, 6 and 2, whose y is +half, so it is the upper side.
                // An empty top falls back to material.
                face.material = (i == 5 && !top.empty()) ? top : material;
                faces.push_back(face);
            }
            return Brush(vertices, faces);
        }

        // Children are serialised by recursion and lie inside the parent's body, so they count
        // towards its size.
        std::string Record(const LegacyRecord& record)
        {
            LegacyBytes body;
            body.Int(record.code);
            body.Int(record.id);
            body.Int(0);
            if (version >= 9)
                body.Int(record.shadows);
            Transform(body, record);
            body.Int(record.reference ? 1 : 0);
            if (record.reference)
                ReferenceFields(body, record);
            else
                FullFields(body, record);
            if (version >= 33)
            {
                body.Int(-1);
                body.Int(0);
            }
            body.Int(int(record.children.size()));
            for (const LegacyRecord& child : record.children)
                body.Append(Record(child));
            if (version < 10)
                return body.bytes;
            LegacyBytes out;
            // The size leaves out its own four bytes. At version 10 a childless reference record
            // has 16 bytes up to the shadows field, 36 of transform and 4 each for the flag, the
            // prefab and the child count, so it stores 64 and takes up 68.
            out.Int(record.forcesize ? record.size : int32_t(body.Size()));
            out.Append(body.bytes);
            return out.bytes;
        }

        std::string PropertyBlock(const LegacyRecord& record)
        {
            LegacyBytes out;
            out.Int(int(record.scripts.size()));
            for (const LegacyScript& script : record.scripts)
            {
                if (version >= 24)
                    out.Ints(2);
                out.Int(Ref(script.path));
                out.Int(int(script.numbers.size()));
                for (const auto& [name, value] : script.numbers)
                {
                    out.Int(Ref(name));
                    out.Int(1);
                    out.Int(value);
                }
            }
            // Before version 4 the outputs are dropped. An output takes nine ints, so a block with
            // no scripts and one output is 4 + 12 + 4 + 36 = 56 bytes.
            if (version >= 4)
            {
                out.Ints(3);
                out.Int(int(record.outputs.size()));
                for (int target : record.outputs)
                {
                    out.Int(Ref("OnTouch"));
                    out.Int(-1);
                    out.Int(target);
                    out.Int(Ref("Open"));
                    out.Int(-1);
                    out.Int(1);
                    out.Int(target);
                    out.Int(-1);
                    out.Int(-1);
                }
            }
            return out.bytes;
        }

        std::string File()
        {
            // Records come first because serialising them fills strings. A table written earlier
            // would lack their names, and the stored indices could point past its end.
            LegacyBytes entities;
            entities.Int(int(records.size()));
            for (const LegacyRecord& record : records)
                entities.Append(Record(record));
            const std::string settingsbytes = Settings();
            const std::string terrainbytes = version >= 17 ? Terrain() : std::string();
            LegacyBytes table;
            table.Int(int(strings.size()));
            for (const std::string& text : strings)
                table.Text(text);
            LegacyBytes textures;
            textures.Int(texturesize);
            textures.Int(texturecount);
            // There are two mip chains per counted texture, and a chain halves the side down to 1:
            // size 4 gives 64 + 16 + 4 = 84 bytes. Size 0 must skip the loop, since halving 0 does
            // not reach 1.
            if (texturesize > 0)
                for (int i = 0; i < texturecount * 2; ++i)
                    for (int side = texturesize;; side /= 2)
                    {
                        textures.Append(std::string(size_t(side) * size_t(side) * 4, '\0'));
                        if (side == 1)
                            break;
                    }

            // Five four-byte fields make 20, the two ints from version 17 make 28, and the one
            // from version 28 makes 32. This must match the fields written below, since the
            // offsets build on it.
            const int header = version >= 28 ? 32 : version >= 17 ? 28 : 20;
            const int stringsat = header;
            const int texturesat = stringsat + int(table.Size());
            // The settings have no offset in the header. They follow the textures directly, so
            // their size is added here, and the sections must be appended below in this same
            // order.
            const int entitiesat = texturesat + int(textures.Size()) + int(settingsbytes.size());
            const int terrainat = entitiesat + int(entities.Size());
            LegacyBytes out;
            out.Raw("SCEN", 4);
            out.Int(version);
            out.Int(stringsat);
            out.Int(entitiesat);
            out.Int(texturesat);
            if (version >= 17)
            {
                out.Int(terrainat);
                out.Int(0);
            }
            if (version >= 28)
                out.Int(0);
            out.Append(table.bytes);
            out.Append(textures.bytes);
            out.Append(settingsbytes);
            out.Append(entities.bytes);
            out.Append(terrainbytes);
            return out.bytes;
        }

    private:
        // Before version 21 nine floats hold position, rotation and scale. From 21 a matrix comes
        // last, with rotation and quaternion ahead of it from 35 and separate position and scale
        // from 42, which makes 29 floats.
        void Transform(LegacyBytes& out, const LegacyRecord& record)
        {
            const float* p = record.position;
            const float* r = record.rotation;
            const float* q = record.quaternion;
            const float* s = record.scale;
            if (version < 21)
            {
                out.Floats({p[0], p[1], p[2], r[0], r[1], r[2], s[0], s[1], s[2]});
                return;
            }
            if (version >= 42)
                out.Floats({p[0], p[1], p[2]});
            if (version >= 35)
                out.Floats({r[0], r[1], r[2], q[0], q[1], q[2], q[3]});
            if (version >= 42)
                out.Floats({s[0], s[1], s[2]});
            // The matrix has scale on its diagonal and position in its last row, with no rotation.
            // From version 21 to 34 a rotation set on the record therefore does not reach the
            // file.
            out.Floats({s[0], 0, 0, 0, 0, s[1], 0, 0, 0, 0, s[2], 0, p[0], p[1], p[2], 1});
        }

        void ReferenceFields(LegacyBytes& out, const LegacyRecord& record)
        {
            if (version >= 34)
                out.Int(-1);
            if (version >= 24)
                out.Ints(2);
            out.Int(Ref(record.prefab));
            if (version >= 31)
            {
                const std::string block = PropertyBlock(record);
                out.Int(int(block.size()));
                out.Append(block);
            }
        }

        void FullFields(LegacyBytes& out, const LegacyRecord& record)
        {
            out.Int(Ref(record.name));
            out.Floats({record.color[0], record.color[1], record.color[2], record.color[3]});
            if (version >= 12)
                out.Float(record.intensity);
            out.Floats({0, 0, 0, 0});
            if (version >= 12)
                out.Float(0);
            out.Floats({0, 0, 0, 0});
            if (version >= 24)
                out.Ints(2);
            out.Int(Ref(record.material));
            out.Int(record.hidden);
            out.Int(record.navobstacle);
            if (version >= 5)
                out.Int(record.physicsmode);
            out.Float(0);
            out.Int(0);
            out.Floats({0, 0, 0, 0, 0, 0, 0, 0});
            if (version >= 24)
                out.Ints(2);
            out.Int(-1);
            out.Int(0);
            out.Int(record.collisiontype);
            if (version >= 8)
                out.Float(record.floatproperty);
            if (version >= 15)
                out.Int(record.rangeclass);
            if (version >= 19)
                out.Int(record.occlusion);
            if (version >= 29)
                out.Int(record.collapse);
            // The block is built apart because its size goes in front of it from version 10. The
            // payload comes after it and gets no length of its own.
            const std::string block = PropertyBlock(record);
            if (version >= 10)
                out.Int(int(block.size()));
            out.Append(block);
            out.Append(record.payload);
        }

        // Before version 16 the section is empty. At 16 it takes 24 + 8 + 4 * 36 = 176 bytes, and
        // later versions add fields after those.
        std::string Settings()
        {
            LegacyBytes out;
            if (version < 16)
                return out.bytes;
            const LegacySettings& s = settings;
            out.Floats({s.ambient[0], s.ambient[1], s.ambient[2], 0, 0, s.gravity});
            out.Ints(2);
            for (int i = 0; i < 4; ++i)
            {
                out.Ints(2);
                out.Floats({0, 0, 0, 0, 0, 0, 0});
            }
            if (version >= 22)
                out.Line("ignored");
            if (version == 23 || version == 24)
                out.Line("a;b;c");
            if (version >= 25)
            {
                out.Int(int(s.listed.size()));
                for (const std::string& line : s.listed)
                {
                    out.Line(line);
                    out.Ints(2);
                }
            }
            if (version >= 27)
            {
                out.Line(s.sky);
                out.Ints(2);
            }
            if (version >= 32)
            {
                out.Int(0);
                out.Floats({0, 0, 0, 0, 0});
            }
            if (version >= 43)
            {
                out.Int(s.fogmode);
                out.Floats({s.fogcolor[0], s.fogcolor[1], s.fogcolor[2], s.fogcolor[3], s.fogangle[0], s.fogangle[1],
                            s.fogrange[0], s.fogrange[1]});
            }
            return out.bytes;
        }

        // A resolution of 0 or less ends the section after its first int. Otherwise all 16 layers
        // are written, used or not, with texture paths as inline text and not as string-table
        // indices.
        std::string Terrain()
        {
            LegacyBytes out;
            const LegacyTerrain& t = terrain;
            out.Int(t.n);
            if (t.n <= 0)
                return out.bytes;
            if (version >= 18)
                out.Floats({t.spacing[0], t.spacing[1], t.spacing[2]});
            const size_t texels = size_t(t.n) * size_t(t.n);
            for (size_t i = 0; i < texels; ++i)
            {
                // Missing heights become 0, so a short or empty vector still gives n * n samples,
                // 8192 bytes for n = 64.
                const uint16_t value = i < t.heights.size() ? t.heights[i] : 0;
                out.Raw(&value, 2);
            }
            for (const LegacyLayer& layer : t.layers)
            {
                out.Floats({0, layer.slope[0], layer.slope[1], layer.slope[2], layer.height[0], layer.height[1],
                            layer.height[2]});
                if (version >= 36)
                    out.Float(0);
                if (version >= 37)
                    out.Ints(2);
                for (const std::string& texture : layer.textures)
                {
                    out.Line(texture);
                    if (version >= 24)
                        out.Ints(2);
                }
            }
            if (version >= 40)
                out.Int(0);
            for (const auto& map : t.alpha)
            {
                out.Int(map.empty() ? 0 : 1);
                // The map is written at its real length, so one that is not n * n * 4 bytes, 16384
                // for n = 64, shifts whatever follows it.
                if (!map.empty())
                    out.Raw(map.data(), map.size());
            }
            return out.bytes;
        }
    };
}
