#pragma once

#include "scene/Model.h"

namespace Vornek
{
    // Ready-made models of simple shapes, centred on their origin, in the world (or in none). Refused counts
    // (and shapes whose vertex count would pass 2^31) give an empty pointer.
    std::shared_ptr<Model> CreatePlane(std::shared_ptr<World> world, float width = 1, float height = 1, int xsegs = 1,
                                       int zsegs = 1, MeshPrimitives type = MESH_TRIANGLES);
    std::shared_ptr<Model> CreateBox(std::shared_ptr<World> world, float width, float height, float depth,
                                     int xsegs = 1, int ysegs = 1, int zsegs = 1, MeshPrimitives type = MESH_TRIANGLES);
    std::shared_ptr<Model> CreateBox(std::shared_ptr<World> world, float size = 1);
    // Also refused: a cone of radius and height both 0.
    std::shared_ptr<Model> CreateCone(std::shared_ptr<World> world, float radius = 0.5f, float height = 1.0f,
                                      int sides = 16, int heightsegs = 1, int capsegs = 1);
    std::shared_ptr<Model> CreateCylinder(std::shared_ptr<World> world, float radius = 0.5f, float height = 1.0f,
                                          int sides = 16, int heightsegs = 1, int capsegs = 1);
    std::shared_ptr<Model> CreateSphere(std::shared_ptr<World> world, float radius = 0.5f, int segments = 16);
    std::shared_ptr<Model> CreateCubeSphere(std::shared_ptr<World> world, float radius = 0.5f, int segments = 8,
                                            MeshPrimitives type = MESH_TRIANGLES);
}
