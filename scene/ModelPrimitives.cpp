/*
 * Builds models of basic shapes from a few sizes and segment counts. A factory first refuses
 * counts that make no shape or too many vertices by returning null, then makes the model and a
 * mesh on level 0. Plane, box, cone and cylinder fill their meshes through BuildShared, under a
 * key of the values that shape them; the sphere writes its mesh directly, and the cube sphere
 * reshapes a copy of a box's mesh. Solids also get a matching collider and are picked by it.
 */
#include "scene/ModelPrimitives.h"

#include "math/Mat4.h"
#include "physics/Collider.h"
#include "scene/Lod.h"
#include "scene/PrimitiveMeshCache.h"

#include <cmath>
#include <functional>
#include <numbers>

namespace Vornek
{
    namespace
    {
        using Shapes = PrimitiveMeshCache;

        // Shapes whose vertex count would not fit the index type's signed range are refused.
        bool TooBig(double vertices) { return !(vertices < 2147483647.0); }

        // What a caller of AddGrid supplies for a vertex. Displacement is missing because AddGrid
        // works it out from the position in the grid.
        struct GridVertex
        {
            Vec3 position;
            Vec3 normal;
            Vec2 texcoords;
        };

        // C columns by R rows of cells, vertices row by row; the border rows (and columns when asked) are pinned.
        void AddGrid(Mesh& mesh, int columns, int rows, bool quads, bool pincolumns,
                     const std::function<GridVertex(int i, int j)>& vertexat)
        {
            // Both loops include their end, so 2 columns by 1 row give 3 * 2 = 6 vertices.
            for (int i = 0; i <= rows; ++i)
                for (int j = 0; j <= columns; ++j)
                {
                    const GridVertex v = vertexat(i, j);
                    float displacement = 1.0f;
                    // With a single row all vertices lie on the border, and pinning them would
                    // leave nothing to displace, so pinning starts at two rows. The same holds for
                    // columns below.
                    if ((i == 0 || i == rows) && rows > 1)
                        displacement = 0.0f;
                    if (pincolumns && (j == 0 || j == columns) && columns > 1)
                        displacement = 0.0f;
                    const uint32_t f = mesh.AddVertex(v.position, v.normal, v.texcoords, displacement);
                    // The first row and column have no cell behind them; a cell is closed by its
                    // last corner.
                    if (i == 0 || j == 0)
                        continue;
                    // A row holds columns + 1 vertices, so f - s - 1 is the vertex one row back.
                    // With 2 columns, the vertex at row 1, column 1 is number 4 and its quad is 4,
                    // 3, 0, 1. Counting back from f lets several grids share one mesh, as the
                    // box's faces do.
                    const uint32_t s = uint32_t(columns);
                    if (quads)
                        mesh.AddPrimitive(f, f - 1, f - s - 2, f - s - 1);
                    else
                    {
                        mesh.AddPrimitive(f - 1, f, f - s - 2);
                        mesh.AddPrimitive(f - s - 2, f, f - s - 1);
                    }
                }
        }

        // The finish of the plane, box, cone and cylinder: the model's box is the last mesh's.
        void TakeBoundsOf(Model& model)
        {
            model.UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
            model.UpdateOctree(false);
        }

        // Solids are picked by a collider of their shape and size, centred on the origin. A solid is given its
        // collider before its box is taken, so the twin's settings go before all of its boxes and the boxes of
        // the making cross to the render thread in one run.
        void FinishSolid(Model& model, std::shared_ptr<Collider> collider)
        {
            // The collider goes in first, because the pick mode set next relies on it.
            model.SetCollider(std::move(collider));
            model.SetPickMode(PICK_COLLIDER, false);
        }

        // The six faces of CreateBox, each a grid of its own, with tangents and bounds.
        void AddBoxFaces(Mesh& mesh, const Vec3& size, int xsegs, int ysegs, int zsegs, MeshPrimitives type)
        {
            // Adding 1.0 moves the sum to double, so a large segment count cannot overflow an int.
            const double x = xsegs + 1.0, y = ysegs + 1.0, z = zsegs + 1.0;
            const size_t cells =
                size_t(zsegs) * size_t(ysegs) + size_t(xsegs) * size_t(zsegs) + size_t(xsegs) * size_t(ysegs);
            // A box of one segment each way reserves 2 * (4 + 4 + 4) = 24 vertices and 12
            // triangles, or 6 quads. Edges are not shared between faces, since a corner needs a
            // different normal on each face.
            mesh.Reserve(size_t(2.0 * (z * y + x * z + x * y)), 2 * cells * (type == MESH_QUADS ? 1 : 2));
            struct Face
            {
                int columns, rows;
                // Maps u from 0 to 1 and r from -0.5 to 0.5 onto a face of a unit box centred on
                // the origin; the size is multiplied in later.
                std::function<Vec3(float u, float r)> point;
                Vec3 normal;
                bool pincolumns;
            };
            // The top and bottom pin all four borders. The side faces pin just their first and
            // last rows.
            const Face faces[6] = {
                {zsegs, ysegs, [](float u, float r) { return Vec3(0.5f, r, u - 0.5f); }, Vec3(1, 0, 0), false},
                {zsegs, ysegs, [](float u, float r) { return Vec3(-0.5f, r, 0.5f - u); }, Vec3(-1, 0, 0), false},
                {xsegs, zsegs, [](float u, float r) { return Vec3(u - 0.5f, 0.5f, r); }, Vec3(0, 1, 0), true},
                {xsegs, zsegs, [](float u, float r) { return Vec3(0.5f - u, -0.5f, r); }, Vec3(0, -1, 0), true},
                {xsegs, ysegs, [](float u, float r) { return Vec3(0.5f - u, r, 0.5f); }, Vec3(0, 0, 1), false},
                {xsegs, ysegs, [](float u, float r) { return Vec3(u - 0.5f, r, -0.5f); }, Vec3(0, 0, -1), false},
            };
            for (const Face& face : faces)
                AddGrid(mesh, face.columns, face.rows, type == MESH_QUADS, face.pincolumns, [&](int i, int j) {
                    const float u = float(j) / float(face.columns);
                    const float v = float(i) / float(face.rows);
                    // For size (2, 4, 6), the first corner of the +x face is (0.5, -0.5, -0.5)
                    // scaled to (1, -2, -3). The texture's v is turned over, so row 0 gets v = 1.
                    return GridVertex{face.point(u, v - 0.5f) * size, face.normal, Vec2(u, 1.0f - v)};
                });
            mesh.UpdateTangents();
            mesh.UpdateBounds();
        }

        // At j == sides the angle is a full turn, which puts a second vertex where the first one
        // is. That seam lets the texture end and begin at the same place.
        double Angle(int j, int sides) { return 2.0 * std::numbers::pi * double(j) / double(sides); }

        // A cap of rings around a centre, as the cone's base and the cylinder's caps are built.
        struct CapStyle
        {
            float y;
            Vec3 normal;
            // Asked from ring 1 inwards, as ring 0 has no cells behind it. With a single ring it
            // is not called at all.
            std::function<uint32_t(int ring)> ringflags;
            // Flags for the triangles that join the innermost ring to the centre.
            uint32_t fanflags;
            // Chooses the winding, which must be reversed for a cap seen from below.
            bool top;
            // The cone's base gives the first triangle of a cell the ordinary flags.
            bool plainfirst;
        };

        // Lays rings from the rim inwards, joins neighbouring rings with two triangles per cell
        // and closes the middle with a fan. It appends to the mesh and counts indices back from
        // the newest vertex, so two caps can go into one mesh. Needs at least one ring.
        void AddCap(Mesh& mesh, float radius, int sides, int rings, const CapStyle& style)
        {
            const uint32_t S = uint32_t(sides);
            for (int i = 0; i < rings; ++i)
            {
                // With 2 rings and radius 1 the rings lie at 1 and 0.5; radius 0 is left to the
                // single centre vertex.
                const float r = (1.0f - float(i) / float(rings)) * radius;
                for (int j = 0; j <= sides; ++j)
                {
                    const float x = r * float(std::cos(Angle(j, sides)));
                    const float z = r * float(std::sin(Angle(j, sides)));
                    const uint32_t f = mesh.AddVertex(Vec3(x, style.y, z), style.normal, Vec2(x + 0.5f, z + 0.5f),
                                                      i == 0 ? 0.0f : 1.0f);
                    // The rim also gets a normal pointing straight outwards, beside the cap's own
                    // normal, which points up or down.
                    if (i == 0)
                        mesh.SetVertexEdgeNormal(f, Vec3(x, 0, z).Normalize());
                    if (i < 1 || j < 1)
                        continue;
                    const EdgeFlags flags{style.ringflags(i)};
                    if (style.top)
                    {
                        mesh.AddPrimitive(f - 1, f, f - S - 1);
                        mesh.AddPrimitive(f - 1, f - S - 1, f - S - 2, flags);
                    }
                    else
                    {
                        mesh.AddPrimitive(f, f - 1, f - S - 1, style.plainfirst ? EdgeFlags{} : flags);
                        mesh.AddPrimitive(f - 1, f - S - 2, f - S - 1, flags);
                    }
                }
            }
            // The centre comes right after the last ring, whose sides + 1 vertices are c - S - 1
            // to c - 1. With one ring of 4 sides c is 5, and the first triangle uses vertices 1
            // and 0, the last one 4 and 3.
            const uint32_t c = mesh.AddVertex(Vec3(0, style.y, 0), style.normal, Vec2(0.5f, 0.5f), 1.0f);
            for (uint32_t j = 0; j < S; ++j)
            {
                if (style.top)
                    mesh.AddPrimitive(c, c - S + j, c - S + j - 1, EdgeFlags{style.fanflags});
                else
                    mesh.AddPrimitive(c - S + j, c, c - S + j - 1, EdgeFlags{style.fanflags});
            }
        }
    }

    // Lies flat at y = 0, facing up and centred on the origin, with width along x and height along
    // z.
    std::shared_ptr<Model> CreatePlane(std::shared_ptr<World> world, float width, float height, int xsegs, int zsegs,
                                       MeshPrimitives type)
    {
        // The product is taken in double because two large int counts could overflow before the
        // test.
        if (xsegs < 1 || zsegs < 1 || TooBig((double(xsegs) + 1) * (double(zsegs) + 1)))
            return nullptr;
        auto model = CreateModel(world);
        const bool quads = type == MESH_QUADS;
        auto mesh = model->AddMesh(quads ? MESH_QUADS : MESH_TRIANGLES, 0);
        // The key holds all values the callback reads; one left out would let planes of different
        // shape count as the same.
        const auto key = Shapes::MakeKey(Shapes::Plane, {width, height}, {xsegs, zsegs, quads});
        Shapes::BuildShared(*mesh, key, [&](Mesh& plane) {
            AddGrid(plane, xsegs, zsegs, quads, true, [&](int i, int j) {
                // Subtracting 0.5 centres the plane: a width of 2 runs from -1 to 1.
                const float u = float(j) / float(xsegs);
                const float v = float(i) / float(zsegs);
                return GridVertex{Vec3((u - 0.5f) * width, 0, (v - 0.5f) * height), Vec3(0, 1, 0), Vec2(u, v)};
            });
            plane.UpdateBounds();
            plane.UpdateTangents();
        });
        TakeBoundsOf(*model);
        return model;
    }

    // Returns null when a segment count is below 1 or the six faces together need too many
    // vertices. The test comes before CreateModel, so a refusal leaves no model behind.
    std::shared_ptr<Model> CreateBox(std::shared_ptr<World> world, float width, float height, float depth, int xsegs,
                                     int ysegs, int zsegs, MeshPrimitives type)
    {
        if (xsegs < 1 || ysegs < 1 || zsegs < 1)
            return nullptr;
        const double x = xsegs + 1.0, y = ysegs + 1.0, z = zsegs + 1.0;
        if (TooBig(2.0 * (z * y + x * z + x * y)))
            return nullptr;
        auto model = CreateModel(world);
        auto mesh = model->AddMesh(type, 0);
        const auto key = Shapes::MakeKey(Shapes::Box, {width, height, depth}, {xsegs, ysegs, zsegs, type});
        Shapes::BuildShared(*mesh, key, [&](Mesh& box) {
            AddBoxFaces(box, Vec3(width, height, depth), xsegs, ysegs, zsegs, type);
        });
        FinishSolid(*model, CreateBoxCollider(width, height, depth));
        TakeBoundsOf(*model);
        return model;
    }

    // A cube: the one size serves as width, height and depth.
    std::shared_ptr<Model> CreateBox(std::shared_ptr<World> world, float size)
    {
        return CreateBox(std::move(world), size, size, size);
    }

    std::shared_ptr<Model> CreateCone(std::shared_ptr<World> world, float radius, float height, int sides,
                                      int heightsegs, int capsegs)
    {
        // A cone of no radius and no height has no slope.
        if (sides < 3 || heightsegs < 1 || (radius == 0.0f && height == 0.0f))
            return nullptr;
        // Zero or negative cap rings mean an open base and count as none.
        const double rings = std::max(capsegs, 0);
        // For 16 sides, one height segment and one cap ring this is 3 * 17 + 1 = 52: 17 on the
        // base ring, its centre, and two side rows of 17.
        if (TooBig((rings + heightsegs + 1.0) * (sides + 1.0) + 1.0))
            return nullptr;
        auto model = CreateModel(world);
        auto mesh = model->AddMesh(MESH_TRIANGLES, 0);
        const auto key = Shapes::MakeKey(Shapes::Cone, {radius, height}, {sides, heightsegs, capsegs});
        Shapes::BuildShared(*mesh, key, [&](Mesh& cone) {
            const uint32_t S = uint32_t(sides);
            // The base faces down at -height / 2. The special flag value belongs to the triangles
            // that touch the rim: those of ring 1 when there are several rings, or the fan itself
            // when there is one.
            if (capsegs > 0)
                AddCap(cone, radius, sides, capsegs,
                       {-height / 2, Vec3(0, -1, 0), [](int ring) { return ring == 1 ? 18u : 16u; },
                        capsegs == 1 ? 18u : 16u, false, true});
            // The tilt of the side in degrees; radius 1 and height 1 give 45. A zero length would
            // divide by zero here, which the check at the top rules out.
            const float slope =
                float(std::asin(height / std::sqrt(height * height + radius * radius)) * 180.0 / std::numbers::pi);
            for (int k = 0; k <= heightsegs; ++k)
            {
                // Shrinks each row towards the tip: 1 at the base, 0 at the last row.
                const float t = 1.0f - float(k) / float(heightsegs);
                float displacement = 1.0f;
                // The tip and the row before it are always pinned, the base row just when a cap
                // meets it and there is more than one segment. With 4 segments and a cap, rows 0,
                // 3 and 4 stay put.
                if ((k == 0 && heightsegs > 1 && capsegs > 0) || k >= heightsegs - 1)
                    displacement = 0.0f;
                for (int j = 0; j <= sides; ++j)
                {
                    const float c = float(std::cos(Angle(j, sides)));
                    const float s = float(std::sin(Angle(j, sides)));
                    Mat4 turn;
                    // The tilt and the turn around the axis are combined in one rotation, whose k
                    // axis is taken as the normal.
                    turn.SetRotation(-slope, 360.0f * float(j) / float(sides) - 90.0f, 0.0f);
                    const uint32_t f = cone.AddVertex(
                        Vec3(radius * c * t, (float(k) / float(heightsegs) - 0.5f) * height, radius * s * t),
                        turn.k.xyz().Normalize(),
                        Vec2(2.0f * float(j) / float(sides), 1.0f - float(k + 1) / float(heightsegs)), displacement);
                    if (k == 0)
                        cone.SetVertexEdgeNormal(f, Vec3(c, 0, s));
                    if (j == 0 || k == 0)
                        continue;
                    // In the last row all vertices sit at the tip, so a second triangle there
                    // would have no area; one per side is enough.
                    if (k < heightsegs)
                    {
                        cone.AddPrimitive(f, f - S - 2, f - 1, EdgeFlags{7});
                        cone.AddPrimitive(f - S - 2, f, f - S - 1, EdgeFlags{7});
                    }
                    else
                        cone.AddPrimitive(f, f - S - 1, f - S - 2, EdgeFlags{6});
                }
            }
            cone.UpdateNormals();
            cone.UpdateBounds();
            cone.UpdateTangents();
        });
        FinishSolid(*model, CreateConeCollider(radius, height));
        TakeBoundsOf(*model);
        return model;
    }

    // Makes up to two meshes, triangles for the caps and quads for the side, because a mesh has
    // one primitive type. The caps come first, so the side is the second mesh with caps and the
    // first without.
    std::shared_ptr<Model> CreateCylinder(std::shared_ptr<World> world, float radius, float height, int sides,
                                          int heightsegs, int capsegs)
    {
        if (sides < 3 || heightsegs < 1)
            return nullptr;
        const double rings = std::max(capsegs, 0);
        // The default 16 sides with one height segment and one cap ring give 4 * 17 + 2 = 70
        // vertices, the 2 being the cap centres.
        if (TooBig((2.0 * rings + heightsegs + 1.0) * (sides + 1.0) + 2.0))
            return nullptr;
        auto model = CreateModel(world);
        const uint32_t S = uint32_t(sides);
        if (capsegs > 0)
        {
            auto caps = model->AddMesh(MESH_TRIANGLES, 0);
            const auto capkey = Shapes::MakeKey(Shapes::CylinderCaps, {radius, height}, {sides, capsegs});
            Shapes::BuildShared(*caps, capkey, [&](Mesh& cap) {
                // As with the cone's base, a single ring makes the fan touch the rim, so the fan
                // then takes the flags that ring 1 would have had.
                const uint32_t fan = capsegs == 1;
                AddCap(cap, radius, sides, capsegs,
                       {height / 2, Vec3(0, 1, 0), [](int ring) { return ring == 1 ? 17u : 0u; }, fan ? 17u : 0u, true,
                        false});
                AddCap(cap, radius, sides, capsegs,
                       {-height / 2, Vec3(0, -1, 0), [](int ring) { return ring == 1 ? 18u : 0u; }, fan ? 18u : 0u,
                        false, false});
                cap.UpdateBounds();
                cap.UpdateTangents();
            });
        }
        auto side = model->AddMesh(MESH_QUADS, 0);
        // The side does not depend on how many rings the caps have, only on whether there are
        // caps, because that decides the pinning. The key therefore holds capsegs > 0 instead of
        // the count.
        const auto sidekey = Shapes::MakeKey(Shapes::CylinderSide, {radius, height}, {sides, heightsegs, capsegs > 0});
        Shapes::BuildShared(*side, sidekey, [&](Mesh& wall) {
            for (int k = 0; k <= heightsegs; ++k)
            {
                // The end rows are held still where they meet a cap, so displacement opens no gap
                // there. Without caps, or with a single segment, they are free.
                const bool pinned = (k == 0 || k == heightsegs) && heightsegs > 1 && capsegs > 0;
                for (int j = 0; j <= sides; ++j)
                {
                    const float c = float(std::cos(Angle(j, sides)));
                    const float s = float(std::sin(Angle(j, sides)));
                    const uint32_t f = wall.AddVertex(
                        Vec3(radius * c, (float(k) / float(heightsegs) - 0.5f) * height, radius * s), Vec3(c, 0, s),
                        Vec2(2.0f * float(j) / float(sides), 1.0f - float(k + 1) / float(heightsegs)),
                        pinned ? 0.0f : 1.0f);
                    if (k > 0 && j > 0)
                        wall.AddPrimitive(f, f - 1, f - S - 2, f - S - 1, EdgeFlags{5});
                }
            }
            wall.UpdateBounds();
            wall.UpdateTangents();
        });
        FinishSolid(*model, CreateCylinderCollider(radius, height));
        TakeBoundsOf(*model);
        return model;
    }

    // Makes n bands from pole to pole and 2n slices around, with separate polar triangles and a
    // belt of two-triangle cells between them. Neighbouring cells share no vertices.
    std::shared_ptr<Model> CreateSphere(std::shared_ptr<World> world, float radius, int segments)
    {
        const int n = segments;
        // An upper limit, not the exact count: 16 segments are tested as 32 * 70 = 2240 but store
        // 32 * 62 = 1984. Below 2 there is no ring between the poles.
        if (n < 2 || TooBig(2.0 * n * (6.0 + 4.0 * n)))
            return nullptr;
        auto model = CreateModel(world);
        auto mesh = model->AddMesh(MESH_TRIANGLES, 0);
        const int slices = 2 * n;
        // One step serves both directions, as 2n slices of 180 / n degrees make a full turn: 11.25
        // degrees for 16 segments.
        const double d = 180.0 / n;
        const double rad = std::numbers::pi / 180.0;
        const auto azimuth = [&](int k) { return std::fmod(90.0 + k * d, 360.0); };
        const auto u = [&](int k) { return float(2.0 - double(k) / n); };
        // phi is measured down from the top pole, so 0 gives y = radius and 180 gives y = -radius;
        // alpha goes around the y axis.
        const auto point = [&](double phi, double alpha) {
            return Vec3(float(-radius * std::sin(phi * rad) * std::cos(alpha * rad)), float(radius * std::cos(phi * rad)),
                        float(radius * std::sin(phi * rad) * std::sin(alpha * rad)));
        };
        const auto add = [&](double phi, int k, float v, float displacement) {
            return mesh->AddVertex(point(phi, azimuth(k)), Vec3(), Vec2(u(k), v), displacement);
        };
        for (int k = 0; k < slices; ++k)
        {
            // The poles get a vertex per slice, with u halfway between the slice's edges, because
            // one shared pole vertex could hold only one u for all slices.
            const float middle = (u(k) + u(k + 1)) / 2.0f;
            const uint32_t top = mesh->AddVertex(Vec3(0, radius, 0), Vec3(), Vec2(middle, 0), 0.0f);
            const uint32_t bottom = mesh->AddVertex(Vec3(0, -radius, 0), Vec3(), Vec2(middle, 1), 0.0f);
            // With 2 segments the rings at d and 180 - d are both the equator, so the two polar
            // triangles share their lower and upper edge and no belt is needed.
            if (n == 2)
            {
                const uint32_t a = add(90.0, k, 0.5f, 1.0f);
                const uint32_t b = add(90.0, k + 1, 0.5f, 1.0f);
                mesh->AddPrimitive(top, a, b);
                mesh->AddPrimitive(b, a, bottom);
                continue;
            }
            const uint32_t a = add(d, k, 1.0f / float(n), 0.0f);
            const uint32_t a2 = add(180.0 - d, k, 1.0f - 1.0f / float(n), 0.0f);
            const uint32_t b = add(d, k + 1, 1.0f / float(n), 0.0f);
            const uint32_t b2 = add(180.0 - d, k + 1, 1.0f - 1.0f / float(n), 0.0f);
            mesh->AddPrimitive(top, a, b);
            mesh->AddPrimitive(b2, a2, bottom);
        }
        // The belt runs between the rings next to the poles: 4 segments give bands from 45 to 90
        // and from 90 to 135 degrees.
        for (int k = 0; n > 2 && k < slices; ++k)
            for (int m = 1; m <= n - 2; ++m)
            {
                // These rows lie on the edges of the polar triangles, whose vertices have
                // displacement 0. The belt must match them or the surface would tear apart there.
                const float toppinned = m == 1 ? 0.0f : 1.0f;
                const float bottompinned = m == n - 2 ? 0.0f : 1.0f;
                const uint32_t tl = add(m * d, k, float(m) / float(n), toppinned);
                const uint32_t bl = add((m + 1) * d, k, float(m + 1) / float(n), bottompinned);
                const uint32_t tr = add(m * d, k + 1, float(m) / float(n), toppinned);
                const uint32_t br = add((m + 1) * d, k + 1, float(m + 1) / float(n), bottompinned);
                mesh->AddPrimitive(tr, tl, bl);
                mesh->AddPrimitive(br, tr, bl);
            }
        // The vertices were added with empty normals. On a sphere around the origin the normal is
        // the direction of the position, and it must be set before the tangents are computed.
        std::vector<Vertex> vertices = mesh->vertices;
        for (Vertex& vertex : vertices)
            vertex.normal = vertex.position.Normalize();
        mesh->SetVertices(vertices);
        mesh->UpdateTangents();
        // The box is given from the radius because the vertices may not reach it: with 3 segments
        // the widest rings lie at 60 and 120 degrees, at about 0.87 of the radius.
        mesh->SetBounds(Aabb(Vec3(-radius), Vec3(radius)));
        model->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
        model->UpdateOctree(false);
        FinishSolid(*model, CreateSphereCollider(radius));
        return model;
    }

    std::shared_ptr<Model> CreateCubeSphere(std::shared_ptr<World> world, float radius, int segments, MeshPrimitives type)
    {
        // The box is a temporary source of topology, made without a world and as wide as the
        // sphere. Its checks serve the sphere too, so a bad segment count comes back as null.
        auto box = CreateBox(nullptr, 2 * radius, 2 * radius, 2 * radius, segments, segments, segments, type);
        if (!box)
            return nullptr;
        // A copy is needed because the box's mesh was filled through BuildShared, and the changes
        // below must stay with this sphere.
        auto mesh = box->lods[0]->meshes[0]->Copy();
        box.reset();
        auto model = CreateModel(world);
        model->AddMesh(mesh, 0);
        std::vector<Vertex> vertices = mesh->vertices;
        for (Vertex& vertex : vertices)
        {
            // The direction from the centre becomes the normal, and scaling it by the radius moves
            // the point onto the sphere. For radius 1 the corner (1, 1, 1) goes to about (0.58,
            // 0.58, 0.58).
            vertex.normal = vertex.position.Normalize();
            vertex.position = vertex.normal * radius;
            // Undoes the pinning that AddGrid gave the borders of the box's faces, so the whole
            // sphere is displaced evenly.
            vertex.displacement = 1.0f;
        }
        mesh->SetVertices(vertices);
        mesh->UpdateTangents();
        model->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
        FinishSolid(*model, CreateSphereCollider(radius));
        return model;
    }
}
