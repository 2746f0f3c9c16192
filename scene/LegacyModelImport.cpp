// The model asset's import of the earlier chunked model format: model nodes, surfaces with their vertex and index
// arrays, names and materials, bones and animation keys. Every count is bounded by its chunk's data.
#include "scene/ModelBase.h"

#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "image/Material.h"
#include "loaders/Chunk.h"
#include "scene/AnimBone.h"
#include "scene/AnimSkeleton.h"
#include "scene/Bone.h"
#include "scene/Lod.h"
#include "scene/Model.h"
#include "scene/Sequence.h"
#include "scene/Skeleton.h"

#include <algorithm>

namespace Vornek
{
    namespace
    {
        // The ids LoadChunk tells apart. Any other id, such as 9, is reported and passed over, and
        // its children are then loaded without a parent.
        enum ChunkId
        {
            HEADER = 1,
            NODE = 2,
            NODE2 = 3,
            BONE = 4,
            VERTEXARRAY = 5,
            INDEXARRAY = 6,
            PROPERTIES = 7,
            ANIMATIONKEYS = 8,
            SURFACE = 10
        };

        // A surface while its arrays are read; it becomes a mesh of its model once they are all in.
        struct Surface : Object
        {
            std::shared_ptr<Model> model;
            std::vector<Vertex> vertices;
            std::vector<uint32_t> indices;
            // Set once bone indices (kind 7) arrive; weights alone do not set it.
            bool skinned = false;
            // Set by the first array of texture coordinates, so that later ones do not replace it.
            bool texcoordsread = false;
            std::shared_ptr<Material> material;
        };

        // Takes 64 bytes from the stream without a check of its own; the callers make sure that
        // the chunk has them.
        Mat4 ReadMatrix(Stream& stream)
        {
            float values[16];
            for (float& v : values)
                v = stream.ReadFloat();
            return Mat4(values);
        }

        // The bytes of the chunk's data from the stream's position on.
        uint64_t Left(const Core::Chunk& chunk, Stream& stream)
        {
            // A position at or past the end gives 0. A plain subtraction of the unsigned values
            // would wrap round to a huge count and defeat the callers' bounds.
            const uint64_t end = chunk.dataposition + chunk.datasize, at = stream.GetPosition();
            return at < end ? end - at : 0;
        }

        // Text of a property chunk: up to a zero byte, a line feed or a carriage return (CR LF counts as one end).
        String ReadText(Stream& stream, uint64_t end)
        {
            std::string text;
            while (stream.GetPosition() < end)
            {
                const char c = char(stream.ReadByte());
                if (c == 0 || c == '\n')
                    break;
                if (c == '\r')
                {
                    // After a carriage return one more byte is read. A line feed is swallowed, so
                    // "oak\r\npine" gives "oak" and then "pine"; any other byte starts the next
                    // text, and the stream steps back to it.
                    if (stream.GetPosition() < end)
                    {
                        const uint64_t at = stream.GetPosition();
                        if (stream.ReadByte() != '\n')
                            stream.Seek(at);
                    }
                    break;
                }
                text += c;
            }
            return String(text);
        }

        // The file `name` in `folder`; when no file has exactly that name, the first whose name differs only in
        // letter case (the files were made where names ignore case). Empty when neither exists.
        WString FindFileIgnoringCase(const WString& folder, const WString& name)
        {
            const WString prefix = folder.empty() ? WString() : folder + u"/";
            // The exact name is tried first, so it wins when the folder also holds a variant in
            // other letter case.
            if (FileType(prefix + name) == 1)
                return prefix + name;
            const WString lower = name.Lower();
            for (const WString& entry : LoadDir(folder.empty() ? WString(u".") : folder))
                if (entry.Lower() == lower && FileType(prefix + entry) == 1)
                    return prefix + entry;
            return WString();
        }

        // Looks beside the model for a .mat file named after the value's last path part. If there
        // is none, it cuts off a texture suffix and tries again: "maps\oak_diffuse.dds" leads to
        // oak_diffuse.mat and then to oak.mat. Null means that no name matched or that the file
        // found did not load.
        std::shared_ptr<Material> FindMaterial(const WString& value, const WString& modelpath, LoadFlags flags)
        {
            const WString cleaned = value.Replace(u"\\", u"/");
            const WString title = StripAll(cleaned);
            const WString folder = ExtractDir(modelpath);
            // An empty optional means that there is no such file and the search goes on. A file
            // that exists ends the search, whatever LoadMaterial returns.
            const auto tryPath = [&](const WString& stem) -> std::optional<std::shared_ptr<Material>> {
                const WString path = FindFileIgnoringCase(folder, stem + u".mat");
                if (path.empty())
                    return std::nullopt;
                return LoadMaterial(path, flags);
            };
            if (auto found = tryPath(title))
                return *found;
            // Forms with an underscore stand before the bare ones, so "oak_diffuse" is cut to
            // "oak" before "oak_" is tried. The comparison is case-sensitive.
            for (const char16_t* suffix : {u"_diffuse", u"diffuse", u"_diff", u"diff", u"-d", u"_dot3", u"dot3",
                                           u"_normal", u"_norm", u"norm", u"_bump", u"bump"})
            {
                const WString end(suffix);
                // The size test must come first, as the subtraction would wrap for a title shorter
                // than the suffix.
                if (title.size() < end.size() || title.compare(title.size() - end.size(), end.size(), end) != 0)
                    continue;
                if (auto found = tryPath(WString(std::u16string(title.substr(0, title.size() - end.size())))))
                    return *found;
            }
            return nullptr;
        }
    }

    // Loads one chunk and then its children. The object the chunk creates becomes the children's
    // parent, and work that needs their data, such as building meshes and bind matrices, follows
    // after they return. Chunks that are malformed or sit under the wrong parent are skipped; only
    // a bad header gives false, which ends the whole import.
    bool ModelBase::LoadChunk(const Core::Chunk& chunk, std::shared_ptr<Stream> stream, std::shared_ptr<Object> parent,
                              LoadFlags flags, std::shared_ptr<Object> skeletonslot)
    {
        // Each chunk seeks to its own data, so a case may stop reading early without disturbing
        // the chunks after it.
        stream->Seek(chunk.dataposition);
        const bool skipmeshes = (flags & LOAD_SKIP_MESHES) != 0;
        const auto parentmodel = std::dynamic_pointer_cast<Model>(parent);
        const auto parentbone = std::dynamic_pointer_cast<Bone>(parent);
        const auto parententity = std::dynamic_pointer_cast<Entity>(parent);
        const auto surface = std::dynamic_pointer_cast<Surface>(parent);
        // Stays null when the chunk creates nothing, and children that need a parent then skip
        // themselves.
        std::shared_ptr<Object> next;
        std::shared_ptr<Model> node;
        std::shared_ptr<Surface> newsurface;
        auto skeleton = std::dynamic_pointer_cast<Skeleton>(skeletonslot);

        switch (chunk.id)
        {
        case HEADER:
            // A header too short to hold a number counts as version 0 and is refused. The version
            // is used again for the names of animations.
            version = chunk.datasize >= 4 ? stream->ReadInt() : 0;
            if (version != 1 && version != 2)
                return false;
            break;
        case NODE:
        case NODE2:
        {
            node = CreateModel(nullptr);
            if (parententity)
            {
                node->SetParent(parententity, false);
                node->islimb = true;
                if (parententity->kids.empty())
                    Print("Error: Entity hierarchy error.");
            }
            Mat4 m = chunk.datasize >= 64 ? ReadMatrix(*stream) : Mat4();
            // The fourth column of a node's matrix carries its colour, with red, green and blue
            // stored as 1 minus the value: 0.25 in m[0][3] means red 0.75. The column is then
            // reset to 0, 0, 0, 1, which leaves a plain transform for SetMatrix.
            node->SetColor(1 - m[0][3], 1 - m[1][3], 1 - m[2][3], m[3][3], false);
            m[0][3] = m[1][3] = m[2][3] = 0;
            m[3][3] = 1;
            node->SetMatrix(m, false);
            next = node;
            break;
        }
        case BONE:
        {
            if (!parentbone && !parentmodel)
                break;
            // A bone directly under a model is a root and starts the skeleton. Bones below it
            // receive the same skeleton through the recursion.
            if (!parentbone)
            {
                skeleton = CreateSkeleton(nullptr);
                parentmodel->SetSkeleton(skeleton);
            }
            auto bone = std::make_shared<Bone>(parentbone, skeleton);
            Mat4 m = chunk.datasize >= 64 ? ReadMatrix(*stream) : Mat4();
            m[0][3] = m[1][3] = m[2][3] = 0;
            m[3][3] = 1;
            bone->position = m.t.xyz();
            // The scale is uniform and taken from the length of the first axis alone.
            bone->scale = m.i.xyz().Length();
            bone->quaternion = m.GetQuaternion();
            bone->rotation = bone->quaternion.ToEuler();
            bone->matrix = m;
            // Without four more bytes the id is -1, which keeps the bone out of the skeleton's
            // list.
            const int id = Left(chunk, *stream) >= 4 ? stream->ReadInt() : -1;
            bone->id = id;
            // Ids outside one skeleton slot would overwrite the next skeleton's data; such bones are not listed
            // (the skeleton reports them) but stay in the tree.
            if (!skeleton || id < 0 || !skeleton->InsertBone(bone))
            {
                // A bone that was not inserted is linked by hand, under its parent or as the root.
                // For a root, the skeleton and its animation twin are set together.
                if (parentbone)
                    parentbone->kids.push_back(bone);
                else if (skeleton)
                {
                    skeleton->root = bone;
                    skeleton->animSkeleton->root = bone->animBone;
                }
            }
            // The pose fields above hold the local transform, while `matrix` becomes relative to
            // the model. The parent's matrix is already complete, because parents load before
            // their children.
            if (parentbone)
                bone->matrix = m * parentbone->matrix;
            next = bone;
            break;
        }
        case SURFACE:
            // With meshes skipped, `next` stays null, so the array chunks below find no surface
            // and skip themselves too.
            if (skipmeshes || !parentmodel)
                break;
            newsurface = std::make_shared<Surface>();
            newsurface->model = parentmodel;
            next = newsurface;
            break;
        case VERTEXARRAY:
        {
            if (skipmeshes || !surface || Left(chunk, *stream) < 16)
                break;
            const int32_t count = stream->ReadInt(), kind = stream->ReadInt();
            // These two numbers are read only to get past them to the vertex data.
            stream->ReadInt(), stream->ReadInt();
            // Bytes per vertex: three floats for kinds 1 and 2, two floats for kind 3, four single
            // bytes for kinds 7 and 8. So 100 vertices of kind 1 need 1200 bytes after the 16 of
            // the array's header.
            const uint64_t bytes = kind == 1 || kind == 2 ? 12 : kind == 3 ? 8 : kind == 7 || kind == 8 ? 4 : 1;
            // Every vertex needs its bytes in the chunk (at least one, whatever the kind reads).
            if (count < 0 || uint64_t(count) > Left(chunk, *stream) / bytes)
                break;
            // The arrays of a surface fill different fields of the same vertices, and each one
            // sets the count anew.
            surface->vertices.resize(size_t(count));
            if (kind == 3 && surface->texcoordsread)
                break;
            for (Vertex& v : surface->vertices)
                switch (kind)
                {
                case 1:
                    v.position.x = stream->ReadFloat(), v.position.y = stream->ReadFloat(), v.position.z = stream->ReadFloat();
                    break;
                case 2:
                    v.normal.x = stream->ReadFloat(), v.normal.y = stream->ReadFloat(), v.normal.z = stream->ReadFloat();
                    break;
                case 3:
                    v.texcoords.x = stream->ReadFloat(), v.texcoords.y = stream->ReadFloat();
                    break;
                case 7:
                    for (uint8_t& index : v.boneindices)
                        index = stream->ReadByte();
                    break;
                case 8:
                    // The factor is 1/255, so a byte of 255 gives a weight of 1 and 51 gives 0.2.
                    v.boneweights.x = stream->ReadByte() * 0.003921569f, v.boneweights.y = stream->ReadByte() * 0.003921569f;
                    v.boneweights.z = stream->ReadByte() * 0.003921569f, v.boneweights.w = stream->ReadByte() * 0.003921569f;
                    break;
                default:
                    break;
                }
            surface->texcoordsread = surface->texcoordsread || kind == 3;
            surface->skinned = surface->skinned || kind == 7;
            break;
        }
        case INDEXARRAY:
        {
            if (skipmeshes || !surface || Left(chunk, *stream) < 12)
                break;
            const int32_t count = stream->ReadInt();
            stream->ReadInt();
            const int32_t type = stream->ReadInt();
            // Bytes per index for each type; 0 marks a type that cannot be read.
            const uint64_t bytes = type == 2 ? 1 : type == 3 || type == 4 ? 2 : type == 7 ? 4 : 0;
            if (count < 0 || bytes == 0 || uint64_t(count) > Left(chunk, *stream) / bytes)
            {
                // An unknown type drops indices read earlier, whereas a count that is negative or
                // too large leaves them as they were.
                if (count >= 0 && bytes == 0)
                    surface->indices.clear();
                break;
            }
            surface->indices.resize(size_t(count));
            for (uint32_t& index : surface->indices)
                index = bytes == 1 ? stream->ReadByte() : bytes == 2 ? stream->ReadShort() : uint32_t(stream->ReadInt());
            // Exactly 8000 indices do not switch this on; 8001 do.
            if (count > 8000)
                occlusionculling = true;
            break;
        }
        case PROPERTIES:
        {
            if (!parent || Left(chunk, *stream) < 4)
                break;
            const int32_t count = stream->ReadInt();
            const uint64_t end = chunk.dataposition + chunk.datasize;
            // The loop also stops at the end of the data, so an overlong count does no harm, and a
            // negative one reads nothing.
            for (int32_t n = 0; n < count && stream->GetPosition() < end; ++n)
            {
                const String key = ReadText(*stream, end), value = ReadText(*stream, end);
                if (key == "name" && parententity)
                    parententity->name = WString::FromUtf8Lossy(value);
                else if (key == "name" && parentbone)
                    parentbone->name = WString::FromUtf8Lossy(value);
                else if (key == "material" && surface && !value.empty())
                    if (auto material = FindMaterial(WString::FromUtf8Lossy(value), path, flags))
                        surface->material = material;
            }
            break;
        }
        case ANIMATIONKEYS:
        {
            occlusionculling = true;
            if (!parentbone || Left(chunk, *stream) < 4)
                break;
            const int32_t count = stream->ReadInt();
            // Each key is a matrix of 64 bytes, so 30 keys need 1920 bytes.
            if (count <= 0 || uint64_t(count) > Left(chunk, *stream) / 64)
                break;
            auto sequence = std::make_shared<Sequence>();
            sequence->keyframes.resize(size_t(count));
            // The factor is 1/60, so 60 keys give a length of 1.
            sequence->length = float(count) * 0.016666668f;
            for (KeyFrame& key : sequence->keyframes)
            {
                const Mat4 m = ReadMatrix(*stream);
                key.position = m.t.xyz();
                key.rotation = m.GetQuaternion();
                // The scale comes from the bone, not from the key's matrix, so it stays constant
                // through the animation.
                key.scale = parentbone->scale;
            }
            // The name follows the last key, so it can be read only after the loop.
            if (version == 2)
                sequence->name = WString::FromUtf8Lossy(stream->ReadString());
            // The bone and its animation twin share one sequence object, so a change made through
            // either shows in both.
            parentbone->animations.push_back(sequence);
            parentbone->animBone->animations.push_back(sequence);
            break;
        }
        default:
            Print("Unknown chunk in model file.");
            break;
        }

        // The first node becomes the asset's root model. This happens before the children load, so
        // that nested nodes find `model` set and stay limbs.
        if (!model && node)
        {
            model = node;
            node->modelroot = true;
            node->islimb = false;
        }
        for (const Core::Chunk& child : chunk.children)
            if (!LoadChunk(child, stream, next, flags, skeleton))
                return false;

        // The arrays and the material are children of the surface chunk, so the mesh can be built
        // only now.
        if (newsurface)
        {
            // A surface whose indices name missing vertices, or do not make whole triangles, is left out.
            auto mesh = CreateMesh(MESH_TRIANGLES, newsurface->vertices, newsurface->indices);
            if (!mesh)
                Print("Error: Invalid surface in model file \"" + Core::ShownPath(path) + "\".");
            else
            {
                mesh->SetSkinned(newsurface->skinned);
                if (newsurface->material)
                    mesh->SetMaterial(newsurface->material);
                mesh->UpdateBounds();
                mesh->UpdateTangents();
                newsurface->model->AddMesh(mesh, 0);
            }
        }
        if (node)
        {
            // The file lists kids last first.
            const std::vector<std::shared_ptr<Entity>> kids = node->kids;
            for (const auto& kid : kids)
                kid->SetParent(nullptr, false);
            for (auto kid = kids.rbegin(); kid != kids.rend(); ++kid)
                (*kid)->SetParent(node, false);
            node->UpdateBounds(7);
            if (const auto own = node->skeleton; own && own->root)
            {
                // The bind matrices below are inverses of the bones' matrices, so those must be
                // brought up to date first.
                own->root->UpdateMatrix(true);
                // The list can have empty entries, which are passed over.
                for (const auto& bone : own->bones)
                    if (bone)
                    {
                        bone->inverseBindMatrix = bone->matrix.Inverse();
                        // The twin starts from the rest pose, which channels no clip animates keep.
                        Animation::AnimBone& twin = *bone->animBone;
                        twin.inverseBindMatrix = bone->inverseBindMatrix;
                        twin.position = bone->position;
                        twin.quaternion = bone->quaternion;
                        twin.scale = bone->scale;
                        twin.matrix = bone->matrix;
                    }
                // Comes last so that it works with the finished bind matrices.
                own->UpdateGpuData();
            }
        }
        return true;
    }
}
