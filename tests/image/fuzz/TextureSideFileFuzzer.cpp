// libFuzzer target: texture side files ("<texture>.meta") applied to a texture's flags and filter. Any bytes change
// the flags or leave them; the clamp bits are only ever added, and nothing may crash, overrun or leak.

#include "tests/support/FuzzTarget.h"

#include "image/TextureSideFile.h"

#include <cstdlib>

void Vornek::Fuzzing::PrepareTarget()
{
    DropRenderCommands();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    const WString side = input.File("wall.png.meta");
    const WString texture = side.Left(side.GetSize() - 5);
    TextureFlags flags = TEXTURE_CLAMP_U;
    TextureFilter filter = TEXTURE_LINEAR_FILTER;
    ApplyTextureSideFile(texture, flags, filter);
    if ((flags & TEXTURE_CLAMP_U) == 0)
        std::abort();
}
