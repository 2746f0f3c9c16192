#pragma once

#include "assets/AssetFlags.h"
#include "core/String.h"
#include "math/Vec3.h"
#include "scenefile/LegacyRecordState.h"
#include "scenefile/LegacyTransform.h"
#include "scenefile/Map.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Vornek
{
    class Brush;
    class Camera;
    class Face;
    class LegacyReader;
    class Model;
    class Stream;
    class Terrain;
    class World;

    // Imports a scene ("map") or prefab ("pfb") saved in the earlier binary scene format into a world and into
    // the scene model of Map, so that it can be saved again as a JSON scene. Every entity it makes is listed in
    // `entities`, parents before their children. A damaged file ends the import with an "Error:" line and false.
    class LegacyScene : public Map
    {
    public:
        using BrushSet = std::set<std::shared_ptr<Brush>>;
        using AlphaMaps = std::array<std::vector<uint8_t>, 4>;

        LegacyScene();
        ~LegacyScene() override;

        // The import entry; path is the file's path as UTF-8 text, for messages only.
        using Map::Load;
        virtual bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<World> world, LoadFlags flags,
                          const String& path);

        // Adds the entity when it is a brush, then its kids.
        virtual void CollectBrushes(BrushSet& out, std::shared_ptr<Entity> entity);
        // The entity made from the record whose id the next int names; empty when there is none (any more).
        virtual std::shared_ptr<Entity> ReadEntityReference();
        // The first listed entity of that name.
        virtual std::shared_ptr<Entity> FindEntity(const String& name);
        virtual std::shared_ptr<Entity> ReadEntity(std::shared_ptr<Entity> parent, int index, int prefabindex,
                                                   std::shared_ptr<World> world);
        virtual bool ReadScene(LoadFlags flags, std::shared_ptr<World> world);
        virtual std::shared_ptr<Brush> ReadBrush(std::shared_ptr<World> world);
        virtual std::shared_ptr<Camera> ReadCamera(std::shared_ptr<World> world);
        // The string-table text the next int names (-1: empty); an index outside the table is a damaged file.
        virtual String ReadStringReference();
        // Paints the layer weights of the texel rectangle from the file's alpha maps and the layers' constraints.
        virtual void PaintTerrainLayers(std::shared_ptr<Terrain> terrain, int x, int y, int width, int height,
                                        const AlphaMaps& alpha, std::map<int, int>& layers,
                                        const std::vector<Vec3>* slopes, const std::vector<Vec3>* heights);
        // The static model that takes the faces of brushes with this brush's collision, navigation, shadow, colour
        // and hidden settings.
        virtual std::shared_ptr<Model> GetMergeModel(std::shared_ptr<Entity> brush);

        // What the import remembers of an entity it made; null for any other entity.
        const LegacyRecordState* StateOf(const std::shared_ptr<Entity>& entity) const;

        int32_t version = 0;
        std::map<int, String> strings;
        std::map<int, std::weak_ptr<Entity>> entityids;
        std::map<std::shared_ptr<Entity>, int64_t> scriptblocks;
        std::map<std::shared_ptr<Entity>, int64_t> connectionblocks;
        std::shared_ptr<Stream> stream;
        std::vector<std::shared_ptr<Model>> mergemodels;
        BrushSet brushes;
        // The file is imported as a prefab.
        bool prefab = false;

    protected:
        struct Header
        {
            int64_t strings = 0;
            int64_t entities = 0;
            int64_t textures = 0;
            int64_t terrain = 0;
        };

        Header ReadHeader();
        void ReadStringTable(int64_t offset);
        void SkipTextures(int64_t offset);
        void ReadSettings(std::shared_ptr<World> world);
        void ReadSky(std::shared_ptr<World> world);
        void ReadTerrain(int64_t offset, std::shared_ptr<World> world);
        void ReadTerrainLayers(Terrain& terrain, std::map<int, int>& layers, std::vector<Vec3>& slopes,
                               std::vector<Vec3>& heights);
        void ReadFace(Brush& brush);
        void ReadScripts();
        void ReadConnections();
        void SkipScriptProperties();
        void SkipScriptBlock();
        void SkipConnectionBlock();
        void SkipInlineProperties();
        std::shared_ptr<Entity> ReadReference(std::shared_ptr<Entity> parent, int index, int prefabindex,
                                              std::shared_ptr<World> world, int id, const LegacyTransform& transform,
                                              uint64_t recordend);
        std::shared_ptr<Entity> CreateOfClass(int code, std::shared_ptr<Entity> parent, int index,
                                              std::shared_ptr<World> world, bool& limb);
        std::shared_ptr<Entity> ReadModel(std::shared_ptr<Entity> parent, int index, std::shared_ptr<World> world,
                                          bool& limb);
        std::shared_ptr<Entity> ReadLight(int code, std::shared_ptr<World> world);
        std::shared_ptr<Entity> ReadProbe(std::shared_ptr<World> world);
        void LeaveRecordWithoutEntity(std::shared_ptr<Entity> parent, int index, std::shared_ptr<World> world,
                                      uint64_t recordend);
        void ReadChildren(std::shared_ptr<Entity> entity, int index, std::shared_ptr<World> world,
                          uint64_t recordend);
        void SortKids(const std::shared_ptr<Entity>& entity);
        void MarkPrefabInstance(const std::shared_ptr<Entity>& instance);
        void ApplyTransform(Entity& entity, const LegacyTransform& transform, bool probe);
        void ApplyReferenceTransform(Entity& entity, const LegacyTransform& transform, bool loaded);
        void ApplyMaterial(Entity& entity, const String& path);
        void Collapse();
        void MergeBrushes();
        void MergeFace(Brush& brush, Face& face);
        void FinishModels();
        uint64_t RecordEnd(int32_t size, uint64_t start, uint64_t parentend);

        std::unique_ptr<LegacyReader> reader;
        std::map<std::weak_ptr<Entity>, LegacyRecordState, std::owner_less<std::weak_ptr<Entity>>> states;
        // The end of the record being read (the file's size at the top level): a child record may not pass it.
        uint64_t limit = 0;
        int depth = 0;
        // Faces whose material file is the editor's "caulk.mat": they close a brush but are never drawn.
        std::set<const Face*> caulkfaces;
        // Paths already reported as naming no file.
        std::set<String> reported;
    };
}
