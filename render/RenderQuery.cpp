/*
 * Tracks progress in a few flags that the calls set directly; no GPU query is issued, and GetState
 * derives the state code from the flags alone.
 */
#include "render/RenderQuery.h"

namespace Vornek::Render
{
    RenderQuery::RenderQuery(std::shared_ptr<Object> owner) : owner(owner) {}

    bool RenderQuery::GetResultFlag()
    {
        GetState();
        return resultflag;
    }

    uint64_t RenderQuery::GetValue()
    {
        return 0;
    }

    void RenderQuery::Reset()
    {
        started = finished = finishedok = resultflag = false;
    }

    void RenderQuery::Begin()
    {
        started = true;
    }

    void RenderQuery::End()
    {
        started = false;
        finished = true;
        finishedok = true;
    }

    int RenderQuery::GetState()
    {
        // Tested first because Begin leaves the finished flag of an earlier run set.
        if (started)
            return QUERY_STARTED;
        if (finished)
            return finishedok ? QUERY_FINISHED : QUERY_FAILED;
        return QUERY_IDLE;
    }

    uint64_t RenderQuery::GetCount()
    {
        return 0;
    }
}
