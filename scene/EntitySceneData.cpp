// Entity: the entity object of scene files (save and load) and the settings of imported glTF nodes.
#include "scene/Entity.h"

#include "core/JsonText.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "physics/Collider.h"
#include "scene/Component.h"
#include "scene/LuaComponent.h"
#include "scene/SceneNumbers.h"
#include "scenefile/Map.h"
#include "scripting/TableNesting.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace Vornek
{
    namespace
    {
        // Deepest nesting of "kids" a load follows; deeper files fail rather than exhaust the stack.
        constexpr int MaxKidDepth = 1000;
        // The load flag with which the scene reader restores saved state into entities that already exist.
        constexpr int RestoringState = LOAD_MATCH_UUID;
        // Limb records are matched to existing kids by position, so a model that now has fewer
        // kids leaves records without a partner.
        const char* const LimbMessage = "Error: Limb index exceeds child count. Model hierarchy may have changed.";

        // Number of Load calls open on this thread, 1 inside the outermost one. Being thread
        // local, loads on different threads are counted apart.
        thread_local int loaddepth = 0;
        // Set when a load went too deep; every enclosing load then fails too.
        thread_local bool toodeep = false;

        // Lowers the count however Load is left, including its many early returns.
        struct DepthGuard
        {
            DepthGuard() { ++loaddepth; }
            ~DepthGuard() { --loaddepth; }
        };

        // A NaN is neither less nor greater, so it counts as equal to any reference; negative zero
        // equals zero as well.
        bool Differs(float a, float b) { return a < b || a > b; }

        template <typename Vector>
        bool DiffersFrom(const Vector& value, std::initializer_list<float> reference)
        {
            // The value must have at least as many elements as the reference, since the reference
            // sets how many are read.
            int n = 0;
            for (float r : reference)
                if (Differs(value[n++], r))
                    return true;
            return false;
        }

        nlohmann::json FloatStrings(std::initializer_list<float> values)
        {
            // Floats are written as text of their bit pattern, so a load gets back exactly the
            // same value without rounding through decimals.
            nlohmann::json array = nlohmann::json::array();
            for (float v : values)
                array.push_back(FloatBitsText(v));
            return array;
        }

        // Elements 0..count-1 of the member when it is an array of more than count-1 elements. A bit-pattern
        // string is read as such; a number only where numbers are allowed, else the JSON library's type error.
        std::optional<std::vector<float>> ReadFloats(const nlohmann::json& object, const char* key, size_t count,
                                                     bool numbers)
        {
            const auto found = object.find(key);
            // A missing member, one that is not an array and one that is too short are treated
            // alike: the caller keeps what it had. Extra elements are ignored.
            if (found == object.end() || !found->is_array() || found->size() < count)
                return std::nullopt;
            std::vector<float> values;
            for (size_t n = 0; n < count; ++n)
            {
                const nlohmann::json& element = (*found)[n];
                // When numbers are not allowed, a plain number also comes here, and asking it for
                // a string throws the type_error that Load catches.
                if (element.is_string() || !numbers)
                    values.push_back(FloatFromBitsText(element.get<std::string>()));
                else
                    values.push_back(element.get<float>());
            }
            return values;
        }

        // Booleans count as numbers here, so a mass of true is read as 1.
        bool IsNumber(const nlohmann::json& value) { return value.is_number() || value.is_boolean(); }

        // A setting stored as a number or a boolean, as an int; empty when it is neither or does not fit.
        std::optional<int> IntSetting(const nlohmann::json& object, const char* key)
        {
            const auto found = object.find(key);
            if (found == object.end())
                return std::nullopt;
            // Handled before the integer conversion, so that true becomes 1 and false becomes 0.
            if (found->is_boolean())
                return int(found->get<bool>());
            if (const auto value = Core::JsonInteger(*found, INT32_MIN, INT32_MAX))
                return int(*value);
            return std::nullopt;
        }

        // Wide text from an array of UTF-16 units, or from a UTF-8 string; empty for anything else, or for an
        // element that is not an unsigned integer of 16 bits.
        WString WideText(const nlohmann::json& value)
        {
            if (value.is_string())
                return WString::FromUtf8Lossy(value.get<std::string>());
            if (!value.is_array())
                return WString();
            std::u16string units;
            for (const nlohmann::json& element : value)
            {
                // One bad element rejects the entire text instead of giving a damaged path: [65,
                // 66] is "AB", but [65, 70000] is empty.
                if (!element.is_number_unsigned() || element.get<uint64_t>() > 0xFFFF)
                    return WString();
                units.push_back(char16_t(element.get<uint64_t>()));
            }
            return WString(std::move(units));
        }

        // The counterpart of WideText: one number for each UTF-16 unit, so a character outside the
        // 16-bit range takes two elements and comes back unchanged.
        nlohmann::json WideArray(const WString& text)
        {
            nlohmann::json array = nlohmann::json::array();
            for (char16_t unit : text)
                array.push_back(unsigned(unit));
            return array;
        }

        // The flag must be a real boolean true inside a "model" object; a record without it is
        // loaded as a new kid and not matched to an existing one.
        bool IsLimbRecord(const nlohmann::json& record)
        {
            const auto model = record.find("model");
            if (model == record.end() || !model->is_object())
                return false;
            const auto limb = model->find("islimb");
            return limb != model->end() && limb->is_boolean() && limb->get<bool>();
        }

        bool KeptOutOfSave(orvantis::table& properties)
        {
            if (!properties.is_object())
                return false;
            // Only an explicit false excludes an entity; a missing entry or one of another type,
            // such as 0, means it is saved.
            const auto found = properties.find("save");
            return found != properties.end() && found->second.is_boolean() && !bool(found->second);
        }
    }

    // The carried navigation mesh is listed in the scene (once, by identity) and its index kept in the properties;
    // without a scene there is no list to count in, and the properties are left alone.
    void Entity::RecordNavMesh(const std::shared_ptr<Map>& scene)
    {
        // Properties that hold something other than an object, for instance an array, cannot take
        // a named entry and are left as they are. Null is accepted.
        if (!properties.is_object() && !properties.is_null())
            return;
        if (!navmesh)
        {
            // The null entry records that there is no mesh when navmeshflag is set; without the
            // flag any existing entry stays.
            if (navmeshflag)
                properties["navmesh"] = nullptr;
            return;
        }
        if (!scene)
            return;
        const auto& list = scene->navmeshes;
        // Compares pointers, so entities sharing one mesh get the same index, while two meshes
        // with equal contents are listed separately.
        const auto found = std::find(list.begin(), list.end(), navmesh);
        const int index = found != list.end() ? int(found - list.begin()) : scene->AddNavMesh(navmesh);
        properties["navmesh"] = std::int64_t(index);
    }

    void Entity::FindNavMesh(const std::shared_ptr<Map>& scene)
    {
        if (!scene || !properties.is_object())
            return;
        const auto found = properties.find("navmesh");
        if (found == properties.end() || !found->second.is_integer())
            return;
        // The range is checked before the conversion to an index, so a negative or too large value
        // leaves navmesh unchanged. With two meshes listed, 0 and 1 are accepted and 2 is not.
        const double index = double(found->second);
        if (index >= 0 && index < double(scene->navmeshes.size()))
            navmesh = scene->navmeshes[size_t(index)];
    }

    bool Entity::Save(nlohmann::json& object, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags)
    {
        // Carried-over fields go in first, so that the ones written below replace entries of the
        // same name.
        if (!recordfields.empty())
            if (const nlohmann::json extra = recordfields.to_json(); extra.is_object())
                for (const auto& [key, value] : extra.items())
                    object[key] = value;
        if (!name.empty())
            object["name"] = name.ToUtf8String();
        object["uuid"] = std::string(GetUuid());
        object["reflection"] = GetReflection();

        const Vec3& p = localposition;
        const Vec3& r = localrotation;
        const Vec3& s = localscale;
        const Quat& q = localquaternion;
        // Vectors at their default are left out to keep the record small; Load leaves a vector
        // that is missing from the record as the entity already has it.
        if (DiffersFrom(p, {0, 0, 0}))
            object["position"] = FloatStrings({p.x, p.y, p.z});
        if (DiffersFrom(r, {0, 0, 0}))
            object["rotation"] = FloatStrings({r.x, r.y, r.z});
        if (DiffersFrom(s, {1, 1, 1}))
            object["scale"] = FloatStrings({s.x, s.y, s.z});
        if (Differs(q.x, 0) || Differs(q.y, 0) || Differs(q.z, 0) || Differs(q.w, 1))
            object["quaternion"] = FloatStrings({q.x, q.y, q.z, q.w});
        if (DiffersFrom(linearvelocity, {0, 0, 0}))
            object["velocity"] = FloatStrings({linearvelocity.x, linearvelocity.y, linearvelocity.z});
        if (DiffersFrom(angularvelocity, {0, 0, 0}))
            object["omega"] = FloatStrings({angularvelocity.x, angularvelocity.y, angularvelocity.z});

        // The global matrix is written only when it differs from identity. Load does not apply it:
        // it sets the local transform and rebuilds the matrix with UpdateMatrix.
        bool identity = true;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                identity = identity && globalmatrix[row][column] == (row == column ? 1.0f : 0.0f);
        if (!identity)
        {
            nlohmann::json elements = nlohmann::json::array();
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    elements.push_back(FloatBitsText(globalmatrix[row][column]));
            object["matrix"] = std::move(elements);
        }
        if (DiffersFrom(colour, {1, 1, 1, 1}))
            object["color"] = {double(colour.x), double(colour.y), double(colour.z), double(colour.w)};

        object["pickmode"] = GetPickMode();
        if (hidden)
            object["hidden"] = true;
        object["castshadows"] = castshadows;

        for (const auto& component : componentlist)
        {
            orvantis::table values;
            // A component that fails to save makes the whole entity fail, unlike a kid, which is
            // merely left out.
            if (!component->Save(values, data, scene, flags))
                return false;
            // An unnamed component has still had its Save called, but its values are not stored,
            // as the name is their key. Components with the same name overwrite each other, and
            // the last one stays.
            if (component->name.empty())
                continue;
            // The carried-over fields may have supplied a "components" entry of another type,
            // which could not take named values.
            if (!object.contains("components") || !object["components"].is_object())
                object["components"] = nlohmann::json::object();
            object["components"][component->name.ToUtf8String()] = values.to_json();
        }

        if (mass != 0.0f)
            object["mass"] = double(mass);
        object["physicsmode"] = physicsmode;
        object["collisiontype"] = collisiontype;

        // A collider made in code is embedded in the scene; without a scene there is nowhere to put it, so it is
        // left out.
        if (collider && collider->path.empty() && scene)
        {
            // Index 0 means that the collider could not be stored, so valid entries are nonzero.
            // The number is what Load later passes to GetCollider.
            const int index = scene->AddCollider(collider, data, flags);
            if (index == 0)
                return false;
            // A number here refers to the scene's list, while the branch below writes a path
            // string; Load tells the two apart by their JSON type.
            object["collider"] = index;
        }
        else if (collider && !collider->path.empty())
            object["collider"] = RelativePath(collider->path, WString()).ToUtf8String();

        if (staticized)
            object["static"] = true;

        // Script paths under the application folder are written without it, so the scene does not
        // depend on where the application is installed.
        const WString appfolder = AppDir() + u"/";
        for (const auto& component : componentlist)
        {
            // Components of other kinds and Lua components that have no path are skipped, since a
            // load recreates scripts from their path.
            const auto script = std::dynamic_pointer_cast<LuaComponent>(component);
            if (!script || script->path.empty())
                continue;
            if (!object.contains("scripts"))
                object["scripts"] = nlohmann::json::array();
            object["scripts"].push_back(WideArray(WithoutPrefix(script->path, appfolder)));
        }

        // Must run before the properties are written, because it stores the mesh index in them.
        RecordNavMesh(scene);
        if (!properties.empty())
            object["extras"] = properties.to_json();

        for (const auto& kid : std::vector(kidlist))
        {
            // Leaving out a kid also leaves out everything below it, as its own Save is what would
            // write its kids.
            if (KeptOutOfSave(kid->properties))
                continue;
            // Each kid fills a record of its own, so one that fails halfway leaves no partial
            // entry in the parent.
            nlohmann::json record = nlohmann::json::object();
            if (!kid->Save(record, data, scene, flags))
                continue;
            if (!object.contains("kids") || !object["kids"].is_array())
                object["kids"] = nlohmann::json::array();
            object["kids"].push_back(std::move(record));
        }
        return true;
    }

    bool Entity::Load(nlohmann::json& object, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene, int flags)
    {
        if (!object.is_object())
            return false;
        // Only the outermost load clears the mark. A nested one must leave it set, because the
        // enclosing loads check it to decide whether to give up.
        if (loaddepth == 0)
            toodeep = false;
        // Tested before the guard raises the count, so 1000 nested loads are allowed and the next
        // one fails. The mark also ensures the message is printed once.
        if (loaddepth >= MaxKidDepth)
        {
            if (!toodeep)
                Print("Error: Entities are nested more than " + String(std::to_string(MaxKidDepth)) +
                      " levels deep.");
            toodeep = true;
            return false;
        }
        const DepthGuard depth;

        // The vectors are read before anything is applied, so a value of the wrong type changes nothing.
        std::optional<std::vector<float>> position, rotation, quaternion, scalevalues, velocityvalues, omegavalues;
        try
        {
            // A position may hold plain numbers or bit-pattern strings; the other vectors must be
            // strings. A rotation written as [0, 90, 0] therefore ends the load with an error.
            position = ReadFloats(object, "position", 3, true);
            rotation = ReadFloats(object, "rotation", 3, false);
            quaternion = ReadFloats(object, "quaternion", 4, false);
            scalevalues = ReadFloats(object, "scale", 3, false);
            velocityvalues = ReadFloats(object, "velocity", 3, false);
            omegavalues = ReadFloats(object, "omega", 3, false);
        }
        catch (const nlohmann::json::type_error& error)
        {
            Print("Error: " + String(error.what()));
            return false;
        }
        // Kids' records lie inside their parent's, so the top record's walk covers every level.
        if (loaddepth == 1 && !orvantis::table::fits(object))
        {
            Print("Error: " + String(orvantis::TABLE_TOO_DEEP));
            toodeep = true;
            return false;
        }
        loadrecord = orvantis::table(object);
        // Remembered so that each limb can be sent back to the same place in the stream, wherever
        // earlier reads have left it.
        const uint64_t start = data ? data->GetPosition() : 0;

        if (const auto found = object.find("reflection"); found != object.end() && found->is_boolean())
            SetReflection(found->get<bool>());
        if (const auto found = object.find("name"); found != object.end() && found->is_string())
            name = WString::FromUtf8Lossy(found->get<std::string>());
        // The local values are assigned directly and do not update anything by themselves; the two
        // calls after them bring this entity's matrix and then its kids up to date.
        if (position)
            localposition = Vec3((*position)[0], (*position)[1], (*position)[2]);
        if (rotation)
            localrotation = Vec3((*rotation)[0], (*rotation)[1], (*rotation)[2]);
        if (quaternion)
            localquaternion = Quat((*quaternion)[0], (*quaternion)[1], (*quaternion)[2], (*quaternion)[3]);
        if (scalevalues)
            localscale = Vec3((*scalevalues)[0], (*scalevalues)[1], (*scalevalues)[2]);
        UpdateMatrix(false);
        UpdateKidTransforms();

        // The colour is applied as a whole: with a wrong element count or one element that is not
        // numeric, the present colour stays.
        if (const auto found = object.find("color"); found != object.end() && found->is_array() && found->size() == 4)
        {
            const nlohmann::json& c = *found;
            if (IsNumber(c[0]) && IsNumber(c[1]) && IsNumber(c[2]) && IsNumber(c[3]))
                SetColor(c[0].get<float>(), c[1].get<float>(), c[2].get<float>(), c[3].get<float>(), false);
        }

        // Starting from 0 means that a record without a usable "physicsmode" ends in that mode,
        // and not in whichever one the entity had before.
        SetPhysicsMode(0);
        if (const auto mode = IntSetting(object, "physicsmode"))
            SetPhysicsMode(*mode);
        if (const auto type = IntSetting(object, "collisiontype"))
            SetCollisionType(*type, false);
        if (const auto mode = IntSetting(object, "pickmode"))
            SetPickMode(*mode, false);
        if (const auto found = object.find("mass"); found != object.end() && IsNumber(*found))
            SetMass(found->get<float>());
        // Velocities go after the physics settings, so that a body made by them starts moving.
        if (velocityvalues && DiffersFrom(*velocityvalues, {0, 0, 0}))
            SetVelocity(Vec3((*velocityvalues)[0], (*velocityvalues)[1], (*velocityvalues)[2]), true);
        if (omegavalues && DiffersFrom(*omegavalues, {0, 0, 0}))
            SetAngularVelocity(Vec3((*omegavalues)[0], (*omegavalues)[1], (*omegavalues)[2]), true);

        if (const auto found = object.find("collider"); found != object.end())
        {
            if (found->is_string())
            {
                const WString path = WString::FromUtf8Lossy(found->get<std::string>());
                if (!path.empty())
                    SetCollider(LoadCollider(path, LOAD_DEFAULT));
            }
            else if (found->is_number() && scene)
            {
                // A number that is not an integer is looked up as -1. If the lookup gives nothing,
                // the current collider is kept.
                if (auto shared = scene->GetCollider(Core::JsonInteger(*found).value_or(-1)))
                    SetCollider(shared);
            }
            else if (found->is_object() && data)
            {
                auto embedded = std::make_shared<Collider>();
                if (embedded->ReadJson(object, data, LoadFlags(flags)))
                    SetCollider(embedded);
            }
        }
        if (const auto found = object.find("hidden"); found != object.end() && found->is_boolean())
            SetHidden(found->get<bool>());

        if (const auto found = object.find("kids"); found != object.end() && found->is_array())
        {
            // The kids this entity had before the loop are the limbs; kids made below are not.
            const std::vector<std::shared_ptr<Entity>> limbs = kidlist;
            // Counts limb records, not all kids: the first limb record belongs to the first
            // existing kid, the second to the second, whatever ordinary records lie between them.
            size_t limbcounter = 0;
            bool reported = false;
            for (nlohmann::json& record : *found)
            {
                if (!record.is_object())
                    continue;
                if (IsLimbRecord(record))
                {
                    if (limbcounter < limbs.size())
                    {
                        if (data)
                            data->Seek(start);
                        // A limb that fails ends the entire load, whereas an ordinary kid that
                        // fails is skipped unless the nesting was too deep.
                        if (!limbs[limbcounter]->Load(record, data, scene, flags))
                            return false;
                    }
                    else if (!reported)
                    {
                        Print(LimbMessage);
                        // With two existing kids and four limb records, the third prints the
                        // message and the fourth is passed over silently.
                        reported = true;
                    }
                    ++limbcounter;
                    continue;
                }
                // Ordinary kids are created in this entity's world and attached afterwards. Since
                // limbs is a copy taken before the loop, attaching them does not shift the limb
                // matching.
                if (auto kid = LoadEntity(GetWorld(), record, data, scene, LoadFlags(flags)))
                    kid->SetParent(Self(), false);
                else if (toodeep)
                    return false;
            }
        }

        // Either flag is enough to skip the scripts. When existing entities are being restored,
        // adding them again would give each entity a second set of components.
        if ((flags & (RestoringState | LOAD_SKIP_SCRIPTS)) == 0)
            if (const auto found = object.find("scripts"); found != object.end() && found->is_array())
                for (const nlohmann::json& element : *found)
                    if (const WString path = WideText(element); !path.empty())
                        AddComponent(path, false);

        if (const auto found = object.find("luaState"); found != object.end() && found->is_object() && scene)
        {
            // Entries are compared by ownership and not by address, which also works for entities
            // that have since been destroyed. Two keys are the same when neither orders before the
            // other.
            const std::weak_ptr<Entity> key = Self();
            auto& states = scene->luastates;
            std::erase_if(states, [&](const auto& entry) { return !entry.first.owner_before(key) &&
                                                                  !key.owner_before(entry.first); });
            // Any earlier entry for this entity was removed just above, so loading it again
            // replaces its state and does not add a second one.
            states.emplace_back(key, *found);
        }

        // Emptied first, so a record without "extras" clears the properties instead of keeping the
        // old ones.
        properties = orvantis::table();
        if (const auto found = object.find("extras"); found != object.end() && found->is_object())
            properties = orvantis::table(*found);
        // Needs the properties just loaded, since the mesh index is stored there.
        FindNavMesh(scene);

        // Comes after the kids and the collider are in place, so the bounds are worked out from
        // the finished entity.
        InvalidateRecursiveBounds();
        UpdateBounds(7);
        Sync();
        return true;
    }

    void Entity::ApplyProperties(const nlohmann::json& settings)
    {
        // Each setting is then checked separately: one that is missing or of the wrong type is
        // skipped and the others still apply.
        if (!settings.is_object())
            return;
        // Gives a pointer into settings itself, without a copy, or null when the key is missing or
        // fails the test. It stays valid because settings is not changed here.
        const auto exact = [&](const char* key, auto test) -> const nlohmann::json* {
            const auto found = settings.find(key);
            return found != settings.end() && test(*found) ? &*found : nullptr;
        };
        // Unsigned settings take only JSON's unsigned integers: a sign or a fraction (also 3.0) leaves them alone.
        const auto setting = [&](const char* key) -> std::optional<int> {
            // The upper limit keeps the conversion to int from overflowing: 3000000000 is ignored,
            // not wrapped to a negative number.
            const auto found = settings.find(key);
            if (found == settings.end() || !found->is_number_unsigned() || found->get<uint64_t>() > INT32_MAX)
                return std::nullopt;
            return int(found->get<uint64_t>());
        };
        // Accepts only numbers stored as floating point. In JSON text that means 2.0 passes and 2
        // does not, so a mass written as 2 leaves the mass alone.
        const auto isFloat = [](const nlohmann::json& v) { return v.is_number_float(); };
        const auto isBool = [](const nlohmann::json& v) { return v.is_boolean(); };
        // Unlike the float settings, a colour may mix integers and fractions, as in [1, 0.5, 0].
        // Three or four elements are accepted, and a boolean among them rejects the colour.
        const auto isColour = [](const nlohmann::json& v) {
            if (!v.is_array() || (v.size() != 3 && v.size() != 4))
                return false;
            for (const auto& element : v)
                if (!element.is_number())
                    return false;
            return true;
        };
        // A colour of three elements is given an alpha of 1, so [1, 0.5, 0] is applied as 1, 0.5,
        // 0, 1.
        if (const auto* c = exact("color", isColour))
            SetColor((*c)[0].get<float>(), (*c)[1].get<float>(), (*c)[2].get<float>(),
                     c->size() == 4 ? (*c)[3].get<float>() : 1.0f, false);
        if (const auto mode = setting("physicsmode"))
            SetPhysicsMode(*mode);
        if (const auto* v = exact("mass", isFloat))
            SetMass(v->get<float>());
        if (const auto type = setting("collisiontype"))
            SetCollisionType(*type, false);
        if (const auto* v = exact("elasticity", isFloat))
            SetElasticity(v->get<float>());
        if (const auto mode = setting("pickmode"))
            SetPickMode(*mode, false);
        if (const auto* v = exact("navobstacle", isBool))
            SetNavObstacle(v->get<bool>());
        if (const auto* v = exact("gravity", isBool))
            SetGravityMode(v->get<bool>());
        if (const auto* v = exact("shadows", isBool))
            SetShadows(v->get<bool>());
        if (const auto* v = exact("hidden", isBool))
            SetHidden(v->get<bool>());
    }
}
