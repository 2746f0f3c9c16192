#pragma once

#include "math/Quat.h"
#include "physics/PhysicsNode.h"

#include <memory>
#include <vector>

class btConvexShape;
class btCollisionObject;

namespace Vornek::Physics
{
    // The physics-thread twin of an entity in player mode: a character controller on a kinematic body. Before
    // every step it turns its input into a velocity, sweeps its feet down to find walkable ground within its step
    // height, is pushed out of what it overlaps (sliding along walls), pushes light bodies and crouches. Every rate
    // is per second and scaled by the step's length, so its path is the same at any step frequency.
    class PhysicsPlayer : public PhysicsNode
    {
    public:
        struct ControllerInput
        {
            float angle = 0.0f;
            float strafe = 0.0f;
            float move = 0.0f;
            float jump = 0.0f;
            bool crouch = false;
            float maxAcceleration = 0.0f;
            float maxDeceleration = 0.0f;
        };

        // What one downward sweep or contact found.
        struct Hit
        {
            Vec3 point;
            Vec3 normal;
            PhysicsNode* node = nullptr;
        };

        PhysicsPlayer();
        ~PhysicsPlayer() override;

        void CreateBody() override;
        void SetShape(std::shared_ptr<PhysicsShape> shape) override;
        void SetMatrix(const Mat4& matrix) override;
        void SetMass(float mass) override;
        void SetVelocity(float x, float y, float z) override;
        void Wake() override;
        void DestroyBody() override;
        bool GetAirborne() const override { return airborne; }
        bool GetCrouched() const override { return crouched; }
        float GetMass() const override { return playerMass; }
        Vec3 GetVelocity() const override { return velocity - groundVelocity; }
        Vec3 GetOmega() const override { return Vec3(); }
        Vec3 GetPointVelocity(const Vec3& point) const override;

        virtual void SetInput(const ControllerInput& input);
        // One controller update. The world runs its controllers in fixed ticks of 1/120 s, as many as the step's
        // time holds (the rest carries over to the next step), so timescale is 60 × the tick, 0.5.
        virtual void Update(float timescale);
        virtual void AddImpulse(const Vec3& impulse);
        void Unsettle() override { settled = false; }

        // Filled by the entity before the twin is shared.
        float height = 1.8f;
        float stepHeight = 0.51f;
        float radius = 0.4f;
        float crouchHeight = 1.2f;
        float maxSlope = 45.1f;
        float maxPenetration = 0.05f;
        float playerMass = 0.0f;

        float GetCrouchHeight() const { return crouchHeight; }
        Vec3 GetControllerVelocity() const { return velocity; }
        const Mat4& GetControllerMatrix() const { return matrix; }

    private:
        bool SweepTest(const Vec3& from, const Vec3& to, Hit& hit);
        bool SurfaceBelow(Hit& hit, const Vec3& from, const Vec3& to);
        bool GroundCheck();
        int ResolveContacts();
        void GatherNearbyBodies();
        bool Accepts(const btCollisionObject* object) const;
        bool Blocked(btConvexShape& shape, const Vec3& at);
        void UpdateVelocityFromMotion(float timescale);
        void Record(PhysicsNode& other, const Vec3& position, const Vec3& normal, float speed);
        Vec3 Position() const { return matrix.GetTranslation(); }
        void SetPosition(const Vec3& p) { matrix.t = Vec4(p, 1.0f); }

        std::unique_ptr<btConvexShape> standShape, crouchShape, bodyShape, lowShape, feetShape;
        ControllerInput input;
        Vec3 velocity;
        Vec3 groundVelocity;
        Vec3 pushMin, pushMax;
        Mat4 previousMatrix, matrix;
        Vec3 groundNormal;
        Vec3 motion;
        Quat rotation;
        Vec3 previousPosition;
        std::vector<PhysicsNode*> nearbyBodies;
        bool touched = false;
        bool settled = false;
        bool airborne = true;
        bool crouched = false;
        float angle = 0.0f;
        float acceleration = 0.0f;
        float deceleration = 0.0f;
        // Seconds in the update running now.
        float dt = 1.0f / 60.0f;
    };
}
