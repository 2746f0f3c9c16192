#pragma once

#include "core/DefaultInitAllocator.h"
#include "core/Object.h"
#include "culling/DrawCommand.h"
#include "render/RenderStats.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Vornek::Render
{
    class RenderCamera;
}

namespace Vornek::Culling
{
    class CameraVisibilityList;
    class CullingBuffer;

    // The key of a view's list: the view's render twin, ordered by the serial of its culling twin (the order the
    // views were made in), so the same scene gives the same bytes whatever the addresses.
    struct CameraListKey
    {
        uint64_t serial = 0;
        std::shared_ptr<Render::RenderCamera> camera;

        bool operator<(const CameraListKey& other) const { return serial < other.serial; }
    };

    // The result of one culling pass: a list per culled view and, shared by them, the arrays the render thread
    // uploads (16-bit instance words, 20-byte indirect draw records, light-cluster words), the pass's statistics
    // and the skeleton ids of the models any view filed. Built on the culling thread, posted, then only read.
    class VisibilityList : public Object
    {
    public:
        using CameraLists = std::map<CameraListKey, std::shared_ptr<CameraVisibilityList>>;
        // Grown without zeroing: the build writes every word of each block it appends.
        using InstanceWords = std::vector<uint16_t, DefaultInitAllocator<uint16_t>>;

        VisibilityList() = default;
        ~VisibilityList() override = default;

        virtual void Clear();
        // Builds every camera list in key order into the shared arrays; pads the instance words to a multiple of 4.
        virtual void Build();

        // The list of a view's render twin, empty when the pass culled no such view.
        std::shared_ptr<CameraVisibilityList> Find(const Render::RenderCamera* camera) const;

        // While building: the instance words appended so far (the array may hold more, not yet written), `count`
        // more appended for the caller to write (where they lie is returned), and the words after the first
        // `count` taken back.
        size_t WordCount() const { return wordcount; }
        uint16_t* AppendWords(size_t count)
        {
            if (wordcount + count > instancedata.size())
                GrowWords(count);
            uint16_t* const words = instancedata.data() + wordcount;
            wordcount += count;
            return words;
        }
        void TruncateWords(size_t count) { wordcount = std::min(wordcount, count); }

        std::shared_ptr<std::set<uint16_t>> ids;
        Render::RenderStats stats;
        // Camera lists built for views that are not lights.
        int32_t cameras = 0;
        std::shared_ptr<CullingBuffer> buffer;
        // The serial of the newest render-thread batch that ran before the pass (0 when none was numbered): a render
        // twin released in that batch or an earlier one is named by no list carrying it.
        uint64_t batchserial = 0;
        CameraLists cameralists;
        InstanceWords instancedata;
        std::vector<uint32_t> lightgrid;
        std::vector<DrawCommand> drawcommands;

    private:
        // Makes room for `count` more words after those appended, doubling the array.
        void GrowWords(size_t count);

        size_t wordcount = 0;
    };
}
