// Entity: render settings, the renderable and light counts of the subtree, and the render twin.
#include "scene/Entity.h"

#include "core/Print.h"
#include "math/ScalarMath.h"
#include "render/RenderCommands.h"
#include "render/RenderNode.h"
#include "culling/CullingNode.h"
#include "physics/Collider.h"
#include "scene/Mesh.h"
#include "scene/OctreeNode.h"
#include "scene/World.h"

namespace Vornek
{
    void Entity::SetColor(float r, float g, float b, float a, bool recursive)
    {
        // Kids come before the equality test below, so they are still coloured when this entity
        // already has the colour.
        if (recursive)
            for (const auto& kid : std::vector(kidlist))
                kid->SetColor(r, g, b, a, true);
        const Vec4 value(r, g, b, a);
        if (value == colour)
            return;
        colour = value;
        UpdateRenderNode();
    }

    void Entity::SetColor(const Vec4& value, bool recursive)
    {
        SetColor(value.x, value.y, value.z, value.w, recursive);
    }

    void Entity::SetColor(float value, bool recursive)
    {
        SetColor(value, value, value, 1.0f, recursive);
    }

    void Entity::SetHidden(bool value)
    {
        if (value == hidden)
            return;
        hidden = value;
        PostToRenderNode([value](Render::RenderNode& twin) { twin.SetHidden(value); });
        QueueShadowUpdate();
        // Only an entity without a parent enters or leaves the octree here; one with a parent is
        // done at this point.
        if (parent.lock())
            return;
        if (hidden)
            RemoveFromOctree();
        else
            UpdateOctree(false);
    }

    // Without recursion this reports the entity's own flag. With it the call climbs the parents,
    // so a visible entity under a hidden grandparent counts as hidden.
    bool Entity::GetHidden(bool recursive) const
    {
        if (hidden)
            return true;
        if (!recursive)
            return false;
        auto up = parent.lock();
        return up && up->GetHidden(true);
    }

    void Entity::SetShadows(bool value)
    {
        if (value == castshadows)
            return;
        // Queued on both sides of the change, so the update is requested once with the old setting
        // in place and once with the new one.
        QueueShadowUpdate();
        castshadows = value;
        QueueShadowUpdate();
        PostToRenderNode([value](Render::RenderNode& twin) { twin.SetShadows(value); });
    }

    // Stored in every case; posted only to an existing twin (an entity without one has nothing to tell).
    void Entity::SetRenderLayers(unsigned layers, bool recursive)
    {
        if (layers == renderlayers)
            return;
        renderlayers = layers;
        PostToRenderNode([layers](Render::RenderNode& twin) { twin.SetRenderLayers(layers); });
        if (recursive)
            for (const auto& kid : std::vector(kidlist))
                kid->SetRenderLayers(layers, true);
    }

    void Entity::SetReflection(bool value)
    {
        // The field is an int, so a stored value other than 0 or 1 counts as a change whichever
        // way the call goes.
        if (reflection == int(value))
            return;
        reflection = value ? 1 : 0;
        PostToRenderNode([value](Render::RenderNode& twin) { twin.SetReflection(value); });
    }

    void Entity::SetOcclusionCulling(bool value, bool recursive)
    {
        if (value != occlusionculling)
        {
            occlusionculling = value;
            PostToRenderNode([value](Render::RenderNode& twin) { twin.SetOcclusionCulling(value); });
            if (octreenode)
                octreenode->Invalidate();
        }
        // Outside the test above, so kids are visited even if this entity already had the setting.
        if (recursive)
            for (const auto& kid : std::vector(kidlist))
                kid->SetOcclusionCulling(value, true);
    }

    void Entity::SetPickMode(int mode, bool recursive)
    {
        if (mode != pickmode)
        {
            pickmode = mode;
            // The bounds are updated after the new mode is stored, and only when it has changed.
            UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
        }
        if (recursive)
            for (const auto& kid : std::vector(kidlist))
                kid->SetPickMode(mode, true);
        physicsrecord["pickmode"] = mode;
    }

    void Entity::SetMaterial(std::shared_ptr<Material> material, bool recursive)
    {
        // Nothing is stored on this entity; the material is just handed down to the kids, and
        // without recursion the call does nothing.
        if (recursive)
            for (const auto& kid : std::vector(kidlist))
                kid->SetMaterial(material, true);
    }

    void Entity::SetRenderFlag(bool flag)
    {
        if (flag == renderflag)
            return;
        renderflag = flag;
        PostToRenderNode([flag](Render::RenderNode& twin) { twin.SetFlagBit0Clear(flag); });
    }

    void Entity::SetRenderVector(float a, float b, float c, float d)
    {
        // No copy is kept on the entity to compare with, so equal calls are posted again.
        PostToRenderNode([a, b, c, d](Render::RenderNode& twin) { twin.SetOffsetScale(a, b, c, d); });
    }

    void Entity::SetSpareScalar(float value)
    {
        if (value == sparescalar)
            return;
        sparescalar = value;
        UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
    }

    void Entity::SetSpareFlag(bool value)
    {
        spareflag = value;
    }

    void Entity::SetFloatProperty(float value)
    {
        floatproperty = value;
    }

    void Entity::SetSparePairA(const Vec2& pair)
    {
        SetSparePairA(pair.x, pair.y);
    }

    void Entity::SetSparePairA(float x, float y)
    {
        // Only the fractional parts are compared, so whole steps count as no change: with 0.25
        // stored, 1.25 is ignored and 0.25 stays.
        if (Mod(x, 1.0f) != Mod(sparepaira.x, 1.0f) || Mod(y, 1.0f) != Mod(sparepaira.y, 1.0f))
            sparepaira = Vec2(x, y);
    }

    void Entity::SetSparePairB(const Vec2& pair)
    {
        SetSparePairB(pair.x, pair.y);
    }

    void Entity::SetSparePairB(float x, float y)
    {
        // Each part is limited to the range from -16 to 16 before the comparison, so passing 20
        // when 16 is stored changes nothing.
        const Vec2 clamped(std::clamp(x, -16.0f, 16.0f), std::clamp(y, -16.0f, 16.0f));
        if (clamped.x != sparepairb.x || clamped.y != sparepairb.y)
            sparepairb = clamped;
    }

    void Entity::SetSpareInt(int value)
    {
        spareint = value;
    }

    void Entity::SetViewRange(int category, bool recursive)
    {
        // Out-of-range categories are clamped, not refused: 7 becomes 4 and -1 becomes 0. Kids
        // receive the clamped value.
        category = std::clamp(category, 0, 4);
        if (auto node = octreenode)
        {
            // The entity is taken out while viewrange still has its old value and put back once
            // the new one is set, so each call sees the range that belongs to it. The local node
            // variable serves both calls, whatever removal does to octreenode.
            node->RemoveEntity(Self());
            viewrange = category;
            node->AddEntity(Self());
        }
        else
            viewrange = category;
        if (recursive)
            for (const auto& kid : std::vector(kidlist))
                kid->SetViewRange(category, true);
    }

    // The count is checked before anything changes, so a failed call leaves every count and twin as it was.
    void Entity::IncrementRenderableCount(int n)
    {
        if (n == 0)
            return;
        // The first pass only checks, from this entity up to the root; the second pass applies the
        // change along the same path.
        for (Entity* node = this; node;)
        {
            // Added in 64 signed bits because the count is unsigned. With a count of 2 and n = -3
            // this gives -1 and the error, where unsigned arithmetic would wrap to a huge positive
            // number.
            if (int64_t(node->renderablecount) + n < 0)
                RuntimeError(u"Renderable entity count error.");
            auto up = node->parent.lock();
            node = up.get();
        }
        for (Entity* node = this; node;)
        {
            node->renderablecount = unsigned(int(node->renderablecount) + n);
            // Each ancestor's twin gets its own new total, not the difference.
            node->PostToRenderNode([count = int(node->renderablecount)](Render::RenderNode& twin) {
                twin.SetRenderableCount(count);
            });
            auto up = node->parent.lock();
            node = up.get();
        }
    }

    // Adds n here and then in each ancestor, so an entity's count covers its whole subtree.
    void Entity::IncrementLightCount(int n)
    {
        lightcount += n;
        if (auto up = parent.lock())
            up->IncrementLightCount(n);
    }

    // Takes off the one count that ShowCollider adds for this entity's own collider: a count of 3
    // with a collider shown gives 2.
    int Entity::CountRenderableKids() const
    {
        return int(renderablecount) - (colliderrenderable ? 1 : 0);
    }

    // One count for a collider however often it changes, undone when the collider goes. The render twin draws the
    // collider's triangle mesh when the collider has built one.
    void Entity::ShowCollider()
    {
        if (bool(collider) != colliderrenderable)
        {
            // The flag remembers whether the collider has been counted, which keeps each increment
            // paired with one decrement.
            colliderrenderable = bool(collider);
            IncrementRenderableCount(colliderrenderable ? 1 : -1);
            PostToRenderNode([shown = colliderrenderable](Render::RenderNode& twin) { twin.SetRenderable(shown); });
        }
        const std::shared_ptr<Mesh> drawable = collider ? collider->meshes[1] : nullptr;
        if (!collider || drawable)
            PostToRenderNode([mesh = drawable ? drawable->GetRenderMesh() : nullptr](Render::RenderNode& twin) {
                twin.SetMesh(mesh);
            });
    }

    void Entity::InitRender()
    {
        // Later calls keep the existing twin.
        if (rendernode)
            return;
        // The twin starts with the current total, as changes made before it existed are already
        // summed in renderablecount.
        rendernode = std::make_shared<Render::RenderNode>(int(renderablecount));
        rendernode->LinkCullingTwin();
    }

    // Gives -1 while InitRender has not yet made a twin.
    int Entity::GetRenderNodeId() const
    {
        return rendernode ? rendernode->GetId() : -1;
    }
}
