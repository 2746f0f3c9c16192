/*
 * Keeps the camera's chain of post effects with their slot values and mirrors each change to the
 * render twin. Three vectors run in parallel, so one effect index must address the effect, its
 * floats and its textures alike. A slot holds either a float or a texture, and setting one drops
 * the other.
 */
#include "scene/Camera.h"

#include "core/Print.h"
#include "image/PostEffect.h"
#include "image/Texture.h"
#include "render/RenderCamera.h"

#include <bit>
#include <cstdint>

namespace Vornek
{
    int Camera::AddPostEffect(std::shared_ptr<PostEffect> effect)
    {
        if (!effect)
            RuntimeError("PostEffect is NULL.");
        // The twin is checked before the chain changes, so a failure leaves the camera as it was.
        CheckTwin();
        posteffects.push_back(effect);
        posteffectparameters.push_back({});
        posteffecttextures.push_back({});
        // The chain goes out before the parameters, because the parameter commands name the new
        // effect by its index in that chain.
        SendPostEffects();
        const int index = int(posteffects.size()) - 1;
        // The new slots already start at zero, so just the effect's nonzero defaults are stored
        // and sent. Defaults of 0 and 0.5 cause one command, for slot 1.
        for (int slot = 0; slot < PostEffect::Parameters; ++slot)
            if (effect->parameters[size_t(slot)] != 0.0f)
                SetPostEffectParameter(index, slot, effect->parameters[size_t(slot)]);
        return index;
    }

    // Empties the three vectors together and sends an empty chain. Indices handed out earlier are
    // then out of range until new effects are added.
    void Camera::ClearPostEffects()
    {
        CheckTwin();
        posteffects.clear();
        posteffectparameters.clear();
        posteffecttextures.clear();
        SendPostEffects();
    }

    // The command carries its own list of the effects' render objects, so later changes to the
    // camera's chain do not alter a command already posted.
    void Camera::SendPostEffects()
    {
        std::vector<std::shared_ptr<Render::RenderPostEffect>> chain;
        for (const auto& effect : posteffects)
            chain.push_back(effect->renderposteffect);
        PostToTwin([chain = std::move(chain)](Render::RenderCamera& twin) { twin.SetPostEffects(chain); });
    }

    void Camera::CheckPostEffectSlot(int effect, int slot) const
    {
        if (effect < 0 || effect >= int(posteffects.size()) || slot < 0 || slot > 63)
            RuntimeError("Index out of range.");
    }

    void Camera::SetPostEffectParameter(int effect, int slot, float value)
    {
        // The check must come first, since the references below index both vectors directly.
        CheckPostEffectSlot(effect, slot);
        auto& texture = posteffecttextures[size_t(effect)][size_t(slot)];
        float& stored = posteffectparameters[size_t(effect)][size_t(slot)];
        // Bit for bit, so integer parameters that read as NaN are still told apart.
        if (!texture && std::bit_cast<uint32_t>(stored) == std::bit_cast<uint32_t>(value))
            return;
        // A slot that held a texture gets here even for the value 0, because its stored float is
        // already 0 and the comparison alone would miss the change.
        texture.reset();
        stored = value;
        PostToTwin([effect, slot, value](Render::RenderCamera& twin) { twin.SetPostEffectParameter(effect, slot, value); });
    }

    // Reinterprets the bits instead of converting the number: 1 is stored as a float of about
    // 1.4e-45, not as 1.0.
    void Camera::SetPostEffectParameter(int effect, int slot, int bits)
    {
        SetPostEffectParameter(effect, slot, std::bit_cast<float>(bits));
    }

    void Camera::SetPostEffectTexture(int effect, int slot, std::shared_ptr<Texture> texture)
    {
        CheckPostEffectSlot(effect, slot);
        auto& stored = posteffecttextures[size_t(effect)][size_t(slot)];
        // Passing null to a slot without a texture also returns here, so a float held there stays.
        if (texture == stored)
            return;
        stored = texture;
        posteffectparameters[size_t(effect)][size_t(slot)] = 0.0f;
        PostToTwin([effect, slot, twin = texture ? texture->rendertexture : nullptr](Render::RenderCamera& camera) {
            camera.SetPostEffectTexture(effect, slot, twin);
        });
    }

    // Reads 0 for a slot that holds a texture, because setting the texture reset the float.
    float Camera::GetPostEffectParameter(int effect, int slot) const
    {
        CheckPostEffectSlot(effect, slot);
        return posteffectparameters[size_t(effect)][size_t(slot)];
    }

    std::shared_ptr<Texture> Camera::GetPostEffectTexture(int effect, int slot) const
    {
        CheckPostEffectSlot(effect, slot);
        return posteffecttextures[size_t(effect)][size_t(slot)];
    }
}
