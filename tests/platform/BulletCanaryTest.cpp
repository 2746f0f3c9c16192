/*
 * Runs a minimal Bullet world, one sphere falling on a fixed plane, to show that the linked
 * physics library steps and resolves contacts.
 */
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <memory>

TEST(BulletCanary, SphereDroppedOnAPlaneComesToRestOnIt)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));

    btStaticPlaneShape groundShape(btVector3(0, 1, 0), 0);
    btDefaultMotionState groundMotion;
    // Zero mass makes the body static, so the plane needs no inertia.
    btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, &groundMotion, &groundShape));
    world.addRigidBody(&ground);

    const btScalar radius = 0.5f;
    const btScalar mass = 1.0f;
    btSphereShape sphereShape(radius);
    btVector3 inertia;
    sphereShape.calculateLocalInertia(mass, inertia);
    btDefaultMotionState sphereMotion(btTransform(btQuaternion::getIdentity(), btVector3(0, 5, 0)));
    btRigidBody sphere(btRigidBody::btRigidBodyConstructionInfo(mass, &sphereMotion, &sphereShape, inertia));
    world.addRigidBody(&sphere);

    btScalar lowest = 5;
    for (int step = 0; step < 240; ++step)
    {
        // Each call is one substep of a sixtieth, so 240 calls simulate 4 seconds; the fall of 4.5
        // units to first contact takes about 0.96 of them.
        world.stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
        lowest = std::min(lowest, sphere.getCenterOfMassPosition().y());
    }

    EXPECT_NEAR(sphere.getCenterOfMassPosition().y(), radius, 0.02f);
    EXPECT_GT(lowest, radius - 0.1f) << "the sphere fell through the plane";
    EXPECT_NEAR(sphere.getLinearVelocity().length(), 0.0f, 0.05f);

    // The bodies are declared after the world and so destroyed before it; the world must not hold
    // them when its destructor walks its objects.
    world.removeRigidBody(&sphere);
    world.removeRigidBody(&ground);
}
