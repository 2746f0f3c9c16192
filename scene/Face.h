#pragma once

#include "core/Object.h"
#include "math/Aabb.h"
#include "math/Mat4.h"
#include "math/Plane.h"
#include "math/Vec2.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace sol
{
    class state;
}

namespace Vornek
{
    class Entity;
    class Material;
    class Mesh;

    namespace Core
    {
        class ConvexHull;
    }

    // One polygon of a convex hull or brush: vertex indices into the hull in winding order, the outward plane, a
    // material, a texture mapping (two planes with translation, scale and rotation), smoothing groups, a hidden switch
    // and an optional triangle mesh of its own. The hull owns its faces; a face refers back to it weakly and holds
    // it for the length of every call that needs its vertices.
    class Face : public Object
    {
    public:
        Face() = default;
        ~Face() override;

        virtual std::shared_ptr<Face> Copy();
        // The tangent and bitangent of the face's first render vertex become the directions of the base U and V
        // planes; their d stay.
        virtual void LoadMappingFromMesh();
        // Set 0 or 1 of a vertex of the face's own mesh; other sets and vertices outside the mesh raise "Index out
        // of range.".
        virtual Vec2 GetVertexTexCoords(int vertex, int set);
        virtual void SetVertexTexCoords(int vertex, float u, float v, int set);
        virtual void SetMark(bool mark);
        virtual bool GetMark() const;
        virtual void SetVertexNormal(int vertex, float x, float y, float z);
        virtual void SetSmoothingGroups(int groups);
        virtual int GetSmoothingGroups() const;
        // Turns the face outward: flips it when a hull vertex off the face lies more than 0.001 in front of it.
        virtual void Orient();
        virtual void BuildMesh(int argument = 0);
        // `matrix` is the world matrix of the owning entity.
        virtual void UpdateTextureMapping(const Mat4& matrix);
        virtual void Flip();
        virtual void UpdatePlane();
        virtual int FindVertex(int vertex) const;
        virtual int CountIndices() const;
        // The face's position in its hull's face list, or -1.
        virtual int GetIndex() const;
        virtual int GetIndice(int position) const;
        virtual void SetHidden(bool hidden);
        virtual bool GetHidden() const;
        virtual void SetMaterial(std::shared_ptr<Material> material);
        virtual std::shared_ptr<Material> GetMaterial() const;
        // Appends a hull vertex (0 <= vertex < hull vertex count) and returns its position in the face.
        virtual int AddIndice(int vertex);
        virtual Vec2 GetTextureMappingTranslation() const;
        virtual float GetTextureMappingRotation() const;
        virtual Vec2 GetTextureMappingScale() const;
        // The working plane U (0) or V (1); any other index raises "Index out of range".
        virtual Plane GetTextureMappingPlane(int index) const;
        virtual void SetTextureMappingTranslation(float x, float y);
        virtual void SetTextureMappingRotation(float degrees);
        virtual void SetTextureMappingScale(float x, float y);
        // Sets base and working plane U (0) or V (1) until the next mapping update recomputes the working planes;
        // any other index raises "Index out of range".
        virtual void SetTextureMappingPlane(const Plane& plane, int index);

        // The hull, or "Assert failed." when the face has none (a face made alone, or kept after its hull went).
        std::shared_ptr<Core::ConvexHull> LockHull() const;

        // Publishes "FaceClass".
        static void BindClass(sol::state* lua);

        // Render-side fields that the owning brush fills.
        std::weak_ptr<Entity> owner;
        std::vector<int32_t> rendervertices;
        std::weak_ptr<Mesh> rendermesh;

        Plane plane;
        std::array<Plane, 2> mappingplanes;
        std::array<Plane, 2> basemappingplanes;
        std::array<Plane, 2> scaledmappingplanes;
        std::vector<int32_t> indices;
        // One entry per hull vertex: its position in `indices`, or -1.
        std::vector<int32_t> vertexpositions;
        Vec2 mappingtranslation{0.0f, 0.0f};
        Vec2 mappingscale{400.0f, 400.0f};
        float mappingrotation = 0.0f;
        int32_t materialmeshindex = -1;
        int32_t materialmeshoffset = -1;
        int32_t smoothinggroups = 0;
        int32_t facemeshoffset = -1;
        std::weak_ptr<Core::ConvexHull> hull;
        std::shared_ptr<Mesh> mesh;
        std::shared_ptr<Material> material;
        bool mark = false;
        bool hidden = false;
        bool mappinginitialised = false;
        Vec2 texturesize{1024.0f, 1024.0f};
        // The box of the face's corners, set by the owning brush.
        Aabb bounds;

    private:
        std::shared_ptr<Mesh> MaterialMesh(const Core::ConvexHull& owninghull) const;
    };
}
