#include "core/EngineVersion.h"

#include <cstdio>

int main()
{
    std::printf("Vornek engine %s\n", Vornek::Core::GetEngineVersion());
    return 0;
}
