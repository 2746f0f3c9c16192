// libFuzzer target: colour-scheme files read into an interface drawn in a world (a fresh interface for each input,
// so no scheme carries over). Any bytes change colours or leave them; every colour stays finite and within 0..1,
// and nothing may crash, overrun or leak.

#include "tests/support/FuzzInterface.h"
#include "tests/support/FuzzTarget.h"

#include <cmath>

namespace
{
    bool Plain(float channel)
    {
        return std::isfinite(channel) && channel >= 0 && channel <= 1;
    }
}

void Vornek::Fuzzing::PrepareTarget()
{
    DropRenderCommands();
    FreshInterface();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    const auto ui = FreshInterface();
    ui->LoadColorScheme(input.File("scheme.json"));
    for (const Vec4& colour : ui->scheme)
        if (!Plain(colour.x) || !Plain(colour.y) || !Plain(colour.z) || !Plain(colour.w))
            std::abort();
}
