// libFuzzer target: font files read through FreeType as the engine reads them, then sized, measured and drawn
// glyph by glyph. Any bytes load or fail; nothing may crash, overrun or leak.

#include "tests/support/FuzzTarget.h"

#include "image/Font.h"

void Vornek::Fuzzing::PrepareTarget()
{
    RunRenderCommandsAtOnce();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    const auto font = LoadFont(input.Stream(), LoadFlags(LOAD_UNMANAGED | LOAD_QUIET));
    if (!font)
        return;
    const WString text(u"Vornek \u00e9\u4e2d\U0001F600");
    for (const int size : {1, 13})
    {
        if (!font->LoadSize(size))
            continue;
        font->GetTextWidth(text, size);
        font->GetHeight(size);
        font->AddGlyphs(text, size);
    }
}
