/*
 * Builds an event in one step, moving both object references in and copying the text.
 */
#include "core/Event.h"

namespace Vornek
{
    Event::Event(EventId id, std::shared_ptr<Object> source, int32_t data, iVec2 position, iVec2 size,
                 std::shared_ptr<Object> extra, const WString& text)
        : id(id), source(std::move(source)), data(data), position(position), size(size), extra(std::move(extra)),
          text(text)
    {
    }
}
