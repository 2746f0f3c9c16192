#pragma once

#include "core/Object.h"
#include "core/WString.h"
#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec3.h"

#include <functional>
#include <memory>
#include <vector>

namespace Vornek::Animation
{
    class AnimBone;
}

namespace Vornek
{
    class Bone;
    class Entity;
    class Model;
    class Sequence;
    class Skeleton;

    // An entity following a bone: the model whose skeleton holds the bone, the entity, the bone, the entity's
    // transform relative to the bone and the bone's index in the skeleton.
    struct BoneAttachment
    {
        std::weak_ptr<Model> model;
        std::weak_ptr<Entity> entity;
        std::weak_ptr<Bone> bone;
        Mat4 offset;
        int index = 0;
    };

    // One bone of a skeleton on the main thread: its local pose, skeleton-space matrix, inverse bind matrix, kids,
    // sequences (one per clip), followers and animation twin. Every transform change recomputes the matrices of the
    // bone and its subtree, writes their skinning records and moves the followers. "global" means skeleton space.
    class Bone : public Object
    {
    public:
        Bone(std::shared_ptr<Bone> parent, std::shared_ptr<Skeleton> skeleton);
        ~Bone() override;

        virtual void UpdateAttachments();
        virtual void UpdateKids();
        // Appends the sequence as the bone's next clip, here and on the twin.
        virtual void AddSequence(std::shared_ptr<Sequence> sequence);
        // Stops this bone's own clips on the layer, or all of them (the skeleton-level clips play on).
        virtual void StopLayer(int layer);
        virtual void ClearAnimations();
        virtual void WriteGpuRecord();
        virtual std::shared_ptr<Bone> GetParent();
        virtual void UpdateLocalTransform();
        virtual void SetMatrix(const Mat4& m, bool global);
        virtual void SetPosition(float x, float y, float z, bool global);
        virtual void SetPosition(const Vec3& p, bool global);
        virtual void SetQuaternion(const Quat& q, bool global);
        virtual void SetRotation(float x, float y, float z, bool global);
        virtual void SetRotation(const Vec3& r, bool global);
        virtual Vec3 GetPosition(bool global);
        virtual Vec3 GetRotation(bool global);
        virtual Quat GetQuaternion(bool global);
        virtual void SetScale(float s);
        virtual void Turn(float x, float y, float z, bool global);
        virtual void Turn(const Vec3& r, bool global);
        virtual float GetScale();
        virtual void UpdateMatrix(bool recursive);
        virtual Mat4 GetMatrix(bool global);
        // Starts clip `name` (ignoring case) on the skeleton (root bone) or on this bone's subtree; false when the
        // skeleton has no such clip.
        virtual bool Animate(const WString& name, float speed, int blend, int mode, int frame, int layer);
        virtual void Animate(int sequence, float speed, int blend, int mode, int frame, int layer);
        // A copy of this bone and its subtree for `skeleton`, under `parent`, sharing the sequences.
        std::shared_ptr<Bone> Copy(std::shared_ptr<Skeleton> skeleton, std::shared_ptr<Bone> parent);
        // The Lua fields plus the pose, kids, id and sequences.
        sol::table debug(sol::this_state state) const override;

        // The global frame an attachment follows, for the model given.
        Mat4 GetAttachmentFrame(const Model& model) const;

        // Publishes "BoneClass".
        static void BindClass(sol::state* lua);

        Vec3 rotation;
        std::weak_ptr<Skeleton> skeleton;
        std::vector<BoneAttachment> attachments;
        std::shared_ptr<Animation::AnimBone> animBone;
        int id = -1;
        std::weak_ptr<Bone> parent;
        std::weak_ptr<Model> model;
        std::vector<std::shared_ptr<Sequence>> animations;
        Mat4 matrix;
        Mat4 inverseBindMatrix;
        Vec3 position;
        Quat quaternion;
        float scale = 1.0f;
        std::vector<std::shared_ptr<Bone>> kids;
        WString name;

    private:
        void NotifyUsers();
        // Runs `call` on the main thread before the world's next animation slices, or at once without a world.
        void QueueOnWorld(std::function<void()> call);
    };
}
