// World: the frame's update cycle and the application of physics results.
#include "scene/World.h"

#include "assets/GameEngine.h"
#include "audio/SoundDevice.h"
#include "audio/Speaker.h"
#include "core/Clock.h"
#include "core/Print.h"
#include "physics/Joint.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsThreadManager.h"
#include "scene/Entity.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/Terrain.h"
#include "scripting/sol/sol.h"

#include <numbers>

namespace Vornek
{
    namespace
    {
        // Physics reports turning rates in radians; entities keep them in degrees.
        constexpr float DegreesPerRadian = float(180.0 / std::numbers::pi);

        // Keeps an entity's physics twin away from it while physics results move it (so the move is not sent back),
        // and its scale as it was; both come back however the move ends.
        class PhysicsMoveScope
        {
        public:
            PhysicsMoveScope(std::shared_ptr<Physics::PhysicsNode>& slot, Vec3& scale)
                : slot(slot), twin(std::move(slot)), scale(scale), keptscale(scale)
            {
            }
            ~PhysicsMoveScope()
            {
                slot = std::move(twin);
                scale = keptscale;
            }
            PhysicsMoveScope(const PhysicsMoveScope&) = delete;
            PhysicsMoveScope& operator=(const PhysicsMoveScope&) = delete;

        private:
            std::shared_ptr<Physics::PhysicsNode>& slot;
            std::shared_ptr<Physics::PhysicsNode> twin;
            Vec3& scale;
            Vec3 keptscale;
        };

        std::shared_ptr<Material> PartMaterial(const std::shared_ptr<Entity>& entity, int part)
        {
            auto model = std::dynamic_pointer_cast<Model>(entity);
            if (!model || !model->facematerials || model->lods.empty() || !model->lods[0])
                return nullptr;
            const auto& meshes = model->lods[0]->meshes;
            if (int(meshes.size()) < part || !meshes[part - 1])
                return nullptr;
            return meshes[part - 1]->GetMaterial();
        }
    }

    void World::Update(int frequency, int threads, int iterations, int substeps)
    {
        UpdateComponents();
        this->frequency = frequency;
        // Terrain edits reach the physics twin's batch even while paused, and before the checks can refuse the call.
        SyncTerrainPhysics();
        CheckUpdateArguments(frequency, threads, iterations, substeps);
        if (clock->GetPaused())
            return;
        UpdateNavigation(frequency);
        UpdateSound(std::static_pointer_cast<World>(SharedFromThis()));
        InitPhysics();
        collisions.clear();
        ExchangePhysicsStep(frequency, threads, iterations, substeps);
        RunLuaUpdates();
        const Core::GameEngine* engine = Core::GetGameEngine();
        if (engine && !engine->multithreaded)
            SendAnimationData();
        CollectAnimationResults();
        clock->Update(frequency);
    }

    // Entities with a Lua "Update" function get it called once a frame, with the entity as self. One whose field no
    // longer holds a function, or whose function returned false (it declined, as a Lua component's hook does),
    // leaves the set until a function is assigned to the field again. The set is walked as a copy, since the
    // functions may change it.
    void World::RunLuaUpdates()
    {
        const EntitySet current = luaupdateentities;
        for (const auto& reference : current)
        {
            auto entity = reference.lock();
            const sol::object function = entity ? entity->GetField(std::string("Update")) : sol::object();
            if (function.get_type() != sol::type::function)
            {
                luaupdateentities.erase(reference);
                continue;
            }
            auto result = sol::protected_function(function).call({sol::make_object(function.lua_state(), entity)});
            if (!result.valid())
            {
                const sol::object error = result.values().empty() ? sol::object() : result.values()[0];
                const auto type = error.get_type();
                RuntimeError(type == sol::type::string || type == sol::type::number
                                 ? WString::FromUtf8Lossy(error.as<std::string>())
                                 : WString(u"Unknown Lua error."));
            }
            const auto& values = result.values();
            if (!values.empty() && values[0].get_type() == sol::type::boolean && !values[0].as<bool>())
                luaupdateentities.erase(reference);
        }
    }

    void World::CheckUpdateArguments(int frequency, int threads, int iterations, int substeps) const
    {
        if (threads < 0)
            RuntimeError("Threads must be zero or greater.");
        if (iterations < 0)
            RuntimeError("Iterations must be zero or greater.");
        if (substeps < 1)
            RuntimeError("Substeps must be one or greater.");
        if (frequency < 1)
            RuntimeError("Frequency must be greater than zero.");
    }

    // Physics runs one step behind: take the result of the step submitted last time, submit the next one, then
    // apply the older result while the physics thread computes.
    void World::ExchangePhysicsStep(int frequency, int threads, int iterations, int substeps)
    {
        std::shared_ptr<Physics::PhysicsThreadResult> result;
        if (physicspending)
            result = std::dynamic_pointer_cast<Physics::PhysicsThreadResult>(physicsthreads->WaitResult());
        physicspending = true;
        Physics::PhysicsThreadManager::StepSettings settings{frequency, rendercount, substeps, threads, iterations};
        physicsthreads->AddCommand([manager = physicsthreads, settings] { manager->SetStepSettings(settings); });
        physicsthreads->Submit();
        if (!result)
            return;
        ApplyPhysicsResult(*result);
        // A command that failed on the physics thread is reported here, once its step has been applied.
        if (result->error)
            std::rethrow_exception(result->error);
    }

    void World::ApplyPhysicsResult(const Physics::PhysicsThreadResult& result)
    {
        physicsstats = result.stats;
        for (const auto& record : result.collisions)
            ApplyCollision(record);
        for (const auto& description : result.descriptions)
        {
            if (auto body = std::dynamic_pointer_cast<Physics::PhysicsBodyDescription>(description))
                ApplyBody(*body, result.framestamp);
            else if (auto joint = std::dynamic_pointer_cast<Physics::PhysicsJointDescription>(description))
                if (auto target = joint->joint.lock())
                    target->SetCurrentOffset(joint->offset);
        }
    }

    void World::ApplyCollision(const Physics::CollisionRecord& record)
    {
        auto a = record.a.lock();
        auto b = record.b.lock();
        if (!a || !b)
            return;
        collisions.push_back({a, b, record.position, record.normal});
        std::shared_ptr<Material> material;
        if (record.part >= 1)
        {
            material = PartMaterial(a, record.part);
            if (!material)
                material = PartMaterial(b, record.part);
        }
        a->Collide(b, record.position, record.normal, record.speed, material);
        b->Collide(a, record.position, record.normal, record.speed, material);
    }

    void World::ApplyBody(const Physics::PhysicsBodyDescription& description, uint64_t framestamp)
    {
        auto entity = description.entity.lock();
        // A terrain stays where it was placed, whatever its body reports.
        if (!entity || entity->syncframe > framestamp || std::dynamic_pointer_cast<Terrain>(entity) ||
            entity->GetPhysicsMode() == PHYSICS_DISABLED || entity->GetMass() == 0.0f)
            return;
        {
            PhysicsMoveScope scope(entity->physicsnode, entity->localscale);
            Mat4 placed = description.matrix;
            const Vec3 scale = entity->localscale;
            placed[0] = placed[0] * scale.x;
            placed[1] = placed[1] * scale.y;
            placed[2] = placed[2] * scale.z;
            entity->SetMatrix(placed, true);
        }
        entity->linearvelocity = description.velocity;
        // Sounds the body emits move with it (Doppler).
        for (const auto& speaker : entity->speakers)
            if (speaker)
                speaker->SetVelocity(description.velocity);
        entity->angularvelocity = description.omega * DegreesPerRadian;
        entity->airborne = description.airborne;
        entity->crouched = description.crouched;
    }
}
