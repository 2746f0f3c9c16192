#pragma once

#include "core/Object.h"

#include <memory>

namespace Vornek::Render
{
    // A render-side status object with a progress state: 0 idle, 1 started, 2 finished, 3 finished without
    // success. It holds its owner (the render object it reports on) weakly. Render thread only.
    class RenderQuery : public Object
    {
    public:
        enum State
        {
            QUERY_IDLE = 0,
            QUERY_STARTED = 1,
            QUERY_FINISHED = 2,
            QUERY_FAILED = 3,
        };

        explicit RenderQuery(std::shared_ptr<Object> owner);
        ~RenderQuery() override = default;

        // The result flag, after the state is brought up to date.
        virtual bool GetResultFlag();
        // No value is measured: 0.
        virtual uint64_t GetValue();
        virtual void Reset();
        virtual void Begin();
        virtual void End();
        virtual int GetState();
        // No samples are counted: 0.
        virtual uint64_t GetCount();

        std::shared_ptr<Object> GetOwner() const { return owner.lock(); }

    private:
        bool resultflag = false;
        bool started = false;
        bool finished = false;
        bool finishedok = false;
        std::weak_ptr<Object> owner;
    };
}
