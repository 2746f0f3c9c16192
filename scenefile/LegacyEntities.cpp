/*
 * Reads the tree of entity records by recursion. ReadEntity takes the common head of a record,
 * hands prefab references to ReadReference, and otherwise collects the fields, has CreateOfClass
 * make the object and applies the fields to it; both paths end in ReadChildren, which calls
 * ReadEntity again. The member limit holds the end of the enclosing record, and stored sizes are
 * checked against it. The maps states, entityids and scriptblocks keep what later steps need to
 * know about an entity.
 */
#include "scenefile/LegacyScene.h"

#include "core/FileQueries.h"
#include "core/Paths.h"
#include "image/Material.h"
#include "scene/Brush.h"
#include "scene/Light.h"
#include "scene/Pivot.h"
#include "scene/Prefab.h"
#include "scene/Probe.h"
#include "scenefile/LegacyPaths.h"
#include "scenefile/LegacyReader.h"

#include <algorithm>

namespace Vornek
{
    namespace
    {
        // Deeper nesting than any editor made; a file that nests further is damaged (or hostile).
        constexpr int MaximumDepth = 256;
        constexpr int BrushClass = 13;
        constexpr int ProbeClass = 31;

        // The fields of a full record between the reference flag and the property block.
        struct RecordFields
        {
            String name;
            Vec4 color;
            // The initial values here stand when the file is too old to store a field: intensity
            // stays 1 before version 12, the physics mode 1 before version 5 and the range class 3
            // before version 15.
            float intensity = 1.0f;
            String material;
            bool hidden = false;
            bool navobstacle = false;
            int physicsmode = 1;
            int collisiontype = 0;
            float floatproperty = 0.0f;
            int rangeclass = 3;
            bool occlusion = false;
            bool collapse = false;
        };

        // Counts the nesting of ReadEntity calls for as long as one of them runs, so that early
        // returns and exceptions lower the count too. Depth 256 is accepted and the next level
        // throws.
        class DepthGuard
        {
        public:
            explicit DepthGuard(int& depth) : depth(depth)
            {
                if (++depth > MaximumDepth)
                {
                    // The destructor does not run for an object whose constructor throws, so the
                    // count is put back by hand.
                    --depth;
                    throw LegacyFormatError("Entity records nested too deeply.");
                }
            }
            ~DepthGuard() { --depth; }
            DepthGuard(const DepthGuard&) = delete;
            DepthGuard& operator=(const DepthGuard&) = delete;

        private:
            int& depth;
        };
    }

    // The size counts from start, the position just behind the size field. With start 40 and a
    // parent ending at 120, a size of 80 is accepted and returns 120, while 81 throws. A negative
    // size is refused before the conversion to unsigned.
    uint64_t LegacyScene::RecordEnd(int32_t size, uint64_t start, uint64_t parentend)
    {
        if (size < 0 || start + uint64_t(size) > parentend)
            throw LegacyFormatError("Entity record size " + std::to_string(size) + " exceeds its parent.");
        return start + uint64_t(size);
    }

    // Reads one record with all its children and returns its entity, or null if none came of it.
    // The index is the record's place among its siblings in the file; prefabindex is the number of
    // earlier siblings that turned out to be kids a prefab brought along.
    std::shared_ptr<Entity> LegacyScene::ReadEntity(std::shared_ptr<Entity> parent, int index, int prefabindex,
                                                    std::shared_ptr<World> world)
    {
        DepthGuard guard(depth);
        // Before version 10 records have no size, so the parent's end serves as the bound.
        uint64_t recordend = limit;
        if (version >= 10)
        {
            const int32_t size = reader->Int();
            recordend = RecordEnd(size, reader->Position(), limit);
        }
        const int code = reader->Int();
        const int id = reader->Int();
        reader->Int();
        // Files before version 9 have no shadow flags and get 1, which leaves the merge bit tested
        // for brushes unset.
        const int shadowflags = version >= 9 ? reader->Int() : 1;
        LegacyTransform transform;
        transform.Read(*reader, version);
        // The head up to this flag is common to both kinds of record; a reference continues with a
        // layout of its own.
        if (reader->Int() != 0)
            return ReadReference(parent, index, prefabindex, world, id, transform, recordend);

        RecordFields fields;
        fields.name = ReadStringReference();
        const float r = reader->Float();
        const float g = reader->Float();
        const float b = reader->Float();
        const float a = reader->Float();
        fields.color = Vec4(r, g, b, a);
        if (version >= 12)
            fields.intensity = reader->Float();
        reader->Skip(16);
        if (version >= 12)
            reader->Skip(4);
        reader->Skip(16);
        if (version >= 24)
            reader->Skip(8);
        fields.material = ReadStringReference();
        fields.hidden = reader->Int() != 0;
        fields.navobstacle = reader->Int() != 0;
        if (version >= 5)
            fields.physicsmode = reader->Int();
        reader->Skip(40);
        if (version >= 24)
            reader->Skip(8);
        ReadStringReference();
        reader->Int();
        fields.collisiontype = reader->Int();
        if (version >= 8)
            fields.floatproperty = reader->Float();
        if (version >= 15)
            fields.rangeclass = reader->Int();
        if (version >= 19)
            fields.occlusion = reader->Int() != 0;
        if (version >= 29)
            fields.collapse = reader->Int() != 0;
        int64_t scriptposition = 0;
        if (version >= 10)
        {
            const int32_t blocksize = reader->Int();
            scriptposition = int64_t(reader->Position());
            // The property block is not read now. Its start is kept in scriptblocks, and its size,
            // checked against the record's end, leads to the class data behind it.
            reader->Seek(int64_t(RecordEnd(blocksize, reader->Position(), recordend)));
        }
        else
        {
            scriptposition = int64_t(reader->Position());
            // Without a stored size the properties have to be walked through to find their end.
            SkipInlineProperties();
        }

        bool limb = false;
        const auto entity = CreateOfClass(code, parent, index, world, limb);
        if (!entity)
        {
            LeaveRecordWithoutEntity(parent, index, world, recordend);
            return nullptr;
        }

        // The first entity made here without a parent becomes the root, and later ones do not
        // replace it.
        if (!parent && !root)
            root = entity;
        scriptblocks[entity] = scriptposition;
        entities.push_back(entity);
        entityids[id] = entity;
        LegacyRecordState& state = states[entity];
        state.collapse = fields.collapse;
        state.siblingindex = index;
        if (fields.hidden)
            entity->SetHidden(true);
        // Values outside the known classes are pulled to the nearest one: 7 becomes 4 and -1
        // becomes 0.
        entity->SetViewRange(std::clamp(fields.rangeclass, 0, 4), true);
        // A limb is already among the parent's kids and must not be attached again.
        if (!limb)
            entity->SetParent(parent, true);
        ApplyTransform(*entity, transform, code == ProbeClass);
        if (version >= 9)
            entity->SetShadows(shadowflags != 0);
        const float intensity = fields.intensity;
        // Intensity scales the colour but not alpha: red 0.5 at intensity 1.5 gives 0.75. For a
        // light the second call uses twice the intensity, 1.5 for the same red, and scales alpha
        // as well.
        entity->SetColor(r * intensity, g * intensity, b * intensity, a, true);
        if (std::dynamic_pointer_cast<Light>(entity))
            entity->SetColor(fields.color * (intensity * 2.0f), false);
        // Brush faces carry their own materials, so the record's material goes to other classes
        // only. Bit 2 of the shadow flags keeps a brush out of MergeBrushes.
        if (code == BrushClass)
        {
            if (shadowflags & 2)
                state.merge = false;
        }
        else
            ApplyMaterial(*entity, fields.material);
        if (fields.physicsmode != 0)
            entity->SetPhysicsMode(fields.physicsmode);
        entity->SetCollisionType(fields.collisiontype, false);
        entity->SetFloatProperty(fields.floatproperty);
        entity->SetNavObstacle(fields.navobstacle);
        if (version >= 19)
            entity->SetOcclusionCulling(fields.occlusion, true);
        entity->name = LegacyText(fields.name);
        entity->Sync();
        // The children come last, since they are attached to this entity and reference records
        // among them search its kids.
        ReadChildren(entity, index, world, recordend);
        return entity;
    }

    void LegacyScene::ReadChildren(std::shared_ptr<Entity> entity, int, std::shared_ptr<World> world,
                                   uint64_t recordend)
    {
        if (version >= 33)
        {
            ReadStringReference();
            reader->Int();
        }
        const int32_t count = reader->Count(20);
        // While the kids are read, the bound is this record's own end, so a kid cannot claim bytes
        // beyond it. The outer bound comes back for the siblings that follow.
        const uint64_t outer = limit;
        limit = recordend;
        int prefabkids = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            const auto kid = ReadEntity(entity, i, prefabkids, world);
            // Only kids that came with a prefab count; one loaded from its own prefab file has a
            // path and does not. For a prefab kid, a plain model and another prefab kid, the calls
            // receive 0, 1 and 1.
            if (const LegacyRecordState* state = kid ? StateOf(kid) : nullptr)
                if (state->prefab && state->prefabpath.empty())
                    ++prefabkids;
        }
        limit = outer;
        // There is no entity when a top level record of an unsized file made none.
        if (entity)
            SortKids(entity);
    }

    // Puts the kids in the order of their sibling indices, which can differ from the order in
    // which they were attached, for instance when a prefab brought its kids along before the
    // scene's records were read.
    void LegacyScene::SortKids(const std::shared_ptr<Entity>& entity)
    {
        if (entity->kids.size() < 2)
            return;
        std::vector<std::pair<int, std::shared_ptr<Entity>>> order;
        for (const auto& kid : entity->kids)
        {
            const LegacyRecordState* state = StateOf(kid);
            // A kid without a state takes its present position, as one pair has been added for
            // each kid before it.
            order.emplace_back(state ? state->siblingindex : int(order.size()), kid);
        }
        // The stable sort leaves kids with equal indices in their present order.
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& first, const auto& second) { return first.first < second.first; });
        bool same = true;
        for (size_t i = 0; i < order.size(); ++i)
            same = same && entity->kids[i] == order[i].second;
        // Kids already in order are left attached.
        if (same)
            return;
        // All kids are detached before the first is attached again, so the list is rebuilt from
        // empty in sorted order. The pairs hold shared pointers, which keep the kids alive in
        // between, and the loops do not walk the list they change.
        for (const auto& [sibling, kid] : order)
            kid->SetParent(nullptr, true);
        for (const auto& [sibling, kid] : order)
            kid->SetParent(entity, true);
    }

    void LegacyScene::ApplyTransform(Entity& entity, const LegacyTransform& transform, bool probe)
    {
        constexpr float ProbeMargin = 0.32f;
        // Files before version 21 give position, angles and scale separately; later ones give a
        // matrix, and from version 35 a quaternion that then sets the rotation.
        if (version < 21)
        {
            entity.SetPosition(transform.position, false);
            entity.SetRotation(transform.rotation.x, transform.rotation.y, transform.rotation.z, false);
            const Vec3 margin = probe ? Vec3(ProbeMargin, ProbeMargin, ProbeMargin) : Vec3();
            entity.SetScale(transform.scale + margin);
            return;
        }
        entity.SetMatrix(transform.matrix, false);
        // The margin is added to the scale the matrix produced, so it must follow SetMatrix: a
        // probe of scale 5 becomes 5.32 on that axis.
        if (probe)
            entity.SetScale(entity.GetScale(false) + Vec3(ProbeMargin, ProbeMargin, ProbeMargin));
        if (version >= 35)
            entity.SetRotation(transform.quaternion, false);
    }

    // Places a prefab entity. loaded is true for an instance just made from its file and false for
    // a kid that an instance already contained; only the former takes the separate position and
    // scale stored from version 42.
    void LegacyScene::ApplyReferenceTransform(Entity& entity, const LegacyTransform& transform, bool loaded)
    {
        if (version < 21)
        {
            ApplyTransform(entity, transform, false);
            return;
        }
        entity.SetMatrix(transform.matrix, false);
        // For such a kid the matrix is all the file offers, so there is nothing left to refine.
        if (!loaded && version < 35)
            return;
        entity.LockTransform();
        if (loaded && version >= 42)
            entity.SetPosition(transform.position, false);
        if (version >= 35)
            entity.SetRotation(transform.quaternion, false);
        if (loaded && version >= 42)
            entity.SetScale(transform.scale);
        entity.UnlockTransform();
    }

    void LegacyScene::ApplyMaterial(Entity& entity, const String& stored)
    {
        // An empty name, another extension, a missing file or a failed load leaves the entity's
        // material as it was.
        if (stored.empty() || LegacyExtension(stored) != "mat")
            return;
        const WString file = LegacyMaterialFile(stored, reported);
        if (file.empty())
            return;
        if (const auto material = LoadMaterial(file, LOAD_DEFAULT))
            entity.SetMaterial(material, true);
    }

    // A record that made no entity: skipped by its size, or before sizes were stored read to its end, its children
    // joining the record's parent.
    void LegacyScene::LeaveRecordWithoutEntity(std::shared_ptr<Entity> parent, int index, std::shared_ptr<World> world,
                                               uint64_t recordend)
    {
        if (version >= 10)
            reader->Seek(int64_t(recordend));
        else
            ReadChildren(parent, index, world, recordend);
    }

    // Finds the entity a prefab reference stands for. With a file name the prefab is loaded as a
    // new instance; without one the record means a kid of the parent that came with a prefab,
    // found by prefabindex. If neither gives an entity, the record is left like any other without
    // one.
    std::shared_ptr<Entity> LegacyScene::ReadReference(std::shared_ptr<Entity> parent, int index, int prefabindex,
                                                       std::shared_ptr<World> world, int id,
                                                       const LegacyTransform& transform, uint64_t recordend)
    {
        if (version >= 34)
            ReadStringReference();
        if (version >= 24)
            reader->Skip(8);
        const String prefabfile = ReadStringReference();
        std::shared_ptr<Entity> entity;
        if (!prefabfile.empty())
        {
            const WString found = LegacyFile(prefabfile, reported);
            if (!found.empty())
                entity = LoadPrefab(world, found, LOAD_SKIP_START_CALL);
            if (entity)
            {
                // The kids must be marked before ReadChildren runs below, because the search for a
                // nested reference goes by these marks.
                MarkPrefabInstance(entity);
                entity->SetParent(parent, false);
                ApplyReferenceTransform(*entity, transform, true);
                // The path tells an instance loaded by the scene from the kids inside it, whose
                // path stays empty; ReadChildren and the search below both test for that.
                states[entity].prefabpath = found;
            }
        }
        else if (parent)
        {
            for (const auto& kid : parent->kids)
            {
                const LegacyRecordState* state = StateOf(kid);
                // A kid that the scene itself added has no prefab mark and cannot be taken by
                // mistake.
                if (state && state->prefab && state->prefabpath.empty() && state->siblingindex == prefabindex)
                {
                    entity = kid;
                    break;
                }
            }
            if (entity)
                ApplyReferenceTransform(*entity, transform, false);
        }
        if (!entity)
        {
            LeaveRecordWithoutEntity(parent, index, world, recordend);
            return nullptr;
        }
        // MarkPrefabInstance marks only what is below the instance, so the instance itself gets
        // its mark here.
        states[entity].prefab = true;
        // The place in the scene file replaces the place within the prefab, and SortKids orders by
        // it.
        states[entity].siblingindex = index;
        entities.push_back(entity);
        entityids[id] = entity;
        // References have a property block only from version 31; before that no entry is made in
        // scriptblocks for them.
        if (version >= 31)
        {
            const int32_t blocksize = reader->Int();
            scriptblocks[entity] = int64_t(reader->Position());
            reader->Seek(int64_t(RecordEnd(blocksize, reader->Position(), recordend)));
        }
        ReadChildren(entity, index, world, recordend);
        return entity;
    }

    // The entities of a prefab instance are known as prefab entities, each by its place among its siblings, so that
    // later records of the scene can name them.
    void LegacyScene::MarkPrefabInstance(const std::shared_ptr<Entity>& instance)
    {
        // The numbering starts again at 0 below each parent, so a kid's number is its place among
        // its direct siblings and not within the whole instance.
        int sibling = 0;
        for (const auto& kid : instance->kids)
        {
            LegacyRecordState& state = states[kid];
            state.prefab = true;
            state.siblingindex = sibling++;
            MarkPrefabInstance(kid);
        }
    }
}
