#pragma once

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace Vornek::Physics
{
    // Bullet's broadphase tree files each new body under the branch nearest to it: bodies made in a row (a script's
    // grid, a wall of bricks) that enter in that order grow a tree as deep as the row is long, and each entry walks
    // it. Entering in the order of the bit-reversed index (first bodies far apart, then the gaps between them)
    // keeps the tree about as shallow as the log of its size. The indices 0 to count - 1 in that order; a few keep
    // their own order.
    inline std::vector<size_t> SpreadOrder(size_t count)
    {
        constexpr size_t FewItems = 64;
        std::vector<size_t> spread;
        spread.reserve(count);
        if (count <= FewItems)
        {
            for (size_t n = 0; n < count; ++n)
                spread.push_back(n);
            return spread;
        }
        int bits = 0;
        while ((size_t(1) << bits) < count)
            ++bits;
        for (size_t n = 0; n < (size_t(1) << bits); ++n)
        {
            size_t reversed = 0;
            for (int bit = 0; bit < bits; ++bit)
                reversed |= ((n >> bit) & 1) << (bits - 1 - bit);
            if (reversed < count)
                spread.push_back(reversed);
        }
        return spread;
    }

    // Puts count new bodies into a world whose broadphase is Bullet's tree, enter(n) adding body n, in spread order.
    // Each body is numbered by its place n in the broadphase (a pair takes the lower-numbered body first), and the
    // world's arrays of bodies hold the new ones in the order n afterwards, so the walks of every step over them
    // (bounds, islands, integration) go through neighbours in turn, as they did for bodies entered as they were
    // made: only the tree's shape comes from the spread.
    inline void EnterInSpreadOrder(btDiscreteDynamicsWorld& world, size_t count, const std::function<void(size_t)>& enter)
    {
        auto& tree = static_cast<btDbvtBroadphase&>(*world.getBroadphase());
        auto& objects = world.getCollisionObjectArray();
        auto& moving = world.getNonStaticRigidBodies();
        const int objectsbefore = objects.size();
        const int movingbefore = moving.size();
        const int numbered = tree.m_gid;
        for (const size_t n : SpreadOrder(count))
        {
            tree.m_gid = numbered + int(n);
            enter(n);
        }
        tree.m_gid = numbered + int(count);
        const auto number = [](const btCollisionObject* body) {
            return body->getBroadphaseHandle() ? body->getBroadphaseHandle()->m_uniqueId : 0;
        };
        const auto before = [&](const btCollisionObject* a, const btCollisionObject* b) { return number(a) < number(b); };
        if (objects.size() > objectsbefore)
        {
            std::sort(&objects[0] + objectsbefore, &objects[0] + objects.size(), before);
            for (int n = objectsbefore; n < objects.size(); ++n)
                objects[n]->setWorldArrayIndex(n);
        }
        if (moving.size() > movingbefore)
            std::sort(&moving[0] + movingbefore, &moving[0] + moving.size(), before);
    }
}
