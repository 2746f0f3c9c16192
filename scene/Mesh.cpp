/*
 * Holds the main-thread side of a mesh: vertices, indices, bounds and settings, paired with a
 * render twin that is reached only through queued commands. The arrays are either the mesh's own
 * or a shared constant block, and the Edit methods switch to private copies before a write.
 * Changes to geometry go through MarkModified into the engine's pending set, which UploadModified
 * empties. Settings such as the material are posted to the twin at once. The primitive kind
 * doubles as the number of corners per primitive, and much of the index arithmetic rests on that.
 */
#include "scene/Mesh.h"

#include "assets/GameEngine.h"
#include "core/Print.h"
#include "image/Material.h"
#include "physics/MeshCollider.h"
#include "render/RenderCommands.h"
#include "render/RenderMesh.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    Mesh::Mesh() : rendermesh(std::make_shared<Render::RenderMesh>()) {}

    Mesh::~Mesh()
    {
        // The command holds the twin, so it lives until the render thread is done with it.
        if (Core::GetGameEngine())
            Render::AddRenderCommand([twin = rendermesh] { twin->Release(); });
    }

    // Returns null for an unknown kind, an index count that does not divide into whole primitives,
    // or an index past the vertices. With triangles, 6 indices pass and 7 do not. The kind is
    // checked first because it is the divisor in the next test.
    std::shared_ptr<Mesh> CreateMesh(MeshPrimitives type, std::vector<Vertex> vertices, std::vector<uint32_t> indices)
    {
        if (type < MESH_POINTS || type > MESH_QUADS)
            return nullptr;
        if (indices.size() % type != 0)
            return nullptr;
        for (uint32_t index : indices)
            if (index >= vertices.size())
                return nullptr;
        auto mesh = std::make_shared<Mesh>();
        mesh->primitivekind = type;
        // Written before the twin is handed to the render thread.
        mesh->rendermesh->primitivetype = type;
        // Worked out before the moves below empty both parameters.
        const bool drawable = !indices.empty() && !vertices.empty();
        mesh->ownvertices = std::move(vertices);
        mesh->ownindices = std::move(indices);
        // Needs the arrays in place. It also has to come after make_shared, because marking a mesh
        // takes a shared pointer to it, which a constructor could not supply.
        mesh->UpdateBounds();
        if (drawable)
            mesh->MarkModified();
        if (Core::GetGameEngine())
            Render::AddRenderCommand([twin = mesh->rendermesh] { twin->Initialize(); });
        return mesh;
    }

    // The command runs later on the render thread, so it must capture its data by value. It shares
    // ownership of the twin and thus does not depend on the mesh still existing. Without an engine
    // the command is dropped.
    void Mesh::PostToRenderMesh(std::function<void(Render::RenderMesh&)> command)
    {
        if (Core::GetGameEngine())
            Render::AddRenderCommand([twin = rendermesh, command = std::move(command)] { command(*twin); });
    }

    // Counts and corners.

    uint32_t Mesh::CountPrimitives() const
    {
        // A mesh without indices uses its vertices in order. The division drops an incomplete last
        // primitive: 7 vertices make 2 triangles.
        const size_t corners = indices.empty() ? vertices.size() : indices.size();
        return uint32_t(corners / primitivekind);
    }

    bool Mesh::IsPrimitiveInRange(uint32_t primitive) const
    {
        // Widened before the multiplication, so that a very large primitive number does not wrap
        // around in 32 bits and pass as a small one.
        const size_t first = size_t(primitive) * primitivekind;
        const size_t count = vertices.size();
        if (indices.empty())
            return first + primitivekind <= count;
        if (first + primitivekind > indices.size())
            return false;
        // The indices may lie in range while the vertices they name do not, so each corner is
        // checked too.
        for (int corner = 0; corner < primitivekind; ++corner)
            if (indices[first + corner] >= count)
                return false;
        return true;
    }

    uint32_t Mesh::GetPrimitiveVertex(uint32_t primitive, int corner) const
    {
        Assert(corner >= 0 && corner < primitivekind);
        const size_t position = size_t(primitive) * primitivekind + corner;
        // Without indices, the position in the corner sequence is itself the vertex number.
        if (indices.empty())
            return uint32_t(position);
        Assert(position < indices.size());
        return indices[position];
    }

    void Mesh::SetPrimitiveVertex(uint32_t primitive, int corner, uint32_t vertex)
    {
        Assert(corner >= 0 && corner < primitivekind);
        // Corner 1 of triangle 2 is index 2 * 3 + 1 = 7. This needs an index array; SetIndex
        // asserts that the position lies inside it.
        SetIndex(uint32_t(size_t(primitive) * primitivekind + corner), vertex);
    }

    void Mesh::SetIndex(uint32_t position, uint32_t vertex)
    {
        Assert(position < indices.size());
        EditIndices()[position] = vertex;
    }

    uint32_t Mesh::AddIndex(uint32_t vertex)
    {
        pickcollider.reset();
        std::vector<uint32_t>& indices = EditIndices();
        indices.push_back(vertex);
        return uint32_t(indices.size() - 1);
    }

    // A closed polygon has as many edges as corners, so there is one edge per index. An edge
    // shared by two primitives counts twice: two triangles give 6. Points and lines have none.
    uint32_t Mesh::CountEdges() const
    {
        const size_t count = indices.size();
        if (count < 2 || primitivekind < MESH_TRIANGLES)
            return 0;
        return uint32_t(count);
    }

    uint32_t Mesh::GetEdgeVertex(uint32_t edge, int end) const
    {
        if (end < 0 || end > 1 || edge >= CountEdges())
            RuntimeError(u"Index out of range.");
        if (end == 0)
            return indices[edge];
        // An edge starts at the index of its own number and ends at the next one, except that a
        // primitive's last edge returns to its first corner. For triangles, edge 4 ends at
        // indices[5], while edge 5 ends at indices[3].
        const uint32_t last = primitivekind - 1;
        if (edge % primitivekind == last)
            return indices[edge - last];
        return indices[edge + 1];
    }

    // Primitives.

    uint32_t Mesh::AddPrimitive(uint32_t a, uint32_t b, uint32_t c, uint32_t d, EdgeFlags flags)
    {
        const uint32_t corners[4] = {a, b, c, d};
        return AddPrimitiveOf(corners, 4, flags.value);
    }

    void Mesh::Reserve(size_t vertexcount, size_t primitivecount)
    {
        // Goes through the Edit methods, so reserving also turns shared arrays into private
        // copies.
        EditVertices().reserve(vertexcount);
        EditIndices().reserve(primitivecount * size_t(std::max(int(primitivekind), 1)));
    }

    uint32_t Mesh::AddPrimitive(uint32_t a, uint32_t b, uint32_t c, EdgeFlags flags)
    {
        const uint32_t corners[3] = {a, b, c};
        return AddPrimitiveOf(corners, 3, flags.value);
    }

    uint32_t Mesh::AddPrimitive(uint32_t a, uint32_t b, EdgeFlags flags)
    {
        const uint32_t corners[2] = {a, b};
        return AddPrimitiveOf(corners, 2, flags.value);
    }

    // Appends a primitive and returns its number. A corner count that does not fit the mesh's kind
    // raises an error. A repeated vertex adds nothing and returns 0xFFFFFFFF, so callers must
    // check for that value before using the number. The corners are not compared with the vertex
    // count here; Validate does that.
    uint32_t Mesh::AddPrimitiveOf(const uint32_t* corners, int count, uint32_t edgeflags)
    {
        if (count != primitivekind)
            RuntimeError(u"Wrong number of primtive indices.");
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j)
                if (corners[i] == corners[j])
                {
                    Print("Error: Primtive uses same vertex multiple times");
                    return 0xFFFFFFFFu;
                }
        pickcollider.reset();
        // The local reference hides the member of the same name, so the insertion goes into the
        // mesh's own array.
        std::vector<uint32_t>& indices = EditIndices();
        indices.insert(indices.end(), corners, corners + count);
        // Records are kept only once some primitive needs flags other than 15, the value reported
        // when there is no record. If the fourth primitive is the first to differ, the list grows
        // from 0 to 4 records and the last one takes the flags.
        if (!primitiverecords.empty() || edgeflags != 15)
        {
            GrowRecords();
            primitiverecords.back().edgeflags = edgeflags;
        }
        MarkModified();
        return CountPrimitives() - 1;
    }

    // Only ever lengthens the list, so existing records keep their flags. The indices must already
    // include the new primitive, since the count comes from them.
    void Mesh::GrowRecords()
    {
        if (primitiverecords.size() < CountPrimitives())
            primitiverecords.resize(CountPrimitives());
    }

    void Mesh::SetPrimitiveEdgeFlags(uint32_t primitive, uint32_t flags)
    {
        // Storing the default in a mesh without records would change nothing, so the list stays
        // empty.
        if (primitiverecords.empty() && flags == 15)
            return;
        GrowRecords();
        Assert(primitive < CountPrimitives());
        primitiverecords[primitive].edgeflags = flags;
        MarkModified();
    }

    uint32_t Mesh::GetPrimitiveEdgeFlags(uint32_t primitive) const
    {
        return primitive < primitiverecords.size() ? primitiverecords[primitive].edgeflags : 15u;
    }

    // Sharing.

    void Mesh::TakeOwnArrays()
    {
        // Copy on first write: both arrays are copied even if only one will be edited, because the
        // block is let go of as a whole. Other meshes holding the block are not affected.
        if (!sharedarrays)
            return;
        ownvertices = sharedarrays->vertices;
        ownindices = sharedarrays->indices;
        sharedarrays.reset();
    }

    // References into the arrays taken before this call may be left dangling, since the shared
    // block is freed if this mesh was its last holder.
    std::vector<Vertex>& Mesh::EditVertices()
    {
        TakeOwnArrays();
        return ownvertices;
    }

    std::vector<uint32_t>& Mesh::EditIndices()
    {
        TakeOwnArrays();
        return ownindices;
    }

    // Replaces this mesh's arrays with the block. The bounds and the primitive records stay as
    // they are, so a block of another shape needs UpdateBounds afterwards. A null block is
    // ignored.
    void Mesh::ShareArrays(std::shared_ptr<const MeshArrays> arrays)
    {
        if (!arrays)
            return;
        sharedarrays = std::move(arrays);
        // Swapping with an empty temporary releases the memory, which clear would keep as spare
        // capacity.
        std::vector<Vertex>().swap(ownvertices);
        std::vector<uint32_t>().swap(ownindices);
        pickcollider.reset();
        MarkModified();
    }

    // Moves the private arrays into a shared block without copying the elements. Calling it again
    // returns the same block until an edit gives the mesh private arrays once more.
    std::shared_ptr<const MeshArrays> Mesh::PublishArrays()
    {
        if (!sharedarrays)
        {
            auto made = std::make_shared<MeshArrays>();
            made->vertices = std::move(ownvertices);
            made->indices = std::move(ownindices);
            // The block is constant from here on, so spare capacity would be wasted.
            made->vertices.shrink_to_fit();
            made->indices.shrink_to_fit();
            // A moved-from vector has no guaranteed content, so both are emptied explicitly.
            ownvertices.clear();
            ownindices.clear();
            sharedarrays = std::move(made);
        }
        return sharedarrays;
    }

    // Vertices.

    Vertex& Mesh::EditVertexAt(uint32_t vertex)
    {
        std::vector<Vertex>& vertices = EditVertices();
        Assert(vertex < vertices.size());
        return vertices[vertex];
    }

    const Vertex& Mesh::VertexAt(uint32_t vertex) const
    {
        Assert(vertex < vertices.size());
        return vertices[vertex];
    }

    uint32_t Mesh::AddVertex(const Vec3& position, const Vec3& normal, const Vec2& texcoords, float displacement)
    {
        return AddVertex(position.x, position.y, position.z, normal.x, normal.y, normal.z, texcoords.x, texcoords.y,
                         displacement);
    }

    uint32_t Mesh::AddVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                             float displacement)
    {
        pickcollider.reset();
        std::vector<Vertex>& vertices = EditVertices();
        vertices.emplace_back(Vec3(x, y, z), Vec3(nx, ny, nz), Vec2(u, v), displacement);
        // Must follow the insertion: GrowBounds recognises the first vertex by a vertex count of
        // 1.
        GrowBounds(vertices.back().position);
        MarkModified();
        const uint32_t vertex = uint32_t(vertices.size() - 1);
        // In a point mesh each vertex is its own primitive, so its index is added here and no
        // AddPrimitive call is needed.
        if (primitivekind == MESH_POINTS)
            EditIndices().push_back(vertex);
        return vertex;
    }

    void Mesh::GrowBounds(const Vec3& position)
    {
        // The first vertex sets both corners of the box. Merging it with the earlier box instead
        // would keep whatever region that box covered.
        if (vertices.size() == 1)
            boundingbox.min = boundingbox.max = position;
        else
            for (int axis = 0; axis < 3; ++axis)
            {
                boundingbox.min[axis] = std::min(boundingbox.min[axis], position[axis]);
                boundingbox.max[axis] = std::max(boundingbox.max[axis], position[axis]);
            }
        boundingbox.Update();
    }

    void Mesh::SetVertexPosition(uint32_t vertex, float x, float y, float z)
    {
        SetVertexPosition(vertex, Vec3(x, y, z));
    }

    // Drops the pick collider, which was built for the old shape. The bounds are not adjusted
    // here; UpdateBounds recomputes them once a series of moves is done.
    void Mesh::SetVertexPosition(uint32_t vertex, const Vec3& position)
    {
        const auto reading = sharedarrays; // the value may lie in the block the edit lets go of
        EditVertexAt(vertex).position = position;
        pickcollider.reset();
        MarkModified();
    }

    void Mesh::SetVertexNormal(uint32_t vertex, float x, float y, float z) { SetVertexNormal(vertex, Vec3(x, y, z)); }

    // Normals do not change the shape, so the pick collider is kept, unlike after a move.
    void Mesh::SetVertexNormal(uint32_t vertex, const Vec3& normal)
    {
        const auto reading = sharedarrays; // the value may lie in the block the edit lets go of
        EditVertexAt(vertex).normal = normal;
        MarkModified();
    }

    void Mesh::SetVertexTexCoords(uint32_t vertex, float u, float v, int set)
    {
        SetVertexTexCoords(vertex, Vec2(u, v), set);
    }

    void Mesh::SetVertexTexCoords(uint32_t vertex, const Vec2& texcoords, int set)
    {
        const auto reading = sharedarrays; // the value may lie in the block the edit lets go of
        // Checked before the edit, so a bad set number raises the error without first turning
        // shared arrays into copies.
        if (set < 0 || set > 1)
            RuntimeError(u"Index out of range");
        Vertex& record = EditVertexAt(vertex);
        // Both coordinate sets share one four-part value: set 0 is x and y, set 1 is z and w.
        if (set == 0)
        {
            record.texcoords.x = texcoords.x;
            record.texcoords.y = texcoords.y;
        }
        else
        {
            record.texcoords.z = texcoords.x;
            record.texcoords.w = texcoords.y;
        }
        MarkModified();
    }

    void Mesh::SetVertexColor(uint32_t vertex, float r, float g, float b, float a)
    {
        SetVertexColor(vertex, Vec4(r, g, b, a));
    }

    void Mesh::SetVertexColor(uint32_t vertex, const Vec4& color)
    {
        const auto reading = sharedarrays; // the value may lie in the block the edit lets go of
        EditVertexAt(vertex).color = color;
        MarkModified();
    }

    void Mesh::SetVertexDisplacement(uint32_t vertex, float displacement)
    {
        EditVertexAt(vertex).displacement = displacement;
        MarkModified();
    }

    void Mesh::SetVertexEdgeNormal(uint32_t vertex, const Vec3& edgenormal)
    {
        const auto reading = sharedarrays; // the value may lie in the block the edit lets go of
        EditVertexAt(vertex).edgenormal = edgenormal;
        MarkModified();
    }

    Vec3 Mesh::GetVertexPosition(uint32_t vertex) const { return VertexAt(vertex).position; }
    Vec3 Mesh::GetVertexNormal(uint32_t vertex) const { return VertexAt(vertex).normal; }
    Vec4 Mesh::GetVertexColor(uint32_t vertex) const { return VertexAt(vertex).color; }
    float Mesh::GetVertexDisplacement(uint32_t vertex) const { return VertexAt(vertex).displacement; }
    Vec3 Mesh::GetVertexTangent(uint32_t vertex) { return VertexAt(vertex).tangent; }
    Vec3 Mesh::GetVertexBitangent(uint32_t vertex) { return VertexAt(vertex).bitangent; }

    Vec2 Mesh::GetVertexTexCoords(uint32_t vertex, int set) const
    {
        const Vertex& record = VertexAt(vertex);
        if (set < 0 || set > 1)
            RuntimeError(u"Index out of range");
        return set == 0 ? Vec2(record.texcoords.x, record.texcoords.y) : Vec2(record.texcoords.z, record.texcoords.w);
    }

    // Whole arrays.

    void Mesh::SetVertices(const std::vector<Vertex>& replacement)
    {
        const auto reading = sharedarrays; // the value may lie in the block the edit lets go of
        // The vertex count never changes here. A shorter list overwrites only the front: 4
        // vertices put into a mesh of 10 leave numbers 4 to 9 as they were.
        if (replacement.size() > vertices.size())
            RuntimeError(u"Vertex array too big");
        std::copy(replacement.begin(), replacement.end(), EditVertices().begin());
        pickcollider.reset();
        UpdateBounds();
        MarkModified();
    }

    void Mesh::SetIndices(const std::vector<uint32_t>& replacement)
    {
        const auto reading = sharedarrays; // the value may lie in the block the edit lets go of
        if (replacement.size() > indices.size())
            RuntimeError(u"Indice array too big");
        std::vector<uint32_t>& indices = EditIndices();
        std::copy(replacement.begin(), replacement.end(), indices.begin());
        // Unlike SetVertices, the rest is overwritten. In a mesh of 9 indices, a list of 6 leaves
        // positions 6 to 8 at vertex 0, so a third triangle still counts but collapses to a point.
        std::fill(indices.begin() + ptrdiff_t(replacement.size()), indices.end(), 0u);
        pickcollider.reset();
        MarkModified();
    }

    // Stops at the first problem, prints it and returns false, without changing the mesh. A mesh
    // without indices passes, since there are no primitives to check.
    bool Mesh::Validate()
    {
        const size_t vertexcount = vertices.size();
        if (indices.size() % primitivekind != 0)
        {
            Print("Error: Invalid mesh indices array size.");
            return false;
        }
        const uint32_t count = uint32_t(indices.size() / primitivekind);
        for (uint32_t primitive = 0; primitive < count; ++primitive)
        {
            // Taking this address is valid because the loop body runs only when at least one whole
            // primitive exists.
            const uint32_t* corner = &indices[size_t(primitive) * primitivekind];
            for (int i = 0; i < primitivekind; ++i)
                if (corner[i] >= vertexcount)
                {
                    Print("Error: Indice out of range.");
                    return false;
                }
            // Compares each pair of corners once. Points have a single corner and thus no pairs.
            for (int i = 0; i < primitivekind; ++i)
                for (int j = i + 1; j < primitivekind; ++j)
                    if (corner[i] == corner[j])
                    {
                        Print("Error: Polygon uses vertex more than once.");
                        return false;
                    }
        }
        return true;
    }

    // Bounds and settings.

    void Mesh::UpdateBounds()
    {
        RebuildBounds();
        if (!vertices.empty())
            MarkModified();
    }

    // The given box lasts until UpdateBounds recomputes it, and added vertices still change it.
    void Mesh::SetBounds(const Aabb& box)
    {
        boundingbox = box;
        boundingbox.Update();
        MarkModified();
    }

    void Mesh::RebuildBounds()
    {
        if (vertices.empty())
        {
            boundingbox = Aabb();
            return;
        }
        // Starts from a real vertex, not from zero, so that a mesh away from the origin gets a
        // tight box: x values 5 and 7 give 5 to 7, not 0 to 7.
        Vec3 min = vertices.front().position;
        Vec3 max = min;
        for (const Vertex& vertex : vertices)
            for (int axis = 0; axis < 3; ++axis)
            {
                min[axis] = std::min(min[axis], vertex.position[axis]);
                max[axis] = std::max(max[axis], vertex.position[axis]);
            }
        boundingbox.min = min;
        boundingbox.max = max;
        boundingbox.Update();
    }

    void Mesh::SetMaterial(std::shared_ptr<Material> value)
    {
        if (value == materialref)
            return;
        materialref = std::move(value);
        // The twin is read here, on the calling side, so the queued command never touches the
        // Material itself. A null material posts a null twin.
        std::shared_ptr<Render::RenderMaterial> twin = materialref ? materialref->rendermaterial : nullptr;
        PostToRenderMesh([twin](Render::RenderMesh& mesh) { mesh.SetMaterial(twin); });
    }

    void Mesh::SetRenderLayers(unsigned layers)
    {
        if (layers == renderlayers)
            return;
        renderlayers = layers;
        PostToRenderMesh([layers](Render::RenderMesh& mesh) { mesh.SetRenderLayers(layers); });
    }

    void Mesh::SetSkinned(bool value)
    {
        if (value == skinned)
            return;
        skinned = value;
        MarkModified();
        PostToRenderMesh([value](Render::RenderMesh& mesh) { mesh.SetSkinned(value); });
    }

    void Mesh::SetSurfaceFactor(float factor)
    {
        // An equal value, or a NaN on either side, changes nothing.
        if (!(factor < surfacefactor || factor > surfacefactor))
            return;
        surfacefactor = factor;
        PostToRenderMesh([factor](Render::RenderMesh& mesh) { mesh.SetSurfaceValue(factor); });
    }

    std::shared_ptr<Mesh> Mesh::Copy()
    {
        // The copy gets a render twin of its own, and CreateMesh posts its initialisation before
        // the settings below are posted.
        auto copy = CreateMesh(primitivekind);
        copy->boundingbox = boundingbox;
        // A shared block is simply held by both meshes, and whichever is edited first takes its
        // own copy. Private arrays are copied in full at once.
        if (sharedarrays)
            copy->sharedarrays = sharedarrays;
        else
        {
            copy->ownvertices = ownvertices;
            copy->ownindices = ownindices;
        }
        copy->primitiverecords = primitiverecords;
        copy->SetSkinned(skinned);
        copy->SetMaterial(materialref);
        // Needed because the arrays were written directly, past the methods that mark a change,
        // and CreateMesh saw only empty ones.
        copy->MarkModified();
        return copy;
    }

    void Mesh::DiscardCollider() { pickcollider.reset(); }

    // Upload bookkeeping.

    void Mesh::MarkModified()
    {
        // The mesh must already be owned by a shared pointer. The set keeps one entry per mesh, so
        // many edits within a frame lead to a single upload. Without an engine nothing is queued.
        if (Core::GameEngine* engine = Core::GetGameEngine())
        {
            // Meshes made one after another mostly come in owner order: the end is tried first.
            auto& pending = engine->pendingmeshes;
            pending.insert(pending.end(), std::static_pointer_cast<Mesh>(SharedFromThis()));
        }
    }

    // Uploads every mesh marked since the last call. The entries are weak pointers, so a mesh
    // destroyed in the meantime is skipped, and the locked pointer keeps a live one alive during
    // its upload.
    void Mesh::UploadModified()
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        if (!engine)
            return;
        // Taken out first, so a mesh marked while the others upload waits for the next frame instead of landing in
        // the set being walked.
        auto pending = std::move(engine->pendingmeshes);
        // The move need not leave the container empty, so it is cleared to keep old entries from
        // being uploaded again.
        engine->pendingmeshes.clear();
        for (const std::weak_ptr<Mesh>& entry : pending)
            if (std::shared_ptr<Mesh> mesh = entry.lock())
                mesh->Upload();
    }
}
