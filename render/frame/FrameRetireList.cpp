/*
 * Queues dropped objects with the submission count of that moment; counts never fall, so finished
 * ones leave from the front.
 */
#include "render/frame/FrameRetireList.h"

namespace Vornek::Render
{
    void FrameRetireList::Retire(std::shared_ptr<Object> object)
    {
        if (object)
            waiting.emplace_back(submitted, std::move(object));
    }

    void FrameRetireList::CountFinished(uint64_t count)
    {
        while (!waiting.empty() && waiting.front().first <= count)
            waiting.pop_front();
    }
}
