// Entity: local and global transform, the hierarchy, bounds and the propagation of a change to the octree and twins.
#include "scene/Entity.h"

#include "core/Print.h"
#include "math/Transform.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsThreadManager.h"
#include "physics/navigation/NavTile.h"
#include "render/RenderCommands.h"
#include "render/RenderNode.h"
#include "scene/Component.h"
#include "scene/OctreeNode.h"
#include "scene/World.h"

namespace Vornek
{
    namespace
    {
        // Passed as the source or target space wherever a coordinate is meant to be in world
        // space.
        const Mat4 worldspace;

        // True only for a reference that was never set or was reset. An expired one still shares a
        // control block with its dead object, so it orders differently from a fresh weak_ptr;
        // expired() could not tell the two apart.
        bool IsEmptyReference(const std::weak_ptr<Entity>& reference)
        {
            const std::weak_ptr<Entity> none;
            return !reference.owner_before(none) && !none.owner_before(reference);
        }

        Mat4 RotationRows(const Vec3& i, const Vec3& j, const Vec3& k)
        {
            return Mat4(i, j, k, Vec3(0, 0, 0));
        }
    }

    // Without a living world the command is dropped, not kept for later.
    void Entity::PostPhysicsCommand(std::function<void()> command)
    {
        if (auto owner = world.lock())
            owner->physicsthreads->AddCommand(std::move(command));
    }

    // Queries.

    Vec3 Entity::GetPosition(bool global) const
    {
        // The global value comes from the last rebuilt matrix, so while the transform is locked it
        // does not yet show newly set local values.
        return global ? globalmatrix.GetTranslation() : localposition;
    }

    Vec3 Entity::GetRotation(bool global) const
    {
        // Without a parent the stored angles are returned as they were set: a yaw of 370 set
        // through the Euler setter reads back as 370, where angles taken from the matrix could
        // come back in another equivalent form.
        return global && parent.lock() ? globalmatrix.GetRotation() : localrotation;
    }

    Quat Entity::GetQuaternion(bool global) const
    {
        return global ? globalmatrix.GetQuaternion() : localquaternion;
    }

    Vec3 Entity::GetScale(bool global) const
    {
        return global ? globalmatrix.GetScale() : localscale;
    }

    Mat4 Entity::GetMatrix(bool global) const
    {
        return global ? globalmatrix : Mat4().MakeTransform(localposition, localquaternion, localscale);
    }

    float Entity::GetDistance(const Vec3& point) const
    {
        return GetPosition(true).DistanceToPoint(point);
    }

    float Entity::GetDistance(float x, float y, float z) const
    {
        return GetDistance(Vec3(x, y, z));
    }

    float Entity::GetDistance(std::shared_ptr<Entity> other) const
    {
        return GetDistance(other->GetPosition(true));
    }

    Aabb Entity::GetBounds(int mode)
    {
        switch (mode)
        {
        case BOUNDS_LOCAL: return localbounds;
        case BOUNDS_GLOBAL: return bounds;
        case BOUNDS_RECURSIVE:
            // The recursive box is built on demand. Changes only mark it dirty, so many moves
            // between two queries cost one rebuild.
            if (boundsdirty)
                UpdateBounds(BOUNDS_RECURSIVE);
            return recursivebounds;
        default: RuntimeError(u"Invalid parameter.");
        }
    }

    // Setters.

    void Entity::SetPosition(float x, float y, float z, bool global)
    {
        if (staticized)
            return;
        const Vec3 p(x, y, z);
        if (global)
        {
            // An unchanged position stops here, before any kids, bounds or physics are touched.
            if (p == globalmatrix.GetTranslation())
                return;
            auto up = parent.lock();
            // The stored position is relative to the parent. With an unrotated, unscaled parent at
            // x = 10, a global x of 12 is stored as 2.
            localposition = up ? TransformPoint(p, worldspace, up->globalmatrix) : p;
        }
        else
        {
            if (p == localposition)
                return;
            localposition = p;
        }
        // Under a lock only the local values change; the matching UnlockTransform does one rebuild
        // for all of them.
        if (transformlocks == 0)
            UpdateTransform();
    }

    void Entity::SetPosition(float x, float y)
    {
        SetPosition(x, y, localposition.z, false);
    }

    void Entity::SetPosition(const Vec3& p, bool global)
    {
        SetPosition(p.x, p.y, p.z, global);
    }

    void Entity::SetRotation(float pitch, float yaw, float roll, bool global)
    {
        if (staticized)
            return;
        const Vec3 euler(pitch, yaw, roll);
        auto up = global ? parent.lock() : nullptr;
        if (up)
        {
            // The angles must be converted into the parent's space as a rotation, since Euler
            // angles cannot simply be subtracted. The stored angles are then read back from the
            // result, so they may differ from the ones passed in.
            localquaternion = TransformRotation(Quat(euler), worldspace, up->globalmatrix);
            localrotation = localquaternion.ToEuler();
        }
        else
        {
            if (euler == localrotation)
                return;
            // Keeps the caller's own angles instead of a round trip through the quaternion, which
            // lets a later call with the same angles return early.
            localrotation = euler;
            localquaternion = Quat(euler);
        }
        if (transformlocks == 0)
            UpdateTransform();
    }

    void Entity::SetRotation(float roll)
    {
        SetRotation(localrotation.x, localrotation.y, roll, false);
    }

    void Entity::SetRotation(const Vec3& euler, bool global)
    {
        SetRotation(euler.x, euler.y, euler.z, global);
    }

    void Entity::SetRotation(const Quat& q, bool global)
    {
        SetRotationFromQuat(q, global);
    }

    void Entity::SetQuaternion(const Quat& q, bool global)
    {
        SetRotationFromQuat(q, global);
    }

    void Entity::SetRotationFromQuat(const Quat& q, bool global)
    {
        if (staticized)
            return;
        auto up = global ? parent.lock() : nullptr;
        if (up)
            localquaternion = TransformRotation(q, worldspace, up->globalmatrix);
        else
        {
            if (q == localquaternion)
                return;
            localquaternion = q;
        }
        // The Euler angles and the quaternion describe one rotation and are stored together, so
        // every setter that changes one must refresh the other.
        localrotation = localquaternion.ToEuler();
        if (transformlocks == 0)
            UpdateTransform();
    }

    void Entity::Translate(float x, float y, float z, bool global)
    {
        if (staticized || (x == 0 && y == 0 && z == 0))
            return;
        SetPosition(GetPosition(global) + Vec3(x, y, z), global);
    }

    void Entity::Translate(const Vec3& offset, bool global)
    {
        Translate(offset.x, offset.y, offset.z, global);
    }

    void Entity::Turn(float z)
    {
        Turn(0, 0, z, false);
    }

    void Entity::Turn(const Vec3& angles, bool global)
    {
        Turn(angles.x, angles.y, angles.z, global);
    }

    // A local turn is about the entity's own axes (applied before its orientation), a global one about the world's.
    void Entity::Turn(float x, float y, float z, bool global)
    {
        if (staticized || (x == 0 && y == 0 && z == 0))
            return;
        const Mat4 delta = Mat4().MakeRotation(Quat(Vec3(x, y, z)));
        Mat4 orientation = globalmatrix.Normalize();
        // Clearing the translation leaves a pure rotation, so the product below turns the entity
        // in place.
        orientation.t = Vec4(0, 0, 0, 1);
        const Mat4 turned = global ? delta * orientation : orientation * delta;
        Quat q = turned.GetQuaternion().Normalize();
        // Both products give a world orientation, whichever kind of turn was asked for, so a
        // parented entity still needs it converted to local space.
        if (auto up = parent.lock())
            q = TransformRotation(q, worldspace, up->globalmatrix);
        localquaternion = q;
        localrotation = q.ToEuler();
        if (transformlocks == 0)
            UpdateTransform();
    }

    void Entity::SetScale(float x, float y, float z)
    {
        if (staticized)
            return;
        localscale = Vec3(x, y, z);
        if (transformlocks == 0)
            UpdateTransform();
    }

    void Entity::SetScale(const Vec3& s)
    {
        SetScale(s.x, s.y, s.z);
    }

    void Entity::SetScale(float s)
    {
        SetScale(s, s, s);
    }

    // Takes the whole transform from a matrix. In the global case the local values are derived
    // from it; in the local case the global matrix assigned first is only provisional and
    // UpdateMatrix replaces it with the parent's matrix times the local one.
    void Entity::SetMatrix(const Mat4& m, bool global)
    {
        if (staticized)
            return;
        // Must come before the matrix changes hands, so that the shadow record holds the bounds of
        // the old place.
        QueueShadowUpdate();
        globalmatrix = m;
        if (global)
            UpdateLocalTransform();
        else
        {
            localposition = m.GetTranslation();
            localquaternion = m.GetQuaternion();
            localrotation = localquaternion.ToEuler();
            localscale = m.GetScale();
            UpdateMatrix(false);
        }
        UpdateRenderNode();
        // The twin always gets the global matrix (a local one would misplace a kid's body).
        UpdatePhysicsMatrix();
        // The lock of 1 means that a setter called on this entity while its kids refresh stores
        // its local value without starting a nested rebuild.
        RefreshKidsAfterTransform(1);
        AfterGlobalChange();
    }

    void Entity::LockTransform()
    {
        ++transformlocks;
    }

    // Only the unlock that takes the count from 1 to 0 rebuilds. After two locks the first call
    // goes from 2 to 1 and returns, the second rebuilds; an extra unlock stays at 0 and does
    // nothing. Kind 1 runs the full update, kind 2 only the matrices down the hierarchy, and any
    // other value leaves the rebuild to the caller.
    void Entity::UnlockTransform(int kind)
    {
        const int before = transformlocks;
        transformlocks = std::max(0, transformlocks - 1);
        if (before != 1)
            return;
        if (kind == 1)
            UpdateTransform();
        else if (kind == 2)
            UpdateMatrix(true);
    }

    // Once the flag is set, the setters and UpdateTransform return at once, so the transform must
    // be final before this call.
    void Entity::Staticize(bool recursive)
    {
        staticized = true;
        UpdateRenderNode();
        if (recursive)
            for (const auto& kid : std::vector(kidlist))
                kid->Staticize(true);
    }

    void Entity::Sync()
    {
        syncmarker = true;
        UpdateRenderNode();
        // The frame recorded is the one after the world's current count: at a rendercount of 7 it
        // is 8.
        if (auto owner = world.lock())
            syncframe = owner->rendercount + 1;
    }

    // Rebuilding.

    void Entity::UpdateMatrix(bool recursive)
    {
        const Mat4 local = Mat4().MakeTransform(localposition, localquaternion, localscale);
        auto up = parent.lock();
        globalmatrix = up ? up->globalmatrix * local : local;
        UpdateRenderNode();
        if (physicsnode)
            UpdatePhysicsMatrix();
        if (recursive)
            for (const auto& kid : std::vector(kidlist))
                kid->UpdateMatrix(true);
    }

    // Sets the lock count to a given value for the duration of the kids' update and then restores
    // it, so locks held by the caller are neither lost nor released.
    void Entity::RefreshKidsAfterTransform(int locks)
    {
        const int kept = transformlocks;
        transformlocks = locks;
        UpdateKidTransforms();
        transformlocks = kept;
    }

    // The follow-up shared by UpdateTransform and SetMatrix. It needs the final global matrix, and
    // components are told last so that they see the new bounds and speaker positions.
    void Entity::AfterGlobalChange()
    {
        UpdateBounds(BOUNDS_GLOBAL);
        if (!parent.lock())
            UpdateOctree(false);
        if (navobstacle)
            UpdateNavObstacle();
        UpdateSpeakers();
        // Iterates over a copy because a component may add or remove components in its callback,
        // which would invalidate the iterators.
        for (const auto& component : std::vector(componentlist))
            component->TransformChanged();
    }

    // The full rebuild after a local value has changed. Each kid updated from here runs the same
    // function, so the change travels down the hierarchy.
    void Entity::UpdateTransform()
    {
        if (staticized)
            return;
        // The shadow record copies the current recursive bounds and octree node, so it has to be
        // queued before the matrix and bounds move on.
        QueueShadowUpdate();
        UpdateMatrix(false);
        RefreshKidsAfterTransform(0);
        AfterGlobalChange();
    }

    // The reverse of UpdateMatrix: derives position, rotation and scale from the global matrix,
    // relative to the parent if there is one. The parent reference must therefore be up to date
    // before the call.
    void Entity::UpdateLocalTransform()
    {
        if (staticized)
            return;
        auto up = parent.lock();
        const Mat4& space = up ? up->globalmatrix : worldspace;
        localposition = TransformPoint(globalmatrix.GetTranslation(), worldspace, space);
        localquaternion = TransformRotation(globalmatrix.GetQuaternion(), worldspace, space);
        localrotation = localquaternion.ToEuler();
        const Vec3 global = globalmatrix.GetScale();
        if (!up)
        {
            localscale = global;
            return;
        }
        // A zero scale on the parent keeps the component as it was instead of making it infinite.
        const Vec3 parentscale = up->globalmatrix.GetScale();
        for (int axis = 0; axis < 3; ++axis)
            if (parentscale[axis] != 0)
                localscale[axis] = global[axis] / parentscale[axis];
    }

    // A kid with mass is not carried along: its global matrix stays as it is when the parent
    // moves.
    void Entity::UpdateKidTransforms()
    {
        for (const auto& kid : std::vector(kidlist))
            if (kid->GetMass() == 0)
                kid->UpdateTransform();
    }

    // The flags can be combined. Global is handled before recursive because it marks the recursive
    // box dirty, and the recursive step rebuilds only a dirty box.
    void Entity::UpdateBounds(int flags)
    {
        if (flags & BOUNDS_LOCAL)
        {
            localbounds = Aabb();
            PostBoundsToRenderNode(localbounds, 2);
        }
        if (flags & BOUNDS_GLOBAL)
        {
            InvalidateRecursiveBounds();
            // Without local extent the box shrinks to the entity's position, so such an entity
            // still adds a point to its parent's recursive box.
            if (localbounds.radius <= 0)
            {
                const Vec3 p = globalmatrix.GetTranslation();
                bounds = Aabb(p, p);
            }
            else
                bounds = TransformAabb(localbounds, globalmatrix, worldspace, true);
            PostBoundsToRenderNode(bounds, 0);
        }
        if ((flags & BOUNDS_RECURSIVE) && boundsdirty)
            UpdateRecursiveBounds();
        if (navobstacle)
            UpdateNavObstacle();
    }

    // The union of the entity's own global box and its kids' recursive boxes. Dirty kids are
    // rebuilt first, clean ones are reused: an own span of 0 to 1 on x and a kid spanning 3 to 4
    // give 0 to 4.
    void Entity::UpdateRecursiveBounds()
    {
        boundsdirty = false;
        recursivebounds = bounds;
        for (const auto& kid : kidlist)
        {
            if (kid->boundsdirty)
                kid->UpdateBounds(BOUNDS_RECURSIVE);
            recursivebounds.min = Vec3(std::min(recursivebounds.min.x, kid->recursivebounds.min.x),
                                       std::min(recursivebounds.min.y, kid->recursivebounds.min.y),
                                       std::min(recursivebounds.min.z, kid->recursivebounds.min.z));
            recursivebounds.max = Vec3(std::max(recursivebounds.max.x, kid->recursivebounds.max.x),
                                       std::max(recursivebounds.max.y, kid->recursivebounds.max.y),
                                       std::max(recursivebounds.max.z, kid->recursivebounds.max.z));
        }
        recursivebounds.Update();
        PostBoundsToRenderNode(recursivebounds, 1);
    }

    // Marks the entity and its ancestors dirty, and the topmost one queues itself for the octree.
    // The walk ends at an entity that is already dirty, because its own marking has gone up the
    // chain before; anything that clears the flag on a parent must therefore clean its kids too,
    // as UpdateRecursiveBounds does.
    void Entity::InvalidateRecursiveBounds()
    {
        if (boundsdirty)
            return;
        auto up = parent.lock();
        if (!up)
            UpdateOctree(false);
        else if (!up->boundsdirty)
            up->InvalidateRecursiveBounds();
        boundsdirty = true;
    }

    // The kind tells the render side which box it gets: 0 is global, 1 recursive, 2 local.
    void Entity::PostBoundsToRenderNode(const Aabb& box, int kind)
    {
        if (rendernode)
            Render::AddRenderNodeBox(rendernode, box, kind);
    }

    void Entity::UpdateRenderNode()
    {
        if (!rendernode)
            return;
        auto owner = world.lock();
        // The weak pointer is tested because an entity that no shared_ptr owns yet, as during
        // construction, or one being destroyed has nothing to insert; shared_from_this would throw
        // there.
        auto self = weak_from_this();
        if (owner && !self.expired())
            owner->movedentities.insert(std::static_pointer_cast<Entity>(self.lock()));
    }

    void Entity::UpdatePhysicsMatrix()
    {
        // The matrix is captured by value, so the command carries the transform of this moment
        // even if the entity moves again before it runs.
        PostToPhysicsNode([m = globalmatrix](Physics::PhysicsNode& twin) { twin.SetMatrix(m); });
    }

    // The request climbs to the topmost entity, with each ancestor applying the same tests, and
    // the record holds that entity's bounds. While shadowqueued is set further moves add nothing,
    // so the record keeps the bounds from before the first of them.
    void Entity::QueueShadowUpdate()
    {
        auto owner = world.lock();
        if (shadowqueued || !owner || renderablecount == 0 || !castshadows || staticized)
            return;
        if (auto up = parent.lock())
        {
            up->QueueShadowUpdate();
            return;
        }
        owner->shadowqueue.push_back(World::ShadowRecord{recursivebounds, octreenode,
                                                         std::static_pointer_cast<Entity>(weak_from_this().lock()),
                                                         false});
        shadowqueued = true;
    }

    // An obstacle whose ancestors are all obstacles too rebuilds the tiles it was built into and is offered to its
    // world's navigation step, which rebuilds the tiles it is in now. Any other entity only forgets its tiles.
    void Entity::UpdateNavObstacle()
    {
        const auto tiles = std::move(navtiles);
        // A moved-from container is only guaranteed to be valid, not empty, hence the explicit
        // clear.
        navtiles.clear();
        if (!navobstacle)
            return;
        for (auto up = parent.lock(); up; up = up->parent.lock())
            if (!up->navobstacle)
                return;
        for (const auto& entry : tiles)
            if (auto tile = entry.lock())
                tile->Invalidate();
        auto owner = world.lock();
        auto self = std::static_pointer_cast<Entity>(weak_from_this().lock());
        if (owner && self)
            owner->navobstaclemoves.insert(self);
    }

    // The octree placement of a top-level entity: queued with now false, filed by the world's flush.
    void Entity::UpdateOctree(bool now)
    {
        if (parent.lock())
        {
            RemoveFromOctree();
            return;
        }
        auto owner = world.lock();
        if (!now)
        {
            if (owner)
                owner->octreequeue.insert(Self());
            return;
        }
        // The search below goes by the recursive box, so it has to be current before a node is
        // chosen.
        if (boundsdirty)
            UpdateBounds(BOUNDS_RECURSIVE);
        if (!owner)
            return;
        if (GetHidden(true))
        {
            RemoveFromOctree();
            return;
        }
        std::shared_ptr<Core::OctreeNode> target;
        // The search can start at the current node if that still encloses the box, or if it has no
        // parent and so nothing wider to try. Otherwise it restarts from the world's octree root.
        if (octreenode && (octreenode->bounds.ContainsAabb(recursivebounds) || octreenode->parent.expired()))
        {
            target = octreenode->FindNode(recursivebounds);
            // Still the best node: the entity stays filed and the node only refreshes its bounds.
            if (target == octreenode)
            {
                octreenode->RefreshBounds(*this);
                octreenode->Invalidate();
                return;
            }
        }
        else
            target = owner->GetOctree()->FindNode(recursivebounds);
        // Removal waits until the target is known, since the search may have started from the node
        // being left.
        RemoveFromOctree();
        target->AddEntity(Self());
    }

    void Entity::RemoveFromOctree()
    {
        if (!octreenode)
            return;
        octreenode->Invalidate();
        octreenode->RemoveEntity(this);
    }

    // Hierarchy.

    bool Entity::IsDescendantOf(const Entity* other) const
    {
        for (auto up = parent.lock(); up; up = up->parent.lock())
            if (up.get() == other)
                return true;
        return false;
    }

    // Moves the entity to another parent, or to the top level for null. With global set it keeps
    // its place in the world and the local values are recomputed; otherwise the local values stay
    // and the world placement changes. The checks come before the first change to either parent.
    void Entity::SetParent(const std::shared_ptr<Entity>& newparent, bool global)
    {
        auto old = parent.lock();
        // An expired parent is not "no parent": the reference still has to be cleared.
        if (newparent ? newparent == old : IsEmptyReference(parent))
            return;
        if (newparent.get() == this)
            RuntimeError(u"Cannot parent an entity to itself.");
        if (newparent)
        {
            if (newparent->world.lock() != world.lock())
                RuntimeError(u"Entities must be in same world.");
            // A loop in the hierarchy would make every walk up the parents endless.
            if (newparent->IsDescendantOf(this))
                RuntimeError(u"Cannot parent an entity to its own subhierarchy.");
        }
        // Holds a strong reference, because the old parent's kidlist may own the last one and
        // detaching erases it.
        auto self = Self();
        if (old)
            DetachFrom(old, global);
        else if (!IsEmptyReference(parent))
        {
            parent.reset();
            if (global)
                UpdateLocalTransform();
            else
                UpdateMatrix(false);
        }
        // Set before AttachTo, whose transform update reads the new parent through this reference.
        parent = newparent;
        if (newparent)
            AttachTo(newparent, global);
        if (rendernode)
        {
            // The parent's render setup runs first because its render node is read just below,
            // when the command is built.
            if (newparent)
                newparent->InitRender();
            PostToRenderNode([up = newparent ? newparent->rendernode : nullptr](Render::RenderNode& twin) {
                twin.SetParent(up);
            });
        }
        // DetachFrom and AttachTo update only this entity's own matrix or local values, so the
        // kids and bounds follow here.
        UpdateKidTransforms();
        UpdateBounds(BOUNDS_GLOBAL);
        UpdateOctree(false);
    }

    // Takes this entity's light and renderable counts off the old parent, and marks that parent's
    // box dirty as it no longer includes this one. AttachTo does the opposite on the new parent.
    void Entity::DetachFrom(const std::shared_ptr<Entity>& old, bool global)
    {
        if (lightcount > 0)
            old->IncrementLightCount(-lightcount);
        // The cast comes before the minus so that the negation is done on a signed int.
        old->IncrementRenderableCount(-int(renderablecount));
        old->InvalidateRecursiveBounds();
        auto& siblings = old->kidlist;
        siblings.erase(std::find_if(siblings.begin(), siblings.end(), [this](const auto& kid) { return kid.get() == this; }));
        // Cleared before the update below, which then treats the entity as top-level: local and
        // global values coincide.
        parent.reset();
        if (global)
            UpdateLocalTransform();
        else
            UpdateMatrix(false);
    }

    void Entity::AttachTo(const std::shared_ptr<Entity>& newparent, bool global)
    {
        // Only top-level entities are filed in the octree; a kid is covered by its topmost
        // ancestor's recursive box.
        RemoveFromOctree();
        if (lightcount > 0)
            newparent->IncrementLightCount(lightcount);
        newparent->IncrementRenderableCount(int(renderablecount));
        newparent->InvalidateRecursiveBounds();
        newparent->kidlist.push_back(Self());
        if (global)
            UpdateLocalTransform();
        else
            UpdateMatrix(false);
    }

    // Motion.

    void Entity::Move(float x, float y, float z)
    {
        if (staticized || (x == 0 && y == 0 && z == 0))
            return;
        const Vec3 v(x, y, z);
        const float distance = v.Length();
        const Vec3 direction = TransformNormal(v / distance, globalmatrix, worldspace);
        const Vec3 target = globalmatrix.GetTranslation() + direction * distance;
        globalmatrix.t = Vec4(target, 1);
        auto up = parent.lock();
        localposition = up ? TransformPoint(target, worldspace, up->globalmatrix) : target;
        UpdateTransform();
    }

    void Entity::Move(const Vec3& v)
    {
        Move(v.x, v.y, v.z);
    }

    void Entity::Point(float x, float y, float z, int axis, float rate, float roll)
    {
        Point(Vec3(x, y, z), axis, rate, roll);
    }

    void Entity::Point(std::shared_ptr<Entity> target, int axis, float rate, float roll)
    {
        Point(target->GetPosition(true), axis, rate, roll);
    }

    // Turns the chosen axis towards a world position. Axis 2 goes through pitch and yaw, the
    // others through AlignToVector. A rate below 1 covers only that share of the remaining turn,
    // so 0.5 goes half way.
    void Entity::Point(const Vec3& target, int axis, float rate, float roll)
    {
        if (staticized)
            return;
        const Vec3 d = (target - GetPosition(true)).Normalize();
        // A target at the entity's own position has no direction: the orientation is kept.
        if (d.x == 0 && d.y == 0 && d.z == 0)
            return;
        if (axis != 2)
        {
            AlignToVector(d, axis, rate, roll);
            return;
        }
        constexpr float degrees = 57.29578f;
        // A target above gives a negative pitch: straight up is -90 with yaw 0, and a target along
        // +X gives pitch 0 and yaw 90.
        const float pitch = -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * degrees;
        const float yaw = std::atan2(d.x, d.z) * degrees;
        if (rate == 1.0f)
        {
            SetRotation(pitch, yaw, roll, true);
            return;
        }
        const Quat q0 = globalmatrix.GetQuaternion();
        const Quat q = q0.Slerp(Quat(Vec3(pitch, yaw, roll)), rate);
        SetRotation(q.ToEuler(), true);
    }

    void Entity::AlignToVector(const Vec3& v, int axis, float rate, float roll)
    {
        AlignToVector(v.x, v.y, v.z, axis, rate, roll);
    }

    void Entity::AlignToVector(float x, float y, float z, int axis, float rate, float roll)
    {
        const Vec3 v(x, y, z);
        const float length = v.Length();
        // Written as a negated comparison so that a NaN length is rejected along with zero.
        if (staticized || !(length > 0))
            return;
        const Vec3 n = v / length;
        const Quat q0 = globalmatrix.GetQuaternion();
        const Vec3 s = globalmatrix.GetScale();
        // The helper must not be parallel to n, or the cross products below would vanish. World Y
        // serves while n is mostly level; from an n.y of 0.5 up or down, X takes over.
        const Vec3 up = std::fabs(n.y) >= 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
        Vec3 i = globalmatrix.i.xyz().Normalize(), j = globalmatrix.j.xyz().Normalize(),
             k = globalmatrix.k.xyz().Normalize();
        switch (axis)
        {
        case 0:
            // For n = (1, 0, 0) the helper is Y and the cross product gives k = (0, 0, -1), which
            // is flipped to (0, 0, 1); j then becomes (0, 1, 0), the unrotated axes. Deriving j
            // after the flip keeps the three axes right-handed.
            i = n;
            k = up.Cross(i).Normalize();
            if (k.z < 0)
                k = k * -1.0f;
            j = k.Cross(i).Normalize();
            break;
        case 1:
            j = n;
            k = up.Cross(j).Normalize();
            if (k.z < 0)
                k = k * -1.0f;
            i = j.Cross(k).Normalize();
            break;
        case 2:
            k = n;
            i = up.Cross(k).Normalize();
            j = k.Cross(i).Normalize();
            break;
        default: break;
        }
        Mat4 m = RotationRows(i, j, k);
        if (roll != 0)
        {
            Mat4 turn;
            if (axis == 0)
                turn.MakeRotationX(roll);
            else if (axis == 1)
                turn.MakeRotationY(roll);
            else
                turn.MakeRotationZ(roll);
            // Multiplied on the right, so the roll is about the aligned axis itself and leaves its
            // direction unchanged.
            m = m * turn;
        }
        if (rate != 1.0f)
            m = Mat4().MakeRotation(q0.Slerp(m.GetQuaternion(), rate));
        // The axes are unit length up to here. The scale read at the start is put back, otherwise
        // SetMatrix would take the scale as 1.
        m.i = Vec4(m.i.xyz() * s.x, 0);
        m.j = Vec4(m.j.xyz() * s.y, 0);
        m.k = Vec4(m.k.xyz() * s.z, 0);
        m.t = globalmatrix.t;
        SetMatrix(m, true);
    }

    // Sets the scale to 1 through the hierarchy while keeping kids in place by moving the scale
    // into their positions. Under a top-level entity of scale 2, a kid at local 3 lies at 6; its
    // local position becomes 6 and the scale 1.
    void Entity::ResetScale()
    {
        const Vec3 f = GetScale(true);
        for (const auto& kid : std::vector(kidlist))
        {
            // Kids go first, while this entity still has its scale, because each one reads its
            // global scale, which includes this one's.
            kid->ResetScale();
            kid->SetPosition(kid->localposition * f, false);
        }
        SetScale(1, 1, 1);
    }
}
