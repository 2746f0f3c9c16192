// The node tree of a glTF scene as a tree of models sharing the meshes of their glTF meshes.
#include "loaders/GLTFModelLoader.h"

#include "core/Print.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelBase.h"

namespace Vornek::Core
{
    using namespace GltfJson;

    namespace
    {
        // The mesh with every primitive turned over: triangles and quads reversed, points and lines as they are.
        std::shared_ptr<Mesh> Mirrored(const std::shared_ptr<Mesh>& mesh)
        {
            auto copy = mesh->Copy();
            std::vector<uint32_t> indices = copy->indices;
            const int size = int(copy->primitivetype);
            // Swapping two corners reverses the winding: triangle (0, 1, 2) becomes (2, 1, 0) and
            // quad (0, 1, 2, 3) becomes (0, 3, 2, 1). The loop bounds leave an incomplete
            // primitive at the end of the list untouched.
            if (size == MESH_TRIANGLES)
                for (size_t t = 0; t + 3 <= indices.size(); t += 3)
                    std::swap(indices[t], indices[t + 2]);
            else if (size == MESH_QUADS)
                for (size_t q = 0; q + 4 <= indices.size(); q += 4)
                    std::swap(indices[q + 1], indices[q + 3]);
            copy->SetIndices(indices);
            return copy;
        }

        void ApplyTransform(Model& model, const GltfNode& node)
        {
            // The file's parts go into a space whose x axis is mirrored, so x of the position and
            // x of the rotation change sign while scale is taken over as it is. ReadChannel flips
            // animation keys in the same way; the two must change together, or a model would jump
            // when an animation starts.
            if (node.hasrotation)
                model.SetRotation(Quat(-node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]), false);
            if (node.hastranslation)
                model.SetPosition(Vec3(-node.translation[0], node.translation[1], node.translation[2]), false);
            if (node.hasscale)
                model.SetScale(node.scale[0], node.scale[1], node.scale[2]);
            if (node.hasmatrix)
            {
                const float* m = node.matrix;
                // Mirroring x on both sides of a matrix negates the entries where exactly one of
                // row and column is x, so m[0] keeps its sign. A translation of (2, 3, 4) in m[12]
                // to m[14] becomes the last row (-2, 3, 4, 1).
                const Mat4 matrix(Vec4(m[0], -m[1], -m[2], 0), Vec4(-m[4], m[5], m[6], 0), Vec4(-m[8], m[9], m[10], 0),
                                  Vec4(-m[12], m[13], m[14], 1));
                model.SetMatrix(matrix, false);
            }
        }

        void ApplyExtras(Model& model, const GltfNode& node)
        {
            const nlohmann::json& user = Member(node.extras, "user");
            if (user.is_object())
                model.properties = orvantis::table(user);
            const nlohmann::json& vornek = Member(node.extras, "vornek");
            if (vornek.is_object())
                model.ApplyProperties(vornek);
        }
    }

    // Builds the model of one node and, by recursion, of its children. A null result means
    // context.error is set, and it ends the whole load, because callers pass the failure up
    // instead of skipping the node.
    std::shared_ptr<Model> GLTFModelLoader::LoadNode(Context& context, int index, const std::shared_ptr<Entity>& parent,
                                                     const std::string& indent, int depth)
    {
        GltfDocument& document = context.document;
        if (index < 0 || size_t(index) >= document.nodes.size())
            return context.error = "Error: Node " + std::to_string(index) + " does not exist.", nullptr;
        // The set is shared by the whole load, so this stops both a cycle and a node listed under
        // two parents. Later code relies on it: a node index stands for one entity, and so for one
        // bone.
        if (!context.visited.insert(index).second)
            return context.error = "Error: Node " + std::to_string(index) + " appears twice in the node tree.", nullptr;
        if (depth > MaxDepth)
            return context.error = "Error: glTF nodes are nested too deeply.", nullptr;
        const GltfNode& node = document.nodes[size_t(index)];
        auto model = CreateModel(nullptr);
        // Extras are applied before the name and transform, so the node's own values are written
        // over what the extras may have set.
        ApplyExtras(*model, node);
        model->name = WString::FromUtf8Lossy(node.name);
        const bool dump = (context.flags & LOAD_DUMP_INFO) != 0;
        if (dump)
            Print(indent + "Node: \"" + node.name + "\"");
        context.nodeofentity[model.get()] = index;
        ApplyTransform(*model, node);
        // The parent is set before the determinant is taken below, so that mirroring by an
        // ancestor counts too. The matrix of a node without parent is kept for BindSkin.
        if (parent)
            model->SetParent(parent, false);
        else
            context.rootmatrix = model->GetMatrix(true);

        if (node.mesh >= 0)
        {
            if (size_t(node.mesh) >= document.meshes.size())
                return context.error = "Error: Node " + std::to_string(index) + " names a missing mesh.", nullptr;
            GltfMesh& mesh = document.meshes[size_t(node.mesh)];
            // A negative determinant means the global transform turns the mesh inside out. Two
            // mirrored ancestors cancel out: -1 times -1 gives 1, and the plain mesh is used.
            const int mirrored = model->GetMatrix(true).Determinant() < 0 ? 1 : 0;
            if (dump && !mesh.primitives.empty())
                Print(indent + "  " + std::to_string(mesh.primitives.size()) + " meshes");
            for (GltfPrimitive& primitive : mesh.primitives)
            {
                primitive.used[mirrored] = true;
                // The turned copy is made for the first mirrored node and kept in slot 1, so
                // further mirrored nodes share it just as the others share slot 0.
                if (mirrored && !primitive.meshes[1])
                    primitive.meshes[1] = Mirrored(primitive.meshes[0]);
                model->AddMesh(primitive.meshes[mirrored], 0);
            }
        }
        for (int child : node.children)
            if (!LoadNode(context, child, model, indent + "  ", depth + 1))
                return nullptr;
        // Bounds come after the children, since the recursive flag takes them in.
        model->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
        return model;
    }

    bool GLTFModelLoader::BuildTree(Context& context)
    {
        GltfDocument& document = context.document;
        std::vector<int> roots;
        const nlohmann::json& scenes = Member(document.json, "scenes");
        if (scenes.is_array() && !scenes.empty())
        {
            if (document.scene < 0 || size_t(document.scene) >= scenes.size() || !scenes[document.scene].is_object())
                return context.error = "Error: glTF scene " + std::to_string(document.scene) + " does not exist.", false;
            const nlohmann::json& nodes = Member(scenes[document.scene], "nodes");
            for (size_t n = 0; nodes.is_array() && n < nodes.size(); ++n)
                roots.push_back(Index(nodes[n]));
        }
        else
        {
            // Without scenes, every node that is no other node's child is a root.
            std::vector<bool> child(document.nodes.size(), false);
            for (const GltfNode& node : document.nodes)
                for (int c : node.children)
                    if (c >= 0 && size_t(c) < child.size())
                        child[size_t(c)] = true;
            // Where all nodes are children of one another, as in a pure cycle, no root is found
            // and the check below reports it.
            for (size_t n = 0; n < child.size(); ++n)
                if (!child[n])
                    roots.push_back(int(n));
        }
        if (roots.empty())
            return context.error = "Error: glTF file has no nodes to show.", false;
        std::shared_ptr<Model> root;
        // A single root node becomes the model itself. Several roots get an extra parent that
        // stands for no glTF node and therefore has no entry in nodeofentity.
        if (roots.size() == 1)
            root = LoadNode(context, roots[0], nullptr, "", 0);
        else
        {
            root = CreateModel(nullptr);
            for (int index : roots)
                if (!LoadNode(context, index, root, "", 0))
                    return false;
            root->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
        }
        context.base->model = root;
        return root != nullptr;
    }
}
