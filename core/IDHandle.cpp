#include "core/IDHandle.h"

#include "core/IDSystem.h"

namespace Vornek::Core
{
    IDHandle::IDHandle(std::shared_ptr<IDSystem> system, int32_t id, int32_t count)
        : system(std::move(system)), id(id), count(count)
    {
    }

    IDHandle::~IDHandle()
    {
        if (id != -1 && system)
        {
            try
            {
                system->Release(id);
            }
            catch (...)
            {
                // A failed check has been reported already; a destructor must not throw.
            }
        }
        id = -1;
        count = 0;
    }
}
