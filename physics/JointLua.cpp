/*
 * Makes joints usable from Lua: it registers the Joint usertype and the global functions that
 * create each kind of joint. The creation functions take entities as raw pointers, turn them into
 * shared pointers through Shared and pass them on to the C++ factories. PinFactory gives all
 * two-body kinds the same Lua signature, and BallFactory fits the ball's factory to it.
 */
#include "physics/Joint.h"

#include "scene/Entity.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
        // A nil from Lua arrives as a null pointer and becomes an empty shared_ptr.
        std::shared_ptr<Entity> Shared(Entity* entity)
        {
            return entity ? entity->Self() : nullptr;
        }

        // The pin forms take exactly four arguments, the parent as a plain reference or nil; the ball's pin is
        // accepted and ignored.
        template <std::shared_ptr<Joint> (*Factory)(const Vec3&, const Vec3&, const std::shared_ptr<Entity>&,
                                                    const std::shared_ptr<Entity>&)>
        auto PinFactory()
        {
            return sol::overload([](const Vec3& position, const Vec3& pin, Entity* parent, Entity* child) {
                return Factory(position, pin, Shared(parent), Shared(child));
            });
        }

        // Has the signature that PinFactory's template parameter demands; the unnamed argument is
        // the pin, dropped here.
        std::shared_ptr<Joint> BallFactory(const Vec3& position, const Vec3&, const std::shared_ptr<Entity>& parent,
                                           const std::shared_ptr<Entity>& child)
        {
            return CreateBallAndSocketJoint(position, parent, child);
        }
    }

    void Joint::BindClass(sol::state* lua)
    {
        // sol picks the SetPose overload from the number and types of the Lua arguments: one
        // number is an offset, a position comes with either a Vec3 or a Quat.
        lua->new_usertype<Joint>(
            "Joint", sol::base_classes, sol::bases<Object>(), "new", [] { return std::make_shared<Joint>(); }, "parent",
            sol::readonly_property([](const Joint& joint) { return joint.parent; }), "child",
            sol::readonly_property([](const Joint& joint) { return joint.child; }), "SetMaxForce", &Joint::SetMaxForce,
            "SetMaxTorque", &Joint::SetMaxTorque, "SetFriction", &Joint::SetFriction, "SetSpring", &Joint::SetSpring,
            "SetLimits", &Joint::SetLimits, "GetLimits", &Joint::GetLimits, "GetOffset", &Joint::GetOffset, "SetPose",
            sol::overload([](Joint& joint, float offset) { joint.SetPose(offset); },
                          [](Joint& joint, const Vec3& position, const Vec3& rotation) { joint.SetPose(position, rotation); },
                          [](Joint& joint, const Vec3& position, const Quat& rotation) { joint.SetPose(position, rotation); }));
        lua->set_function("CreateHingeJoint", PinFactory<&CreateHingeJoint>());
        lua->set_function("CreateSliderJoint", PinFactory<&CreateSliderJoint>());
        lua->set_function("CreatePlaneJoint", PinFactory<&CreatePlaneJoint>());
        lua->set_function("CreateBallAndSocketJoint", PinFactory<&BallFactory>());
        // Takes no parent and no pin, so it does not go through PinFactory.
        lua->set_function("CreateKinematicJoint", sol::overload([](const Vec3& position, Entity* child) {
                              return CreateKinematicJoint(position, Shared(child));
                          }));
    }
}
