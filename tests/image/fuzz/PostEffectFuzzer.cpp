// libFuzzer target: post-effect files read into an effect and its render twin (render commands run at once, so the
// twin checks what the reader sends), in a project folder with the shader modules a file may name. Any bytes load
// or fail; nothing may crash, throw, overrun or leak.

#include "tests/support/FuzzTarget.h"

#include "FuzzProject.h"

#include "image/PostEffect.h"

void Vornek::Fuzzing::PrepareTarget()
{
    FillProject();
    WriteProjectFile("Shaders/PostEffect.vert.spv", CompiledModule("Plain.vert.spv"));
    WriteProjectFile("Shaders/Blur.frag.spv", CompiledModule("Plain.frag.spv"));
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    const auto effect = LoadPostEffect(input.File("effect.json"), LoadFlags(LOAD_UNMANAGED | LOAD_QUIET));
    if (effect)
        effect->SetParameter("strength", 0.5f);
}
