/*
 * Turns the per-view lists of a culling pass into the shared arrays that are uploaded. Build goes
 * through the lists twice in key order: Prepare adds up upper bounds so the arrays can be sized,
 * then Group and Build append the real data through AppendWords. The word count, not the array
 * size, says how much is valid until the end of Build.
 */
#include "culling/VisibilityList.h"

#include "core/Print.h"
#include "culling/CameraVisibilityList.h"
#include "culling/CullingBuffer.h"
#include "culling/SurfaceBatch.h"
#include "render/RenderCamera.h"

namespace Vornek::Culling
{
    void VisibilityList::Clear()
    {
        stats.Clear();
        cameras = 0;
        instancedata.clear();
        wordcount = 0;
        lightgrid.clear();
        drawcommands.clear();
        for (auto& entry : cameralists)
            if (entry.second)
                entry.second->Clear();
        cameralists.clear();
    }

    void VisibilityList::Build()
    {
        instancedata.clear();
        wordcount = 0;
        drawcommands.clear();
        ids = std::make_shared<std::set<uint16_t>>();
        // Preparing counts the most words and records the views append: the arrays are sized once.
        size_t words = 0, records = 0;
        for (auto& entry : cameralists)
            if (entry.second)
                entry.second->Prepare(words, records);
        // Sized without zeroing: the views write every word they append.
        instancedata.resize(words + 3);
        drawcommands.reserve(records);
        for (auto& entry : cameralists)
        {
            if (!entry.second)
                continue;
            entry.second->Group(*this);
            entry.second->Build(*this);
            ids->insert(entry.second->visibleids.begin(), entry.second->visibleids.end());
        }
        // The array may be longer than what was appended, so the unwritten tail is cut first and
        // the padding follows the last real word: 13 words become 16.
        instancedata.resize(wordcount);
        while (instancedata.size() % 4 != 0)
            instancedata.push_back(0);
        wordcount = instancedata.size();
        Assert(instancedata.size() % 4 == 0);
    }

    void VisibilityList::GrowWords(size_t count)
    {
        // Doubling keeps repeated appends cheap, and the other bound covers an empty array or a
        // large block. Pointers from earlier AppendWords calls are invalid afterwards.
        instancedata.resize(std::max(wordcount + count, instancedata.size() * 2));
    }

    std::shared_ptr<CameraVisibilityList> VisibilityList::Find(const Render::RenderCamera* camera) const
    {
        for (const auto& entry : cameralists)
            if (entry.first.camera.get() == camera)
                return entry.second;
        return nullptr;
    }
}
