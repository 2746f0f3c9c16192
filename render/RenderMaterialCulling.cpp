/*
 * Passes the material's culling state to its culling twin as commands. Each command holds the
 * twin's shared pointer and a copy of the value, so it does not touch this material when it runs.
 */
#include "render/RenderMaterial.h"

#include "culling/CullingCommands.h"
#include "culling/CullingMaterial.h"

namespace Vornek::Render
{
    void RenderMaterial::SendCullingShadow()
    {
        Culling::AddCullingCommand([twin = cullingmaterial, value = shadow] { twin->SetShadow(value); });
    }

    void RenderMaterial::SendCullingIndex()
    {
        Culling::AddCullingCommand([twin = cullingmaterial, value = index] { twin->SetMaterialIndex(value); });
    }

    void RenderMaterial::SetCullingTransparent()
    {
        Culling::AddCullingCommand([twin = cullingmaterial, value = transparent] { twin->SetTransparent(value); });
    }

    void RenderMaterial::SendSettings()
    {
        Culling::AddCullingCommand([twin = cullingmaterial, copy = settings] { twin->SetPipelineSettings(copy); });
    }
}
