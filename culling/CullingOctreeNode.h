#pragma once

#include "core/Object.h"
#include "culling/CullingView.h"
#include "culling/SurfaceBatch.h"
#include "math/Aabb.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    class RenderNode;
    class RenderOctreeNode;
}

namespace Vornek::Culling
{
    class CullingCamera;
    class CullingLight;
    class CullingNode;
    class CullingSurface;

    // One cell of a world's scene octree as the culling thread sees it: its box, children and the culling nodes
    // the main thread filed in it, by distance band. Each view's walk descends through the children, skips cells by
    // band, view hull and per-view occlusion state, and hands every eligible node to its own cull. The cell also
    // caches what its nodes file into it (surface batches by shadow class, lights by type, occlusion-culled nodes).
    class CullingOctreeNode : public Object
    {
    public:
        using Contents = std::array<std::vector<std::shared_ptr<CullingNode>>, 5>;
        using SurfaceBatches = std::map<std::shared_ptr<CullingSurface>, SurfaceBatch>;

        CullingOctreeNode() = default;
        // Touches nothing but its own members: a cell may die on another thread than the culling thread.
        ~CullingOctreeNode() override = default;

        virtual void AddCount(const void* key, int32_t delta);
        // The same, keyed by the object the share names; the parent is passed a share of its own.
        virtual void AddCount(std::shared_ptr<Object> key, int32_t delta);
        virtual bool IsCulled(const CullingCamera&) { return false; }
        virtual void SetOcclusionState(const CullingCamera& viewer, int32_t state);
        virtual void UpdateContents();
        virtual bool UpdateBounds();
        virtual void UpdateBatches();
        virtual void InvalidateContents();
        virtual void InvalidateBatches();
        virtual void SetBounds(const Aabb& box);
        // The walk of one view through this cell and its subtree.
        virtual void Cull(const CullingView& view, bool recurse, bool test, int detail);
        // Hands the eligible held nodes from the band on to their cull.
        virtual void CullContents(const CullingView& view, int startband, bool test, int detail);
        // Child (x, y, z) at index 4x + 2y + z; an empty child is ignored.
        virtual void SetChild(int x, int y, int z, std::shared_ptr<CullingOctreeNode> child);
        virtual void SetContents(const std::array<int32_t, 8>& counts, Contents lists);
        virtual void SetRenderTwin(std::weak_ptr<Render::RenderOctreeNode> twin) { rendertwin = std::move(twin); }

        // The distance band of a view at distance d (always 0 for an orthographic view).
        int Band(const CullingView& view) const;
        // What the walk reads of a held node changed (its flags, layers, id, kids, surfaces or bounds), or what the
        // cell holds: the packed copy and the boxes over this cell and its ancestors are redone before the next walk.
        void MarkHeldMoved();
        // Only the boxes of a held node changed: the next pack reads the held nodes' boxes again and keeps what it
        // packed of the rest, unless MarkHeldMoved was called too.
        void MarkHeldBoxesMoved();

    private:
        // What the walk reads of four held nodes without touching the nodes, field by field so that one view's
        // tests run on the four at once: what decides whether a view is offered them (the spheres of their
        // recursive boxes apart, in HeldSpheres). Each band starts a new group; unused lanes are in no mask and
        // are never offered. A plain node (the base class, no kids, no mesh, no occlusion culling) is recorded by the
        // walk itself. One cache line a group: a walk reads every field of each group it offers.
        struct alignas(64) HeldGroup
        {
            // What a lane's node has, each kind a mask with one bit per lane.
            enum Kind : size_t
            {
                Shown,
                Shadows,
                Reflection,
                HasKids,
                // Nodes without an id are not in the content box: they are always tested.
                AlwaysTest,
                Plain,
                Occlusion,
                // A model whose whole cull for a camera is filing one surface's instance (see HeldModels).
                SimpleModel,
                Kinds,
            };
            static constexpr int Lanes = 4;

            uint32_t renderlayers[Lanes];
            // The render twins as they were when the group's nodes were first packed (null where one was gone).
            std::array<Render::RenderNode*, Lanes> twin;
            std::array<uint8_t, Kinds> with;
            // The distance band of the group's nodes: below 3, a node farther than its band's limit is not offered
            // even when its cell is nearer (a large node sits in a large cell that may hold the view).
            uint8_t band = 4;
        };
        struct HeldSpheres
        {
            alignas(16) float x[HeldGroup::Lanes];
            alignas(16) float y[HeldGroup::Lanes];
            alignas(16) float z[HeldGroup::Lanes];
            alignas(16) float radius[HeldGroup::Lanes];
        };
        // The centres of the nodes' own boxes: a view's distance to each node it hands to its cull.
        struct HeldCentres
        {
            float x[HeldGroup::Lanes];
            float y[HeldGroup::Lanes];
            float z[HeldGroup::Lanes];
        };
        // What a camera's cull of a simple model needs (its one surface and its id), so that the walk files it
        // without reaching the model: a model with no kids, no skeleton, no occlusion culling and no instance
        // records of its own, whose one level of detail holds one surface. Null where a lane's node is not one.
        struct HeldModels
        {
            std::array<CullingSurface*, HeldGroup::Lanes> surface{};
            int32_t id[HeldGroup::Lanes] = {};
        };
        // The nodes of a group: only nodes that are not plain are reached through them.
        using GroupNodes = std::array<CullingNode*, HeldGroup::Lanes>;

        // The held nodes of a cell, or of every cell of a walk, in groups.
        struct HeldArrays
        {
            std::vector<HeldGroup> groups;
            std::vector<HeldSpheres> spheres;
            std::vector<HeldCentres> centres;
            std::vector<HeldModels> models;
            std::vector<GroupNodes> nodes;

            void Clear();
            void Append(const HeldArrays& other);
            // Writes other over the groups from first on.
            void CopyAt(size_t first, const HeldArrays& other);
            // The same for what a pack of the nodes' boxes alone writes (spheres and centres).
            void CopyBoxesAt(size_t first, const HeldArrays& other);
        };

        // Boxes over the held nodes of a cell or subtree, from their current bounds: `box` joins their recursive
        // boxes (a view containing it needs no test below), `reach` the cubes around their spheres (a view wholly
        // outside it can offer none of them). Add and Take join corners only; Finish derives both boxes' centres,
        // sizes and radii once they are joined.
        struct HeldBoxes
        {
            Aabb box;
            Aabb reach;
            bool empty = true;
            // A sphere that is not finite: no view can be sure to miss it.
            bool unbounded = false;

            void Add(const Aabb& recursive);
            void Take(const HeldBoxes& other);
            void Finish();
        };

        // What a walk reads of one cell, copied into the walk's own arrays (cells in walk order: a cell, then the
        // subtrees of its children in index order; their held nodes and twins children first, then the cell's), so
        // that a walk runs over a few arrays instead of the cells.
        struct WalkCell
        {
            // The cell and every cell below it: this entry and the next size - 1.
            uint32_t size = 1;
            // Band b's groups in the walk are [bandgroups[b], bandgroups[b + 1]).
            std::array<uint32_t, 6> bandgroups{};
            // Bit b: some node of band b or farther is held at or below the cell.
            uint32_t bandmask = 0;
            // No node at or below the cell.
            bool empty = true;
            bool unbounded = false;
            // The cell has occlusion states (only then can a view find it occluded).
            bool occludable = false;
            bool boundsdirty = false;
            Vec3 cellmin;
            Vec3 cellmax;
            // The cell's children's boxes are side by side in lanes[firstlanes, firstlanes + lanecount); the cell's
            // own are lane lanespot % 4 of lanes[lanespot / 4] (-1 for the cell the walk starts from).
            uint32_t firstlanes = 0;
            uint32_t lanecount = 0;
            int32_t lanespot = -1;
        };
        // The boxes of four children of a cell that a testing visit reads, coordinate by coordinate, so that one
        // view tests all four at once: corners [kind][axis][lane] of the kinds below, and each lane's walk index
        // (0 for an unused lane).
        struct ChildLanes
        {
            enum Kind : size_t
            {
                Reach,
                Cell,
                Box,
                Content,
                Kinds,
            };
            alignas(16) float low[Kinds][3][4];
            alignas(16) float high[Kinds][3][4];
            std::array<uint32_t, 4> index{};
        };
        // What the four-lane test of a block of children found, one bit per lane.
        struct LaneTests
        {
            // Every sphere below wholly in front of one plane.
            uint32_t reachoutside = 0;
            // The cell box wholly in front of one plane, or wholly behind every plane.
            uint32_t celloutside = 0;
            uint32_t cellinside = 0;
            // Per lane, the planes the farthest corner of the subtree's node box lies in front of (none: the box is
            // inside the view); and the cell's content box inside the view.
            std::array<uint32_t, 4> boxplanes{};
            uint32_t contentinside = 0;
        };
        // What a visit that tests reads of a cell, apart.
        struct WalkBoxes
        {
            CullingOctreeNode* cell = nullptr;
            Aabb cellbounds;
            Aabb contentbounds;
            Aabb box;
            Aabb reach;
            // The cell boxes of the cell and of every cell below it joined, and whether all of them are finite.
            Vec3 spanmin;
            Vec3 spanmax;
            bool spanfinite = false;
            // Every box a test of the cell or of a cell below it reads (cell, content, node and reach boxes) joined,
            // and whether it is finite: a plane it lies wholly behind changes no test below.
            Vec3 outermin;
            Vec3 outermax;
            bool outerfinite = false;
        };

        // What the distance band of a cell depends on in a view.
        struct Bands
        {
            bool perspective = false;
            Vec3 position;
            std::array<double, 3> limits{};
            float farlimit = 0.0f;
            // Each limit at least the one before (the far range last).
            bool rising = false;
            // A squared distance above this is past every limit.
            float beyondsquare = 0.0f;
            // Rising finite limits (the far range the fourth): a square below low[k] falls short of limit k for
            // certain, one at or above high[k] reaches it for certain; only squares between need the root.
            bool squared = false;
            alignas(16) float low[4] = {};
            alignas(16) float high[4] = {};
        };

        // The twins of a cell's held nodes, lane after lane with no gaps, as a walk records them when every node
        // offered is plain, shown and drawn in the view's layers: then the walk copies them as they stand.
        struct CellTwins
        {
            // Band b's twins start at bandtwins[b]; bandtwins[5] is the end.
            std::array<uint32_t, 6> bandtwins{};
            // The layers every node from band simplefrom on is drawn in.
            uint32_t layers = 0;
            // From this band on, every held node is plain, shown, has an id and needs no sphere test for its band
            // (NeverSimple: not from any band).
            uint8_t simplefrom = NeverSimple;
            static constexpr uint8_t NeverSimple = 6;
            // The cell and every cell below: none occludable, every held node copyable from the lowest band any of
            // them is in (subtreeband, 5 for none), all in subtreelayers; their twins end at subtreeend.
            bool subtreesimple = false;
            uint8_t subtreeband = 5;
            uint32_t subtreelayers = 0;
            // The subtree's twins are [subtreebegin, subtreeend): its cells' twins, children before their cell.
            uint32_t subtreebegin = 0;
            uint32_t subtreeend = 0;
            // The lowest band up to which every cell below with nodes is offered nodes by its band counts (-1: not
            // even band 0).
            int8_t subtreecounted = 4;
        };

        // The walk of the subtree below the cell it starts from. A walk that starts on the top of a tree is kept
        // and brought up to date in place as cells change; a change to the tree's shape (a child set, a cell whose
        // group count changes) has it made again.
        struct Walk
        {
            std::vector<WalkCell> cells;
            std::vector<WalkBoxes> boxes;
            std::vector<ChildLanes> lanes;
            HeldArrays held;
            // Per cell, its twins' place in `twins` (every cell's held twins in walk order).
            std::vector<CellTwins> twinranges;
            std::vector<Render::RenderNode*> twins;
            uint64_t stamp = 0;
            // The distance bands of the view under way, and whether its planes are finite.
            Bands bands;
            bool finiteplanes = false;
        };

        // The cell holds these counts and, band by band, these nodes in this order.
        bool HoldsAlready(const std::array<int32_t, 8>& counts, const Contents& lists) const;
        static void DropShares(std::vector<std::shared_ptr<CullingNode>>& nodes);
        void MarkSubtreeMoved();
        // The kept walk (or a walk of this subtree alone, when the cell is not the top of its tree) made current.
        Walk& PrepareWalk();
        void AddToWalk(Walk& walk, bool keep, int32_t lanespot);
        // Writes the cell's entry, boxes and lane of the walk at index.
        void FillWalkCell(Walk& walk, size_t index) const;
        // (planes: the view's planes to test, by bit; the others are known to leave every box behind them.)
        static LaneTests TestLanes(const ChildLanes& lanes, const CullingCamera& viewer, uint32_t planes);
        // The planes of the mask that the cell's outer box does not lie wholly behind (all of them when it is not
        // finite).
        static uint32_t OuterPlanes(const WalkBoxes& boxes, const CullingCamera& viewer, uint32_t planes);
        // Redoes the packed nodes and boxes of every moved cell of the subtree, and their entries in the walk.
        void RefreshBoxes(Walk* walk);
        // The same for a walk or offer that does not start at the top.
        void RefreshAlone();
        void MarkShapeChanged();
        // Packs the held nodes; false when only their boxes were packed again (the rest of what was packed holds).
        bool PackHeld();
        // A pack of the held nodes' boxes alone, when they are the nodes packed last and only their boxes changed.
        void PackHeldBoxes();
        // How many held nodes ahead a pack asks for the node it will reach.
        static constexpr size_t PackAhead = 6;
        // (twinkept: the lane holds the node's twin from an earlier pack already.)
        static void Pack(const CullingNode& node, HeldGroup& group, HeldSpheres& spheres, HeldCentres& centres,
                         HeldModels& models, int lane, bool twinkept);
        static void PackBoxes(const CullingNode& node, HeldSpheres& spheres, HeldCentres& centres, int lane);
        // A camera's cull of a simple model's lane, done from what the cell packed: false (nothing done) when the
        // model's own cull must run, because its surface is transparent or new to the view's batches.
        static bool FileSimpleModel(const CullingView& view, const HeldModels& models, int lane, float distance,
                                    Render::RenderNode* twin);
        static Bands BandsOf(const CullingView& view);
        static int BandOf(const Vec3& cellmin, const Vec3& cellmax, const Bands& bands);
        static int BandOfSquare(float square, const Bands& bands);
        // The band of every cell of a subtree when the nearest and farthest points of their boxes share one, or -1.
        static int UniformBand(const WalkBoxes& boxes, const Bands& bands);
        // Hands the offered nodes of groups [first, last) to the view (test: their spheres need the hull test,
        // against the planes of the mask: a sphere whose centre lies behind a plane cannot be in front of it).
        static constexpr uint32_t AllPlanes = 0x3Fu;
        static void OfferGroups(const CullingView& view, const Bands& bands, const HeldArrays& arrays, size_t first,
                                size_t last, bool test, int detail, uint32_t planemask = AllPlanes);
        // One cell of the walk, as Cull describes.
        // (checkcell: the cell's own box is still to be tested against the view before its nodes are offered;
        // given: the tests of the cell's node and content boxes made with its siblings', or null.)
        struct Inside
        {
            // The planes the subtree's node box reaches in front of.
            uint32_t boxplanes = 0;
            bool content = false;
        };
        static void WalkThrough(Walk& walk, const CullingView& view, uint32_t index, bool recurse, bool test,
                                int detail, bool checkcell, const Inside* given, uint32_t planes);
        // The walk through a cell whose whole subtree lies inside the view: no hull tests, while bands and
        // occlusion states still apply.
        static void AcceptSubtree(const Walk& walk, const CullingView& view, uint32_t index, int band, int detail);
        // Whether a view that needs no hull test may copy the cell's twins from the band on.
        static bool CopiesTwins(const Walk& walk, const CullingView& view, uint32_t index, int band);
        // Works out the cell's twins and when they may be copied from its packed groups.
        void GatherTwins();
        // Joins the subtree fields of the cell's twins at index from its own and its children's (written before).
        static void FillSubtreeTwins(Walk& walk, size_t index);
        static bool Occluded(const Walk& walk, uint32_t index, const CullingCamera& viewer);
        bool Occluded(const CullingCamera& viewer) const;

        HeldBoxes subtreeboxes;
        bool subtreemoved = true;
        bool heldmoved = true;
        // Something other than a held node's boxes changed since the last pack (see MarkHeldMoved).
        bool heldchanged = true;
        // The tree's shape below changed since the walk was made: it is made again before the next one.
        bool shapechanged = true;
        // The kept walk this cell is entry walkslot of (stamp of that walk), and the walk kept by a top cell.
        uint64_t walkstamp = 0;
        int32_t walkslot = -1;
        std::unique_ptr<Walk> walk;
        // The held nodes of every band, band after band; band b's groups are [bandgroups[b], bandgroups[b + 1]).
        HeldArrays held;
        std::array<uint32_t, 6> bandgroups{};
        // `held` was packed from the contents as they are now (the same nodes in the same places).
        bool packedcontents = false;
        CellTwins owntwins;
        std::vector<Render::RenderNode*> heldtwins;

    public:
        std::array<std::shared_ptr<CullingOctreeNode>, 8> children;
        std::array<int32_t, 8> bandcounts{};
        Aabb cellbounds;
        Aabb contentbounds;
        // Per view, by the view's serial: 1 occluded, 0 visible, -1 undecided.
        std::map<uint64_t, int32_t> occlusionstates;
        std::weak_ptr<CullingOctreeNode> parent;
        bool boundsdirty = true;

        std::weak_ptr<Render::RenderOctreeNode> rendertwin;
        Contents contents;
        std::array<SurfaceBatches, 3> batches;
        std::array<SurfaceBatches, 3> subtreebatches;
        bool batchesdirty = true;
        Aabb subtreebounds;
        std::array<std::vector<std::shared_ptr<CullingLight>>, 4> subtreelights;
        std::array<std::vector<std::shared_ptr<CullingLight>>, 4> lights;
        std::vector<std::shared_ptr<CullingNode>> occlusionnodes;
        std::vector<std::shared_ptr<CullingNode>> subtreeocclusionnodes;
        // This cell, then its non-empty children: held weakly, as the cell's entry would otherwise own the cell itself
        // and keep the whole tree (and every node it holds) alive after the world lets go of it.
        std::vector<std::weak_ptr<CullingOctreeNode>> visitlist;
        bool contentsdirty = true;
        bool contentempty = true;
        std::map<const void*, int32_t> counts;

    private:
        HeldBoxes ownboxes;
    };
}
