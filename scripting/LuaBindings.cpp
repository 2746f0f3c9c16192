/*
 * Fills a Lua state with the engine's scripting interface by calling one registrar after another.
 * Classes bring their own static BindClass, while free functions cover groups such as paths, files
 * and constants. All of them write to the same state, so their order decides which binding of a
 * repeated name survives and which base classes are ready when derived ones are bound. A few
 * globals without a registrar of their own are set directly here.
 */
#include "scripting/LuaBindings.h"

#include "assets/Asset.h"
#include "assets/Plugin.h"
#include "audio/AudioFilter.h"
#include "audio/Sound.h"
#include "audio/Speaker.h"
#include "core/Desktop.h"
#include "core/Downloads.h"
#include "core/Event.h"
#include "core/FileQueries.h"
#include "core/MessageBoxes.h"
#include "core/Object.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/String.h"
#include "core/SystemServices.h"
#include "core/Timer.h"
#include "core/WString.h"
#include "gui/Display.h"
#include "gui/GamePad.h"
#include "gui/Interface.h"
#include "gui/TransformCoordLua.h"
#include "gui/WidgetBlockLua.h"
#include "gui/KeyCodeLua.h"
#include "gui/Widget.h"
#include "gui/Window.h"
#include "image/DdsWriter.h"
#include "image/Font.h"
#include "image/Framebuffer.h"
#include "image/Icon.h"
#include "image/Material.h"
#include "image/Pixmap.h"
#include "image/PostEffect.h"
#include "image/ShaderFamily.h"
#include "image/Texture.h"
#include "image/TextureBuffer.h"
#include "image/TextureFormat.h"
#include "render/RenderStats.h"
#include "io/Buffer.h"
#include "io/FileSystemWatcher.h"
#include "assets/Package.h"
#include "io/Process.h"
#include "io/BufferStream.h"
#include "math/MathBindings.h"
#include "physics/Collider.h"
#include "physics/Collision.h"
#include "physics/PhysicsConstantsLua.h"
#include "physics/PhysicsStats.h"
#include "platform/DebugTrap.h"
#include "physics/Joint.h"
#include "physics/navigation/NavAgent.h"
#include "physics/navigation/NavMesh.h"
#include "scripting/LuaState.h"
#include "scripting/TableLua.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/stack.h"
#include "scripting/sol/state.h"
#include "scene/AnimationStats.h"
#include "scene/Bone.h"
#include "scenefile/Map.h"
#include "scene/Brush.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Component.h"
#include "scene/Entity.h"
#include "scene/Face.h"
#include "scene/Lod.h"
#include "scene/ModelExport.h"
#include "scene/Mesh.h"
#include "scene/Pivot.h"
#include "scene/Sequence.h"
#include "scene/Skeleton.h"
#include "scene/Sprite.h"
#include "scene/Terrain.h"
#include "scene/Vertex.h"
#include "scene/World.h"

namespace Vornek::Core
{
    // The state is passed on to each registrar unchecked, so it must be valid. To add a class,
    // place its call after that of its base, and after any binding whose names it is meant to
    // replace.
    void InitLuaBindings(sol::state* state)
    {
        // The registrars of the bound classes, in their fixed order; each class adds its own here.
        orvantis::bind_orvantis(state);
        // Math comes near the front, ahead of the classes whose script interfaces deal in vectors
        // and matrices.
        BindMath(state);
        BindTransformCoord(state);
        // These registrars run before the second sequence, so if both bind the same global name,
        // the one from the later group remains.
        BufferStream::BindClass(state);
        Buffer::BindClass(state);
        Process::BindClass(state);
        FileSystemWatcher::BindClass(state);
        Package::BindClass(state);
        Plugin::BindClass(state);
        Pixmap::BindClass(state);

        // Then the registry's own sequence. A name bound twice keeps the later binding, so this order is part of
        // the interface.
        BindScriptRunner(state);
        // Both string classes are bound, though a registrar may also take plain Lua strings, as
        // Map's does by converting them from UTF-8.
        String::BindClass(state);
        WString::BindClass(state);
        BindMessageBoxes(state);
        Event::BindClass(state);
        Timer::BindClass(state);
        // Object precedes Asset, Entity and Map. Map names it as a base in its usertype, so moving
        // this line below them would break that order.
        Object::BindClass(state);
        BindPrintFunctions(state);
        BindSystemServices(state);
        BindPathFunctions(state);
        BindFileFunctions(state);
        BindDesktopFunctions(state);
        BindDownloads(state);
        BindTextureFormats(state);
        BindSaveTexture(state);
        // The asset base has to stay ahead of the image group that follows it.
        Asset::BindClass(state);
        // The image classes, after Asset so their usertypes start from its members.
        Icon::BindClass(state);
        ShaderFamily::BindClass(state);
        PostEffect::BindClass(state);
        Texture::BindClass(state);
        Framebuffer::BindClass(state);
        TextureBuffer::BindClass(state);
        Material::BindClass(state);
        Font::BindClass(state);
        // The audio classes.
        Sound::BindClass(state);
        Speaker::BindClass(state);
        AudioFilter::BindClass(state);
        // The window layer.
        Window::BindClass(state);
        GamePad::BindClass(state);
        Display::BindClass(state);
        // Widget is bound ahead of Interface and of the widget block helpers.
        Widget::BindClass(state);
        Interface::BindClass(state);
        BindWidgetBlock(state);
        BindInputConstants(state);
        // The scene classes: entities first, so the kinds' usertypes start from its members.
        Entity::BindClass(state);
        PickInfo::BindClass(state);
        // Besides the usertype this sets the globals CreateMap and LoadMap. LoadMap takes a World,
        // which is bound further down; that works because scripts run only after the whole
        // sequence is done, so the order matters for bases and repeated names rather than for
        // parameter types.
        Map::BindClass(state);
        Pivot::BindClass(state);
        Terrain::BindClass(state);
        Component::BindClass(state);
        Physics::PhysicsStats::BindClass(state);
        Physics::Collision::BindClass(state);
        Render::RenderStats::BindClass(state);
        AnimationStats::BindClass(state);
        // Constants are plain globals, so a later registrar setting the same name would replace
        // them.
        BindPhysicsConstants(state);
        World::BindClass(state);
        Vertex::BindClass(state);
        Mesh::BindClass(state);
        Lod::BindClass(state);
        BindModelClasses(state);
        KeyFrame::BindClass(state);
        Sequence::BindClass(state);
        Skeleton::BindClass(state);
        Bone::BindClass(state);
        Joint::BindClass(state);
        Collider::BindClass(state);
        // A global function rather than a class member, so a script can call it without holding
        // any object. The lambda gives Lua a callable with no arguments and no result.
        state->set_function("DebugBreak", [] { Platform::DebugBreak(); });
        NavMesh::BindClass(state);
        NavAgent::BindClass(state);
        Face::BindClass(state);
        Brush::BindClass(state);
        Sprite::BindClass(state);
        Camera::BindClass(state);
        Light::BindClass(state);
        // The enumerators are stored as plain integers, so scripts can compare them and pass them
        // wherever an int is expected. Coming last, they replace any earlier global of the same
        // name.
        state->set("PROJECTION_ORTHOGRAPHIC", int(PROJECTION_ORTHOGRAPHIC));
        state->set("PROJECTION_PERSPECTIVE", int(PROJECTION_PERSPECTIVE));
    }
}
