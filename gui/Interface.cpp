#include "gui/Interface.h"

namespace Vornek
{
    bool Interface::ProcessEvent(EventId, std::shared_ptr<Object>, int, int, int, int, int)
    {
        return true;
    }

    void Interface::UpdateLayout()
    {
    }
}
