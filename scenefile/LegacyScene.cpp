#include "scenefile/LegacyScene.h"

namespace Vornek
{
    bool LegacyScene::Load(std::shared_ptr<Stream>, std::shared_ptr<World>, LoadFlags, const String&)
    {
        return false;
    }
}
