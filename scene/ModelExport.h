#pragma once

#include "assets/AssetFlags.h"
#include "core/WString.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace sol
{
    class state;
}

namespace Vornek
{
    class Entity;
    class Map;
    class Model;
    class Stream;

    // glTF 2.0 export of an entity and its subtree: a ".gltf" document with a ".bin" data file and image files beside
    // it, or one ".glb" container. Names are UTF-8, file names in URIs percent-encoded, and every model contributes a
    // mesh of its first level's triangle and quad meshes. False when a file cannot be written.
    bool WriteGLTF(const std::shared_ptr<Entity>& entity, const WString& path, int flags);
    // The save flag of a later mesh-compression step; nothing compresses yet, so exports refuse it.
    constexpr int CompressMeshes = 0x100000;
    // The entity's glTF node (name, mirrored transform, "extras").
    void WriteGLTFNode(const Entity& entity, nlohmann::json& node);
    // Appends the entity's node (with a model's mesh), then its kids' depth first, to the document's "nodes".
    bool WriteGLTFHierarchy(const std::shared_ptr<Entity>& entity, nlohmann::json& document, int flags,
                            const std::shared_ptr<Stream>& data, nlohmann::json& root);

    // Writes a model (with its kids) to a file by extension: "gltf" and "glb" through the glTF export, "obj" as OBJ
    // with an MTL material library (the hierarchy collapsed, the first level only), any other through the first
    // loaded plug-in whose "saveModelExtensions" lists the extension.
    bool SaveModel(const std::shared_ptr<Model>& model, const WString& path, SaveFlags flags);
    // Saves the entity alone as a scene file at the path, its data block beside it (the path with ".bin"; none with
    // SAVE_ASCII). False when a file cannot be written or the entity save fails.
    bool SaveEntityFile(const std::shared_ptr<Entity>& entity, const WString& path, std::shared_ptr<Map> scene,
                        SaveFlags flags);

    // Publishes "ModelClass", the "ANIMATION_" constants, the globals of the model factories and LoadModel, and
    // "ModelBaseClass" with the global cast "ModelBase".
    void BindModelClasses(sol::state* lua);
}
