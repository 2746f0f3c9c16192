/*
 * Exposes Terrain to Lua through sol. BindClass registers the type, its mapping constants and the
 * CreateTerrain function, and hands the type to two helpers that add the height and the layer
 * functions. The bindings are thin lambdas over the C++ methods, but they also translate layer
 * numbers: scripts count from 1 and Terrain from 0, so a layer is lowered by one on the way in and
 * raised by one on the way out. Grid coordinates pass through unshifted.
 */
#include "scene/Terrain.h"

#include "image/Material.h"
#include "scene/World.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
        // Takes a plain object so that nil or a value of another type becomes a null world here,
        // before CreateTerrain is called.
        std::shared_ptr<World> WorldOf(const sol::object& value)
        {
            return value.is<std::shared_ptr<World>>() ? value.as<std::shared_ptr<World>>() : nullptr;
        }

        // Layer indices are 1-based in scripts.
        sol::table LuaLayers(Terrain& terrain, int x, int y, sol::this_state state)
        {
            sol::state_view lua(state);
            sol::table list = lua.create_table();
            // Pre-incremented, so the entries start at 1 as Lua sequences do. Ids 3 and 7 become
            // {4, 8}. Terrain::GetLayers leaves out id 0, so script layer 1 does not appear in the
            // list.
            int n = 0;
            for (int id : terrain.GetLayers(x, y))
                list[++n] = id + 1;
            return list;
        }

        // Most grid functions come in two forms, two integers or one iVec2; sol picks the overload
        // from the arguments of the call.
        void BindHeights(sol::usertype<Terrain>& type)
        {
            type.set("SetHeight", [](Terrain& t, int x, int y, float h) { t.SetHeight(x, y, h); });
            type.set("GetHeight", sol::overload([](Terrain& t, int x, int y) { return t.GetHeight(x, y); },
                                                [](Terrain& t, const iVec2& p) { return t.GetHeight(p); }));
            type.set("GetSlope", sol::overload([](Terrain& t, int x, int y) { return t.GetSlope(x, y); },
                                               [](Terrain& t, const iVec2& p) { return t.GetSlope(p); }));
            type.set("GetNormal", sol::overload([](Terrain& t, int x, int y) { return t.GetNormal(x, y); },
                                                [](Terrain& t, const iVec2& p) { return t.GetNormal(p); }));
            // Two integers or an iVec2 name a grid sample; three numbers or a Vec3 go to the
            // overloads that take float coordinates.
            type.set("GetElevation",
                     sol::overload([](Terrain& t, int x, int y) { return t.GetElevation(x, y); },
                                   [](Terrain& t, const iVec2& p) { return t.GetElevation(p); },
                                   [](Terrain& t, float x, float y, float z) { return t.GetElevation(x, y, z); },
                                   [](Terrain& t, const Vec3& p) { return t.GetElevation(p); }));
            // A lambda has no default for the flags unless one is spelled out, so the short form
            // is an overload of its own that passes LOAD_DEFAULT.
            type.set("LoadHeightmap",
                     sol::overload([](Terrain& t, const std::string& path) {
                                       return t.LoadHeightmap(WString::FromUtf8Lossy(path), LOAD_DEFAULT);
                                   },
                                   [](Terrain& t, const std::string& path, int flags) {
                                       return t.LoadHeightmap(WString::FromUtf8Lossy(path), LoadFlags(flags));
                                   }));
            type.set("SetTileHidden",
                     sol::overload([](Terrain& t, int x, int y, bool hidden) { t.SetTileHidden(x, y, hidden); },
                                   [](Terrain& t, const iVec2& p, bool hidden) { t.SetTileHidden(p.x, p.y, hidden); }));
            // Read from the terrain at each access; there is no setter, so scripts cannot change
            // the size this way.
            type.set("resolution", sol::readonly_property([](const Terrain& t) { return t.resolution; }));
        }

        void BindLayers(sol::usertype<Terrain>& type)
        {
            // The first layer comes back as 1. A full terrain gives -1 + 1 = 0, which Lua treats
            // as true, so a script has to compare the result with 0.
            type.set("AddLayer", [](Terrain& t, std::shared_ptr<Material> m) { return t.AddLayer(m) + 1; });
            // Scripts always paint with constrain on, so the other layers at the sample give way
            // when the total would pass 1.
            type.set("SetLayerWeight",
                     [](Terrain& t, int l, int x, int y, float w) { t.SetLayerWeight(l - 1, x, y, w, true); });
            // sol supplies the this_state argument itself; a script passes only the coordinates.
            type.set("GetLayers", sol::overload([](Terrain& t, int x, int y, sol::this_state s) { return LuaLayers(t, x, y, s); },
                                                [](Terrain& t, const iVec2& p, sol::this_state s) {
                                                    return LuaLayers(t, p.x, p.y, s);
                                                }));
            // A script layer of 0 becomes -1, which matches no stored byte, so the answer is 0
            // rather than an index error.
            type.set("GetLayerWeight",
                     sol::overload([](Terrain& t, int l, int x, int y) { return t.GetLayerWeight(l - 1, x, y); },
                                   [](Terrain& t, int l, const iVec2& p) { return t.GetLayerWeight(l - 1, p.x, p.y); }));
            type.set("Fill", [](Terrain& t, int l) { t.Fill(l - 1); });
            type.set("SetLayerScale", [](Terrain& t, int l, float s) { t.SetLayerScale(l - 1, s); });
            type.set("GetLayerScale", [](Terrain& t, int l) { return t.GetLayerScale(l - 1); });
            type.set("SetLayerSlopeConstraints", [](Terrain& t, int l, float a, float b, float c) {
                t.SetLayerSlopeConstraints(l - 1, a, b, c);
            });
            // The three numbers are minimum, maximum and fade width. A NaN minimum or maximum,
            // which a script can write as 0/0, turns that side off.
            type.set("SetLayerHeightConstraints", [](Terrain& t, int l, float a, float b, float c) {
                t.SetLayerHeightConstraints(l - 1, a, b, c);
            });
            // The limits come back as one Vec3: minimum in x, maximum in y, fade width in z.
            type.set("GetLayerSlopeConstraints", [](Terrain& t, int l) { return t.GetLayerSlopeConstraints(l - 1); });
            type.set("GetLayerHeightConstraints", [](Terrain& t, int l) { return t.GetLayerHeightConstraints(l - 1); });
            type.set("SetLayerTextureMapping", [](Terrain& t, int l, int m) { t.SetLayerTextureMapping(l - 1, m); });
            type.set("GetLayerTextureMapping", [](Terrain& t, int l) { return t.GetLayerTextureMapping(l - 1); });
        }
    }

    // Scripts make terrain only through "CreateTerrain": a terrain without a size has nothing to edit.
    void Terrain::BindClass(sol::state* lua)
    {
        // Cast to int so that scripts see ordinary numbers, which is what SetLayerTextureMapping
        // takes.
        lua->set("TERRAINMAPPING_HORIZONTAL", int(TERRAINMAPPING_HORIZONTAL));
        lua->set("TERRAINMAPPING_VERTICAL", int(TERRAINMAPPING_VERTICAL));
        lua->set("TERRAINMAPPING_TRILINEAR", int(TERRAINMAPPING_TRILINEAR));
        // Both base classes are listed because sol does not work out inheritance by itself. Names
        // not bound on the type fall through to GetField and SetField, which lets scripts keep
        // their own fields on a terrain.
        auto type = lua->new_usertype<Terrain>(
            "TerrainClass", sol::base_classes, sol::bases<Entity, Object>(), "new", sol::no_constructor,
            sol::meta_function::index, [](Terrain& t, const std::string& key) { return t.GetField(key); },
            sol::meta_function::new_index,
            [](Terrain& t, const std::string& key, const sol::object& value) { t.SetField(key, value); });
        BindHeights(type);
        BindLayers(type);
        // A single integer makes a square terrain: a size of 512 is passed on as 512 by 512.
        lua->set_function("CreateTerrain",
                          sol::overload([](const sol::object& w, int width, int height) {
                                            return CreateTerrain(WorldOf(w), width, height);
                                        },
                                        [](const sol::object& w, int size) { return CreateTerrain(WorldOf(w), size, size); },
                                        [](const sol::object& w, const iVec2& size) {
                                            return CreateTerrain(WorldOf(w), size);
                                        }));
    }
}
