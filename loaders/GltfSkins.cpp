// glTF skins and animations: the loaded node tree becomes one model with a skeleton of one bone per entity, skinned
// meshes re-posed to the tree's rest pose, rigid meshes of nodes bound to their bone, and one sequence per glTF
// animation on every bone.
#include "loaders/GLTFModelLoader.h"

#include "scene/Bone.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelBase.h"
#include "scene/Sequence.h"
#include "scene/Skeleton.h"

#include <cmath>

namespace Vornek::Core
{
    using namespace GltfJson;

    namespace
    {
        // Keyframes of one sequence at most; longer animations are sampled at this many points.
        constexpr uint64_t MaxKeys = 4096;

        // Keyframe memory of one load's animations: every bone takes a keyframe at every sample of every animation,
        // so a few keys shared by many animations could otherwise ask for gigabytes. A file may use a floor (enough
        // for one animation of the most bones and samples), and more as its own bytes justify, up to a fixed cap.
        constexpr uint64_t KeyframeMemoryFloor = uint64_t(64) << 20;
        constexpr uint64_t KeyframeMemoryPerFileByte = 256;
        constexpr uint64_t KeyframeMemoryCap = uint64_t(256) << 20;
        static_assert(KeyframeMemoryFloor >= uint64_t(Skeleton::MaxBones) * (MaxKeys + 1) * sizeof(KeyFrame));

        // Gives the keyframe bytes one load may use. External buffers are added to streambytes;
        // the binary chunk and "data:" buffers are left out, as they are embedded in the file
        // rather than loaded beside it.
        uint64_t KeyframeBudget(const GltfDocument& document, uint64_t streambytes)
        {
            uint64_t bytes = streambytes;
            for (const GltfBuffer& buffer : document.buffers)
                if (buffer.bytes && buffer.bytes != document.binary && buffer.uri.compare(0, 5, "data:") != 0)
                    bytes += buffer.bytes->size();
            // Clamping before the multiplication keeps the product far inside 64 bits, whatever
            // the buffer sizes add up to. For 100,000 bytes the result is 25,600,000 on top of the
            // floor of 67,108,864, together 92,708,864; from 786,432 bytes on, the cap applies.
            const uint64_t justified = std::min(bytes, KeyframeMemoryCap) * KeyframeMemoryPerFileByte;
            return std::min(KeyframeMemoryCap, KeyframeMemoryFloor + justified);
        }

        Vec3 PointThrough(const Vec3& p, const Mat4& m)
        {
            return m * p;
        }

        Vec3 DirectionThrough(const Vec3& n, const Mat4& m)
        {
            // A w of 0 leaves the translation out, since a direction has no place. The result is
            // brought back to unit length because the matrix may scale.
            const Vec4 d = m.Transform(Vec4(n.x, n.y, n.z, 0));
            return Vec3(d.x, d.y, d.z).Normalize();
        }

        // An inverse bind matrix of glTF's space in the engine's mirrored one.
        Mat4 Mirrored(Mat4 m)
        {
            // The entries with exactly one x among row and column change sign, the same rule
            // ApplyTransform uses for node matrices. A translation of (2, 3, 4) becomes (-2, 3,
            // 4), while i.x would be negated twice and so stays.
            m.i.y = -m.i.y, m.i.z = -m.i.z, m.j.x = -m.j.x, m.k.x = -m.k.x, m.t.x = -m.t.x;
            return m;
        }

        // BindSkin leaves vertices without a positive weight as they are; blending them would sum
        // up nothing and move them to the origin.
        bool AnyWeight(const Vertex& v)
        {
            return v.boneweights.x > 0 || v.boneweights.y > 0 || v.boneweights.z > 0 || v.boneweights.w > 0;
        }

        // The keys of one channel, with values[n] belonging to times[n]. Sample needs at least one
        // key and ascending times, both of which ReadChannel checks before it accepts a channel.
        struct Keys
        {
            std::vector<float> times;
            std::vector<Vec4> values;
            bool step = false;
        };

        // The value of a channel at time t: linear (positions) or spherical (rotations) between the keys around t,
        // the previous key's for STEP samplers.
        Vec4 Sample(const Keys& keys, float t, bool rotation)
        {
            const auto& times = keys.times;
            // The first key strictly later than t. With times 0, 1, 2 and t = 1 this is index 2,
            // so the key before it is the one at 1 and its value comes out exactly. Of several
            // keys at the same time, the last one counts from that time on.
            size_t next = size_t(std::upper_bound(times.begin(), times.end(), t) - times.begin());
            if (next == 0)
                return keys.values.front();
            // Past the last key its value is held, as the first key's value is held before it. A
            // STEP sampler takes the same way out between keys.
            if (next >= times.size() || keys.step)
                return keys.values[next - 1];
            const size_t previous = next - 1;
            const float span = times[next] - times[previous];
            // With keys at 0 and 2 and t = 0.5, f is 0.25, which gives three quarters of the
            // earlier value and one quarter of the later.
            const float f = span > 0 ? (t - times[previous]) / span : 1.0f;
            const Vec4& a = keys.values[previous];
            const Vec4& b = keys.values[next];
            if (rotation)
            {
                const Quat q = Quat(a.x, a.y, a.z, a.w).Slerp(Quat(b.x, b.y, b.z, b.w), f);
                return Vec4(q.x, q.y, q.z, q.w);
            }
            return a * (1.0f - f) + b * f;
        }
    }

    void GLTFModelLoader::ReadInverseBinds(Context& context, const GltfSkin& skin, std::vector<Mat4>& matrices)
    {
        // The list gets one matrix per joint before anything is read, so BindSkin can index it by
        // joint even when the accessor is absent or refused.
        matrices.assign(skin.joints.size(), Mat4());
        if (skin.inversebindmatrices < 0)
            return;
        GltfElements elements;
        std::string error;
        if (!context.document.Elements(skin.inversebindmatrices, elements, error))
        {
            // A bad accessor is a notice in the messages, not a failure: context.error stays unset
            // and the skin goes on with the default matrices.
            context.document.messages.insert(WString(error));
            return;
        }
        // The count must match exactly, as matrix n is written to the place of joint n below.
        if (elements.components != 16 || elements.componenttype != 5126 || elements.count != skin.joints.size())
        {
            context.document.messages.insert(
                u"Error: Skin inverse bind matrices must be as many floating-point 4x4 matrices as the skin's joints.");
            return;
        }
        for (uint64_t n = 0; n < elements.count; ++n)
        {
            float m[16];
            for (int k = 0; k < 16; ++k)
                m[k] = elements.Float(n, k);
            matrices[size_t(n)] = Mirrored(Mat4(m));
        }
    }

    bool GLTFModelLoader::BuildBones(Context& context, Skeleton& skeleton, const std::shared_ptr<Model>& root,
                                     const std::shared_ptr<Entity>& entity, const std::shared_ptr<Bone>& parent)
    {
        // Bone ids are stored in vertices as uint8_t, so a larger skeleton could not be addressed.
        // The check runs before the bone is added, and the count covers all entities of the tree,
        // not just the joints of skins.
        if (skeleton.CountBones() >= Skeleton::MaxBones)
            return context.error = "Error: A skinned or animated glTF model may have 256 nodes at most.", false;
        const auto bone = skeleton.AddBone(parent);
        bone->name = entity->name;
        // The extra root that BuildTree makes for several scene roots has no node, so its bone is
        // not entered in boneofnode and no joint or channel can refer to it.
        const auto node = context.nodeofentity.find(entity.get());
        if (node != context.nodeofentity.end())
            context.boneofnode[node->second] = bone->id;
        // The root entity's transform is not copied into its bone, because the model itself goes
        // on carrying it. The bones below take their pose relative to their parent.
        if (parent)
        {
            bone->position = entity->position;
            bone->rotation = entity->rotation;
            bone->quaternion = entity->quaternion;
            // A bone has one scale factor, so the three axes are averaged: (1, 2, 3) becomes 2.
            bone->scale = (entity->scale.x + entity->scale.y + entity->scale.z) * 0.33333334f;
            const auto model = std::dynamic_pointer_cast<Model>(entity);
            // Nodes with a skin are left out here, as their vertices follow the skin's joints and
            // are handled by BindSkin.
            const bool rigid = model && node != context.nodeofentity.end() &&
                               context.document.nodes[size_t(node->second)].skin < 0;
            if (rigid)
            {
                // The node's meshes move to the root, bound wholly to this bone; each node gets its own copies.
                const Mat4 toroot = root->GetMatrix(true).Inverse() * model->GetMatrix(true);
                for (const auto& lod : model->lods)
                    for (const auto& mesh : lod->meshes)
                    {
                        auto copy = mesh->Copy();
                        std::vector<Vertex> vertices = copy->vertices;
                        for (Vertex& v : vertices)
                        {
                            // The vertices were relative to their node and must now be relative to
                            // the root. If the node sits 5 along x from an unrotated, unscaled
                            // root, a vertex at x = 1 moves to x = 6.
                            v.position = PointThrough(v.position, toroot);
                            v.normal = DirectionThrough(v.normal, toroot);
                            v.boneindices[0] = uint8_t(bone->id);
                            v.boneindices[1] = v.boneindices[2] = v.boneindices[3] = 0;
                            v.boneweights = Vec4(1, 0, 0, 0);
                        }
                        // The vertices were edited in a separate list, so they must be handed back
                        // before the tangents are computed from them.
                        copy->SetVertices(vertices);
                        copy->SetSkinned(true);
                        copy->UpdateTangents();
                        copy->MarkModified();
                        // A parent exists in this branch, so the model is not the root, and adding
                        // here does not grow the lists being walked.
                        root->AddMesh(copy, 0);
                    }
                // Once emptied, the node no longer draws its meshes a second time beside the
                // copies, and PruneEmptyNodes can remove it.
                model->Clear();
            }
        }
        // Walks a copy of the list. A parent's bone is added before those of its kids, which are
        // attached to it.
        const auto kids = entity->kids;
        for (const auto& kid : kids)
            if (!BuildBones(context, skeleton, root, kid, bone))
                return false;
        return true;
    }

    // Rewrites the meshes of nodes that use skin s, from the file's bind pose to the tree's rest
    // pose and from joint numbers to bone ids. It runs once per skin over the whole tree, and the
    // bones' matrices must be up to date by then.
    void GLTFModelLoader::BindSkin(Context& context, Skeleton& skeleton, const std::shared_ptr<Entity>& entity, int s,
                                   const std::vector<Mat4>& matrices)
    {
        const GltfSkin& skin = context.document.skins[size_t(s)];
        const auto node = context.nodeofentity.find(entity.get());
        const auto model = std::dynamic_pointer_cast<Model>(entity);
        if (model && node != context.nodeofentity.end() && context.document.nodes[size_t(node->second)].skin == s)
        {
            // Each joint's bone and the matrix from the bind pose into the rest pose of the tree.
            std::vector<int> bones(skin.joints.size(), -1);
            std::vector<Mat4> repose(skin.joints.size());
            const Mat4 fromroot = context.rootmatrix.Inverse();
            for (size_t j = 0; j < skin.joints.size(); ++j)
            {
                // A joint whose node was not loaded, for example one outside the chosen scene,
                // keeps -1 in bones and is caught at the vertices that use it.
                const auto found = context.boneofnode.find(skin.joints[j]);
                if (found == context.boneofnode.end())
                    continue;
                bones[j] = found->second;
                // The product works from right to left on a point: out of the bind pose into the
                // joint's space, then to where the bone rests now. With the root at the origin, a
                // joint bound at x = 1 but resting at x = 3 takes a vertex from 1.5 to 0.5 and on
                // to 3.5.
                repose[j] = fromroot * skeleton.bones[size_t(found->second)]->matrix * matrices[j];
            }
            for (const auto& lod : model->lods)
                for (const auto& mesh : lod->meshes)
                {
                    // Nodes may share a mesh, and it must be converted once per skin. A second
                    // pass would move the vertices again and read the bone ids already written as
                    // joint numbers.
                    if (!context.remapped.insert({mesh.get(), s}).second)
                        continue;
                    std::vector<Vertex> vertices = mesh->vertices;
                    for (Vertex& v : vertices)
                    {
                        if (!AnyWeight(v))
                            continue;
                        Vec3 p, n;
                        float* weights = &v.boneweights.x;
                        for (int k = 0; k < 4; ++k)
                        {
                            // Up to here the index counts within skin.joints; it is replaced below
                            // by the bone's id. If joint 2 of the skin belongs to bone 7, a 2 in
                            // the vertex becomes 7.
                            const size_t joint = v.boneindices[k];
                            if (weights[k] == 0)
                                continue;
                            // The first test guards the lookup in bones and must come first. The
                            // influence is dropped with a notice, and the load goes on.
                            if (joint >= bones.size() || bones[joint] < 0)
                            {
                                context.document.messages.insert(u"Error: A skinned vertex names a joint the skin does not have.");
                                weights[k] = 0;
                                v.boneindices[k] = 0;
                                continue;
                            }
                            const float w = weights[k] * 0.003921569f;
                            // The sums are kept apart from the vertex, because all four influences
                            // must start from the original position and normal. They are written
                            // back after the loop.
                            p = p + PointThrough(v.position, repose[joint]) * w;
                            n = n + DirectionThrough(v.normal, repose[joint]) * w;
                            v.boneindices[k] = uint8_t(bones[joint]);
                        }
                        v.position = p;
                        // Blended unit normals come out shorter than 1 when the joints turn them
                        // different ways, hence the second normalizing.
                        v.normal = n.Normalize();
                    }
                    // The nodes sharing this mesh see the new vertices too, which is why remapped
                    // lets them skip it. Tangents depend on the moved positions and normals, so
                    // they follow last.
                    mesh->SetVertices(vertices);
                    mesh->UpdateTangents();
                }
        }
        for (const auto& kid : entity->kids)
            BindSkin(context, skeleton, kid, s, matrices);
    }

    namespace
    {
        // One channel's keys, checked: a node with a bone, a sampler of the animation, float times in order and
        // as many values of the path's type. False (with a notice) skips the channel.
        bool ReadChannel(GLTFModelLoader::Context& context, const nlohmann::json& animation,
                         const nlohmann::json& channel, std::string& path, int& bone, Keys& keys)
        {
            GltfDocument& document = context.document;
            const nlohmann::json& target = Member(channel, "target");
            path = Text(target, "path");
            const auto found = context.boneofnode.find(Int(target, "node"));
            // Other paths, such as the morph target weights of glTF, are reported and skipped,
            // while the rest of the animation still loads.
            if (path != "translation" && path != "rotation" && path != "scale")
            {
                document.messages.insert(WString("Unsupported animation type \"" + path + "\""));
                return false;
            }
            const nlohmann::json& samplers = Member(animation, "samplers");
            const int index = Int(channel, "sampler");
            if (found == context.boneofnode.end() || !samplers.is_array() || index < 0 || size_t(index) >= samplers.size())
            {
                document.messages.insert(u"Error: An animation channel names a missing node or sampler.");
                return false;
            }
            bone = found->second;
            const nlohmann::json& sampler = samplers[size_t(index)];
            // Any other interpolation name, or none, is treated as smooth between the keys.
            keys.step = Text(sampler, "interpolation") == "STEP";
            GltfElements times, values;
            std::string error;
            if (!document.Elements(Int(sampler, "input"), times, error) ||
                !document.Elements(Int(sampler, "output"), values, error))
                return document.messages.insert(WString(error)), false;
            if (times.components != 1 || times.componenttype != 5126)
                return document.messages.insert(u"Error: Keyframe times should be stored as scalar values."), false;
            // A rotation is a quaternion of four numbers; translation and scale have three, and
            // the fourth place of their Vec4 is filled with 0.
            const int components = path == "rotation" ? 4 : 3;
            if (values.components != components)
                return document.messages.insert(WString("Error: Invalid accessor type for " + path)), false;
            // This also turns away CUBICSPLINE samplers, which store three outputs per key: 10
            // times come with 30 values. Refusing an empty channel is what allows the callers to
            // use front() and back() on the keys.
            if (values.count != times.count || times.count == 0)
                return document.messages.insert(u"Error: Keyframe time and frame count do not match."), false;
            for (uint64_t n = 0; n < times.count; ++n)
            {
                const float t = times.Float(n, 0);
                // Equal neighbouring times pass, falling ones do not. A NaN would break the binary
                // search in Sample, and an infinite time would make the animation's length
                // unusable.
                if (!std::isfinite(t) || (n > 0 && t < keys.times.back()))
                    return document.messages.insert(u"Error: Keyframe times must be finite and in order."), false;
                keys.times.push_back(t);
                const Vec4 v(values.Float(n, 0), values.Float(n, 1), values.Float(n, 2),
                             components == 4 ? values.Float(n, 3) : 0.0f);
                // Mirrored like the nodes: positions negate x, rotations (x, y, z, w) become (-x, y, z, w).
                keys.values.push_back(Vec4(-v.x, v.y, v.z, v.w));
            }
            return true;
        }
    }

    // Resamples one animation into evenly spaced keyframes on all bones. False means that it would
    // go over the keyframe budget; channels that can't be used are skipped and don't count as
    // failure.
    bool GLTFModelLoader::LoadAnimation(Context& context, Skeleton& skeleton, const nlohmann::json& animation)
    {
        // Both maps go by bone id. If two channels drive the same path of a bone, the later one
        // replaces the earlier, though both count towards the number of samples and the length.
        std::map<int, Keys> positions, rotations;
        std::set<int> scaled;
        uint64_t count = 0;
        float length = 0;
        const nlohmann::json& channels = Member(animation, "channels");
        for (size_t c = 0; channels.is_array() && c < channels.size(); ++c)
        {
            std::string path;
            int bone = -1;
            Keys keys;
            if (!ReadChannel(context, animation, channels[c], path, bone, keys))
                continue;
            count = std::max<uint64_t>(count, keys.times.size());
            // Length is the latest key time of the accepted channels. It has to be read before the
            // keys are moved into a map below.
            length = std::max(length, keys.times.back());
            // Scale keys are read but the rest scale stays: bones scale uniformly.
            if (path == "translation")
                positions[bone] = std::move(keys);
            else if (path == "rotation")
                rotations[bone] = std::move(keys);
            else
                scaled.insert(bone);
        }
        // The channel with the most keys sets the number of samples, up to the limit. With 10 keys
        // there are 10 intervals and so 11 keyframes, the last one at the full length.
        count = std::min(count, MaxKeys);
        // An animation without usable keys, or all at time 0, is one still frame.
        const uint64_t frames = count > 1 && length > 0 ? count : 0;
        const uint64_t needed = uint64_t(skeleton.bones.size()) * (frames + 1) * sizeof(KeyFrame);
        // The check comes before any sequence is made, so a refused animation leaves the bones
        // untouched. The sum runs over all animations of the load, not just this one.
        if (context.keyframebytes + needed > KeyframeBudget(context.document, context.streambytes))
            return false;
        context.keyframebytes += needed;
        const WString name = WString::FromUtf8Lossy(Text(animation, "name"));
        // Bones without a channel get a sequence as well, so that the same sequence number means
        // the same animation on the whole skeleton.
        for (const auto& bone : skeleton.bones)
        {
            auto sequence = std::make_shared<Sequence>();
            sequence->name = name;
            sequence->length = length;
            // Keyframes to advance per sixtieth of a second. A length of 2 with 30 frames gives
            // 0.25, so the 30 frames take 120 steps, which is 2 seconds. A still frame has speed
            // 0, which also avoids dividing by a length of 0.
            sequence->speed = frames ? 0.016666668f / length * float(frames) : 0.0f;
            sequence->keyframes.resize(size_t(frames + 1));
            const auto position = positions.find(bone->id);
            const auto rotation = rotations.find(bone->id);
            // The flags record which paths the file animates. Scale is flagged even though its
            // keyframes hold the rest value.
            sequence->channels = (position != positions.end() ? Sequence::CHANNEL_POSITION : 0) |
                                 (rotation != rotations.end() ? Sequence::CHANNEL_ROTATION : 0) |
                                 (scaled.count(bone->id) ? Sequence::CHANNEL_SCALE : 0);
            for (uint64_t k = 0; k <= frames; ++k)
            {
                KeyFrame& key = sequence->keyframes[size_t(k)];
                // With 30 frames over a length of 2, keyframe 15 lies at t = 1. Sampling begins at
                // 0 even when the first key is later, and Sample then holds that key's value.
                const float t = frames ? float(k) / float(frames) * length : 0.0f;
                // The rest pose is filled in first, so a path without a channel keeps the bone
                // where it was instead of moving it to zero.
                key.position = bone->position;
                key.scale = bone->scale;
                key.rotation = bone->quaternion;
                if (position != positions.end())
                {
                    const Vec4 p = Sample(position->second, t, false);
                    key.position = Vec3(p.x, p.y, p.z);
                }
                if (rotation != rotations.end())
                {
                    const Vec4 q = Sample(rotation->second, t, true);
                    key.rotation = Quat(q.x, q.y, q.z, q.w);
                }
            }
            bone->AddSequence(sequence);
        }
        return true;
    }

    // Removes models that have neither kids nor meshes in their first level of detail. It works
    // from the leaves up, so a parent whose last kid has just gone is removed as well.
    void GLTFModelLoader::PruneEmptyNodes(const std::shared_ptr<Model>& model)
    {
        // Detaching a kid changes model->kids, so the loop runs over a copy, which also keeps the
        // kids alive meanwhile.
        const auto kids = model->kids;
        for (const auto& kid : kids)
            if (const auto child = std::dynamic_pointer_cast<Model>(kid))
                PruneEmptyNodes(child);
        if (model->kids.empty() && (model->lods.empty() || model->lods[0]->meshes.empty()))
            model->SetParent(nullptr, true);
    }

    // Turns the tree into one skinned model. BuildTree must have run before, as this reads
    // base->model and the maps from entities to nodes. The steps depend on each other: bones,
    // their matrices, skins, bind matrices, then animations.
    bool GLTFModelLoader::BuildSkeleton(Context& context)
    {
        GltfDocument& document = context.document;
        const nlohmann::json& animations = Member(document.json, "animations");
        const bool animated = animations.is_array() && !animations.empty();
        // A scene without skins and animations stays a plain tree of models, and that counts as
        // success.
        if (document.skins.empty() && !animated)
            return true;
        const auto root = std::dynamic_pointer_cast<Model>(context.base->model);
        if (!root)
            return false;
        const auto skeleton = CreateSkeleton(nullptr);
        root->SetSkeleton(skeleton);
        if (!BuildBones(context, *skeleton, root, root, nullptr))
            return false;
        // BuildBones sets just the local poses. BindSkin and the inverse below read bone->matrix,
        // which has to be worked out from those first.
        skeleton->root->UpdateMatrix(true);
        for (size_t s = 0; s < document.skins.size(); ++s)
        {
            std::vector<Mat4> matrices;
            ReadInverseBinds(context, document.skins[s], matrices);
            BindSkin(context, *skeleton, root, int(s), matrices);
        }
        // The meshes now stand in the rest pose, so the bind pose is redefined as that pose. The
        // file's inverse bind matrices have done their work in BindSkin and would displace the
        // vertices if used here.
        for (const auto& bone : skeleton->bones)
            bone->inverseBindMatrix = bone->matrix.Inverse();
        for (size_t a = 0; animated && a < animations.size(); ++a)
            if (!LoadAnimation(context, *skeleton, animations[a]))
            {
                // Loading stops at the first animation over the budget, so a is the number already
                // loaded: a refusal at index 3 of 5 reports 3 of 5. The model is kept with those.
                document.messages.insert(WString("Error: Only " + std::to_string(a) + " of " +
                                                 std::to_string(animations.size()) +
                                                 " animations were loaded: the rest would take more keyframe memory "
                                                 "than the file's size allows."));
                break;
            }
        skeleton->root->UpdateMatrix(true);
        // Pruning waits until the skeleton and skins are done, since both walk the entity tree. By
        // now the rigid nodes have been emptied and their meshes belong to the root.
        PruneEmptyNodes(root);
        root->Collapse();
        return true;
    }
}
