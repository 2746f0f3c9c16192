#pragma once

#include "core/EventId.h"
#include "core/Object.h"

#include <memory>

namespace Vornek
{
    // The widget tree drawn on a window. Only what a window asks of its interfaces is here so far: the window hands
    // every window event to ProcessEvent, skips hidden interfaces and asks for a new layout after a resize.
    class Interface : public Object
    {
    public:
        // Routes one window event to the widgets; the window ignores the result.
        virtual bool ProcessEvent(EventId id, std::shared_ptr<Object> source, int data, int x, int y, int width,
                                  int height);
        // Lays the root widgets out again.
        virtual void UpdateLayout();
        bool GetHidden() const { return hidden; }
        void SetHidden(bool hide) { hidden = hide; }

    private:
        bool hidden = false;
    };
}
