#pragma once

#include "math/Mat4.h"

#include <memory>

namespace Vornek
{
    class Bone;
    class Model;
    class NavAgent;

    // What an entity that follows a navigation agent or a bone remembers about it. Few entities ever follow
    // anything, so an entity makes this record the first time it attaches and keeps it from then on.
    struct EntityAttachments
    {
        // The agent followed and the offset from it.
        std::weak_ptr<NavAgent> agent;
        Mat4 agentoffset;
        // The bone followed (model, bone), its index and the offset from it.
        std::weak_ptr<Model> model;
        std::weak_ptr<Bone> bone;
        Mat4 boneoffset;
        int boneindex = 0;
    };
}
