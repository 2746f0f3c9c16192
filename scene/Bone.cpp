/*
 * Edits the scene-side bones by hand and keeps the skinning records in step. A bone has a local
 * pose and a skeleton-space matrix; a setter writes one, derives the other, then refreshes the
 * subtree and writes the records into the skeleton's gpuData. Global here means skeleton space,
 * since the model's own matrix only comes in for attachments. The animation twin is linked in the
 * constructor, and the setters do not pass their changes on to it.
 */
#include "scene/Bone.h"

#include "math/Transform.h"
#include "scene/AnimBone.h"
#include "scene/AnimSkeleton.h"
#include "scene/Entity.h"
#include "scene/Model.h"
#include "scene/Skeleton.h"
#include "scene/SkinningRecord.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    // Only the twin is added to its parent's kids here. The bone itself is not put into
    // owner->kids, the list that UpdateMatrix and UpdateKids walk.
    Bone::Bone(std::shared_ptr<Bone> owner, std::shared_ptr<Skeleton> skeletonref)
        : skeleton(skeletonref), parent(owner)
    {
        animBone = std::make_shared<Animation::AnimBone>(owner ? owner->animBone : nullptr,
                                                         skeletonref ? skeletonref->animSkeleton : nullptr);
        if (owner)
        {
            model = owner->model;
            owner->animBone->kids.push_back(animBone);
        }
        // The setters leave this inverse alone, so the skin matrix measures how far the bone has
        // moved from the pose it was taken in.
        inverseBindMatrix = matrix.Inverse();
    }

    Bone::~Bone() { id = -1; }

    std::shared_ptr<Bone> Bone::GetParent() { return parent.lock(); }

    void Bone::NotifyUsers()
    {
        // Skeleton and users are held weakly; those already gone are passed over.
        if (auto owner = skeleton.lock())
            for (const auto& user : owner->users)
                if (auto entity = user.lock())
                    entity->QueueShadowUpdate();
    }

    void Bone::UpdateMatrix(bool recursive)
    {
        // Local pose to skeleton space: under an unrotated parent at x = 10 with scale 2, a local
        // x of 3 lands at 10 + 2 * 3 = 16. The parent's matrix must be current, and the kids
        // follow only after this one is complete.
        matrix.MakeTransform(position, quaternion, Vec3(scale));
        if (auto above = parent.lock())
            matrix = above->matrix * matrix;
        if (recursive)
            for (const auto& kid : kids)
                kid->UpdateMatrix(true);
        NotifyUsers();
    }

    // The way back from UpdateMatrix: takes the local pose out of a matrix that was just written
    // in skeleton space.
    void Bone::UpdateLocalTransform()
    {
        Vec3 p = matrix.GetTranslation();
        Quat q = matrix.GetQuaternion();
        if (auto above = parent.lock())
        {
            // Under a parent of no size there is no local pose to go back to: the old one stays.
            if (std::fabs(above->matrix.Determinant()) < 1e-12f)
                return;
            // The plain Mat4() stands for skeleton space as the source frame. With an unrotated
            // parent at x = 10 and scale 2, x = 16 goes back to 3.
            p = TransformPoint(p, Mat4(), above->matrix);
            q = TransformRotation(q, Mat4(), above->matrix);
            scale = 1.0f;
        }
        position = p;
        quaternion = q;
        rotation = quaternion.ToEuler();
        NotifyUsers();
    }

    // UpdateMatrix writes no skinning records, so this walk gives the descendants theirs. A kid's
    // matrix has to be rebuilt before its record is written from it.
    void Bone::UpdateKids()
    {
        for (const auto& kid : kids)
        {
            kid->UpdateMatrix(true);
            kid->WriteGpuRecord();
            kid->UpdateKids();
        }
    }

    void Bone::WriteGpuRecord()
    {
        // Done before the early return, so entities attached to a bone without a valid record
        // index still follow it.
        UpdateAttachments();
        auto owner = skeleton.lock();
        if (id < 0 || id >= Skeleton::MaxBones || !owner)
            return;
        auto& data = owner->gpuData;
        // At eight halves per record, id 5 needs 48; if the buffer holds only 2 records, the loop
        // adds identities at 2 to 5, and the last is then overwritten below.
        const size_t needed = (size_t(id) + 1) * SkinningRecord::Halves;
        // Entries between the old end and this record hold the identity until their bones write them.
        for (size_t at = data.size() / SkinningRecord::Halves; data.size() < needed; ++at)
        {
            data.resize((at + 1) * SkinningRecord::Halves);
            SkinningRecord::WriteIdentity(data, at);
        }
        const Mat4 skin = matrix * inverseBindMatrix;
        SkinningRecord::Write(data, size_t(id), skin, SkinningRecord::AverageScale(skin));
        owner->MarkModified();
    }

    Mat4 Bone::GetAttachmentFrame(const Model& owner) const
    {
        // Normalize takes the scale out, so neither the model's nor the bone's size reaches an
        // attached entity.
        return (owner.GetMatrix(true) * matrix).Normalize();
    }

    void Bone::UpdateAttachments()
    {
        // The list is walked over a copy: moving an entity may attach or detach others.
        for (const BoneAttachment& entry : std::vector(attachments))
        {
            auto owner = entry.model.lock();
            auto entity = entry.entity.lock();
            if (owner && entity)
                entity->SetMatrix(GetAttachmentFrame(*owner) * entry.offset, true);
        }
        // Dead entries are removed from the live list only after the walk, so attachments added
        // meanwhile are kept.
        std::erase_if(attachments, [](const BoneAttachment& entry) { return entry.model.expired() || entry.entity.expired(); });
    }

    void Bone::SetPosition(float x, float y, float z, bool global)
    {
        if (global)
        {
            // Only the translation row changes; the rotation and scale rows stay, and the local
            // position is then derived from the result.
            matrix.t = Vec4(x, y, z, 1);
            UpdateLocalTransform();
        }
        else
        {
            position = Vec3(x, y, z);
            UpdateMatrix(true);
        }
        // Needed on both paths: the global one has not touched the kids' matrices yet, and the
        // local one has rebuilt them without writing records.
        UpdateKids();
        WriteGpuRecord();
    }

    void Bone::SetPosition(const Vec3& p, bool global) { SetPosition(p.x, p.y, p.z, global); }

    namespace
    {
        // Rows i, j and k of `matrix` turned to `turn`, each keeping its length; the t row stays.
        void KeepScaleAndTurn(Mat4& matrix, const Quat& turn)
        {
            // Read before SetRotation overwrites the rows; a row of length 2 is turned as a unit
            // row and stretched back to 2.
            const Vec3 s = matrix.GetScale();
            matrix.SetRotation(turn);
            matrix.i = matrix.i * s.x;
            matrix.j = matrix.j * s.y;
            matrix.k = matrix.k * s.z;
        }
    }

    void Bone::SetRotation(float x, float y, float z, bool global)
    {
        if (global)
        {
            const Vec3 s = matrix.GetScale();
            matrix.SetRotation(x, y, z);
            matrix.i = matrix.i * s.x;
            matrix.j = matrix.j * s.y;
            matrix.k = matrix.k * s.z;
            UpdateLocalTransform();
        }
        else
        {
            rotation = Vec3(x, y, z);
            // UpdateMatrix builds from the quaternion alone, so it must follow the angles;
            // `rotation` keeps the caller's values for GetRotation.
            quaternion = Quat(rotation);
            UpdateMatrix(true);
        }
        UpdateKids();
        WriteGpuRecord();
    }

    void Bone::SetRotation(const Vec3& r, bool global) { SetRotation(r.x, r.y, r.z, global); }

    void Bone::SetQuaternion(const Quat& q, bool global)
    {
        if (global)
        {
            KeepScaleAndTurn(matrix, q);
            UpdateLocalTransform();
        }
        else
        {
            quaternion = q;
            // Angles derived from a quaternion may differ from those a caller once set while
            // describing the same rotation.
            rotation = q.ToEuler();
            UpdateMatrix(true);
        }
        UpdateKids();
        WriteGpuRecord();
    }

    void Bone::SetScale(float s)
    {
        // The scale is local and multiplies down the tree: 0.5 under a parent of scale 2 gives a
        // skeleton-space size of 1.
        scale = s;
        UpdateMatrix(true);
        UpdateKids();
        WriteGpuRecord();
    }

    void Bone::SetMatrix(const Mat4& m, bool global)
    {
        if (global)
        {
            matrix = m;
            UpdateLocalTransform();
        }
        else
        {
            position = m.GetTranslation();
            quaternion = m.GetQuaternion();
            rotation = quaternion.ToEuler();
            // A bone stores a single scale, so a matrix stretched differently along its axes is
            // reduced to one number.
            scale = SkinningRecord::AverageScale(m);
            UpdateMatrix(true);
        }
        UpdateKids();
        WriteGpuRecord();
    }

    void Bone::Turn(float x, float y, float z, bool global)
    {
        // A zero turn leaves early: no records are written and no shadow update is queued.
        if (x == 0.0f && y == 0.0f && z == 0.0f)
            return;
        auto above = parent.lock();
        if (global)
        {
            const Vec3 s = matrix.GetScale();
            Mat4 turn;
            turn.MakeRotation(Quat(Vec3(x, y, z)));
            // The turn applies after the bone's own (unscaled) frame.
            matrix = turn * matrix.Normalize();
            quaternion = matrix.GetQuaternion();
            // The quaternion taken from the matrix is in skeleton space; UpdateMatrix will
            // multiply by the parent again, so the parent's rotation has to come out first.
            if (above)
                quaternion = TransformRotation(quaternion, Mat4(), above->matrix);
            rotation = quaternion.ToEuler();
            matrix.i = matrix.i * s.x;
            matrix.j = matrix.j * s.y;
            matrix.k = matrix.k * s.z;
        }
        else
        {
            quaternion = (Quat(Vec3(x, y, z)) * matrix.GetQuaternion()).Normalize();
            if (above)
                quaternion = TransformRotation(quaternion, Mat4(), above->matrix);
            rotation = quaternion.ToEuler();
        }
        // Rebuilds the matrix from the new quaternion and the unchanged local position and scale,
        // so the bone turns about its own origin.
        UpdateMatrix(true);
        UpdateKids();
        WriteGpuRecord();
    }

    void Bone::Turn(const Vec3& r, bool global) { Turn(r.x, r.y, r.z, global); }

    // The global getters read the matrix and the local ones the stored pose, so both are plain
    // reads that update nothing.
    Vec3 Bone::GetPosition(bool global) { return global ? matrix.t.xyz() : position; }
    Vec3 Bone::GetRotation(bool global) { return global ? matrix.GetRotation() : rotation; }
    Quat Bone::GetQuaternion(bool global) { return global ? matrix.GetQuaternion() : quaternion; }
    float Bone::GetScale() { return scale; }

    Mat4 Bone::GetMatrix(bool global)
    {
        if (global)
            return matrix;
        // Built afresh from the stored pose, because `matrix` already includes the parents.
        Mat4 local;
        return local.MakeTransform(position, quaternion, Vec3(scale));
    }
}
