#pragma once

namespace Vornek
{
    class Object;
    class Texture;

    // The texture an object is, or null. The texture readers ask this instead of casting, so that a program with
    // no textures (the desktop client, which only reads pixmaps) does not link the texture class and the renderer
    // behind it: the texture code hands in its cast when it is linked, and without it nothing is a texture.
    Texture* AsTexture(Object& object);
    void SetTextureCast(Texture* (*cast)(Object& object));
}
