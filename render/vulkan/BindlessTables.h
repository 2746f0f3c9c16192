#pragma once

#include "core/Object.h"

#include <array>
#include <memory>
#include <vector>

namespace Vornek::Core
{
    class IDSystem;
}

namespace Vornek::Render
{
    class RenderTexture;

    // The kinds of texture that shaders reach by index into one bindless array each.
    enum class BindlessKind : int
    {
        Texture2D,
        TextureCube,
        ShadowMap2D,
        TextureInt,
        TextureUint,
        Texture2DMultisample,
        Texture3D,
        ShadowMapCube,
        Count
    };
    constexpr int BindlessKindCount = int(BindlessKind::Count);

    // Per kind: the pool of array slots and the table that says which texture holds each slot (weakly: a slot's
    // entry expires with its texture). The render thread reads the tables when it writes the descriptor arrays.
    class BindlessTables : public Object
    {
    public:
        explicit BindlessTables(const std::array<int, BindlessKindCount>& limits);

        int GetLimit(BindlessKind kind) const { return limits[size_t(kind)]; }
        const std::shared_ptr<Core::IDSystem>& GetPool(BindlessKind kind) const { return pools[size_t(kind)]; }
        std::vector<std::weak_ptr<RenderTexture>>& GetTable(BindlessKind kind) { return tables[size_t(kind)]; }

    private:
        std::array<int, BindlessKindCount> limits;
        std::array<std::shared_ptr<Core::IDSystem>, BindlessKindCount> pools;
        std::array<std::vector<std::weak_ptr<RenderTexture>>, BindlessKindCount> tables;
    };
}
