#pragma once

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

namespace Vornek::Physics
{
    // What the world's per-step walks need of a node, kept in its body's user index (and its collision type in the
    // second user index) so that the walks over every
    // body and every contact read only what Bullet has just touched and visit a node only when it has work. A body
    // whose index was never set (Bullet starts it at -1) counts as having every mark.
    namespace BodyMarks
    {
        // The node reports its collisions: its velocity is kept at each substep and its contacts are recorded.
        constexpr int Reporting = 1;
        // The node is a player controller, unsettled by every contact.
        constexpr int Controller = 2;
        // Force or torque waits to be applied in this step.
        constexpr int Pushed = 4;
        // A static body placed since the last step: the step brings its bounds up to date once.
        constexpr int Placed = 8;
        // The body's shape changes in place (a height field being edited): the step updates its bounds every time.
        constexpr int Reshaping = 16;

        inline bool Has(const btCollisionObject& body, int marks)
        {
            return (body.getUserIndex() & marks) != 0;
        }

        inline void Set(btCollisionObject& body, int mark, bool on)
        {
            const int marks = body.getUserIndex();
            if (marks >= 0)
                body.setUserIndex(on ? marks | mark : marks & ~mark);
        }
    }
}
