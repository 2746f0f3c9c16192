/*
 * Makes cameras usable from Lua: it registers a usertype, factory functions, a cast and two
 * constants in the given state. BindClass creates the usertype first and then hands it to
 * BindSettings and BindPick, which add their entries to it. Calls from a script pass through small
 * lambdas into the same Camera methods that C++ code uses, so the checks in those methods apply to
 * scripts too. Object arguments that may be nil are taken as plain Lua values and turned into
 * shared pointers by As, while a Lua pick filter travels through the world pick inside a wrapper
 * object.
 */
#include "scene/Camera.h"

#include "image/Framebuffer.h"
#include "image/PostEffect.h"
#include "image/TextureBuffer.h"
#include "scene/SolPickWrapper.h"
#include "scene/World.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
        // Turns a Lua value into a shared pointer of the wanted type. A value of another type
        // gives null rather than a conversion error here, so the called method decides what null
        // means.
        template <typename T>
        std::shared_ptr<T> As(const sol::object& value)
        {
            return value.is<std::shared_ptr<T>>() ? value.as<std::shared_ptr<T>>() : nullptr;
        }

        using FramebufferPtr = std::shared_ptr<Framebuffer>;

        // A screen pick with a Lua filter: the wrapper carries the function and the script's extra value.
        PickInfo PickWithFilter(Camera& camera, const FramebufferPtr& framebuffer, float x, float y, float radius,
                                bool closest, const sol::protected_function& filter, const sol::object* extra)
        {
            // The pick takes a filter function and one Object, so the Lua function cannot be
            // passed directly. The wrapper is that Object, and the static Filter function is
            // passed along with it. The shared pointer keeps the Lua function referenced while the
            // pick runs.
            auto wrapper = std::make_shared<PickInfo::SolPickWrapper>();
            wrapper->function = filter;
            if (extra)
            {
                // The flag records that the script gave an extra argument at all, so an explicit
                // nil stays distinct from an argument that was left out.
                wrapper->extra = *extra;
                wrapper->hasextra = true;
            }
            return camera.Pick(framebuffer, x, y, radius, closest, &PickInfo::SolPickWrapper::Filter, wrapper);
        }

        // Binds the screen pick in two families, one with a Vec2 position and one with separate x
        // and y. Arguments left out at the end become radius 0, closest false, no filter and no
        // extra value.
        void BindPick(sol::usertype<Camera>& type)
        {
            // The forms share one overload set because setting the same key again would replace
            // the earlier entry. Argument count alone does not separate them: Pick(f, p, 2) and
            // Pick(f, 10, 20) both have three arguments, and the type of the second one decides.
            type.set(
                "Pick",
                sol::overload(
                    [](Camera& c, const FramebufferPtr& f, const Vec2& p) { return c.Pick(f, p, 0.0f, false, nullptr, nullptr); },
                    [](Camera& c, const FramebufferPtr& f, const Vec2& p, float r) { return c.Pick(f, p, r, false, nullptr, nullptr); },
                    [](Camera& c, const FramebufferPtr& f, const Vec2& p, float r, bool closest) {
                        return c.Pick(f, p, r, closest, nullptr, nullptr);
                    },
                    [](Camera& c, const FramebufferPtr& f, const Vec2& p, float r, bool closest, const sol::protected_function& filter) {
                        return PickWithFilter(c, f, p.x, p.y, r, closest, filter, nullptr);
                    },
                    [](Camera& c, const FramebufferPtr& f, const Vec2& p, float r, bool closest, const sol::protected_function& filter,
                       const sol::object& extra) { return PickWithFilter(c, f, p.x, p.y, r, closest, filter, &extra); },
                    [](Camera& c, const FramebufferPtr& f, float x, float y) { return c.Pick(f, x, y, 0.0f, false, nullptr, nullptr); },
                    [](Camera& c, const FramebufferPtr& f, float x, float y, float r) {
                        return c.Pick(f, x, y, r, false, nullptr, nullptr);
                    },
                    [](Camera& c, const FramebufferPtr& f, float x, float y, float r, bool closest) {
                        return c.Pick(f, x, y, r, closest, nullptr, nullptr);
                    },
                    [](Camera& c, const FramebufferPtr& f, float x, float y, float r, bool closest,
                       const sol::protected_function& filter) { return PickWithFilter(c, f, x, y, r, closest, filter, nullptr); },
                    [](Camera& c, const FramebufferPtr& f, float x, float y, float r, bool closest,
                       const sol::protected_function& filter,
                       const sol::object& extra) { return PickWithFilter(c, f, x, y, r, closest, filter, &extra); }));
        }

        // Adds the camera settings to the usertype. Zoom, fov and gamma can be reached as
        // properties as well as through setter functions.
        void BindSettings(sol::usertype<Camera>& type)
        {
            // Assigning the property runs SetZoom, so camera.zoom = 0 is refused with a warning
            // just as the function call is, and the old zoom stays.
            type.set("zoom", sol::property([](const Camera& c) { return c.GetZoom(); }, [](Camera& c, float z) { c.SetZoom(z); }));
            type.set("fov", sol::property([](const Camera& c) { return c.GetFov(); }, [](Camera& c, float f) { c.SetFov(f); }));
            type.set("gamma", sol::property([](const Camera& c) { return c.GetGamma(); }, [](Camera& c, float g) { c.SetGamma(g); }));
            type.set("SetProjectionMode", [](Camera& c, int mode) { c.SetProjectionMode(mode); });
            type.set("SetClearMode", [](Camera& c, int mode) { c.SetClearMode(mode); });
            type.set("debug", [](const Camera& c, sol::this_state state) { return c.debug(state); });
            // Lua counts from 1, so the zero-based index from C++ is shifted: the first effect
            // added returns 1, the second 2. A value that is not a post effect arrives as null and
            // ends in the "PostEffect is NULL." error.
            type.set("AddPostEffect", [](Camera& c, const sol::object& effect) { return int64_t(c.AddPostEffect(As<PostEffect>(effect))) + 1; });
            type.set("ClearPostEffects", [](Camera& c) { c.ClearPostEffects(); });
            type.set("SetDepthPrepass", [](Camera& c, bool value) { c.SetDepthPrepass(value); });
            type.set("SetViewport", [](Camera& c, int x, int y, int w, int h) { c.SetViewport(x, y, w, h); });
            // Three numbers give an opaque colour with alpha 1, but a single number fills alpha as
            // well: SetClearColor(0.5) sets all four components to 0.5. The Vec4 form and the
            // single number are told apart by type.
            type.set("SetClearColor", sol::overload([](Camera& c, float r, float g, float b, float a) { c.SetClearColor(r, g, b, a); },
                                                    [](Camera& c, const Vec4& color) { c.SetClearColor(color); },
                                                    [](Camera& c, float r, float g, float b) { c.SetClearColor(r, g, b, 1.0f); },
                                                    [](Camera& c, float v) { c.SetClearColor(v, v, v, v); }));
            type.set("SetGamma", [](Camera& c, float g) { c.SetGamma(g); });
            type.set("GetGamma", [](const Camera& c) { return c.GetGamma(); });
            type.set("SetZoom", [](Camera& c, float z) { c.SetZoom(z); });
            type.set("Render", [](Camera& c) { c.Render(); });
            type.set("SetRealtime", [](Camera& c, bool value) { c.SetRealtime(value); });
            type.set("SetRefraction", [](Camera& c, bool value) { c.SetRefraction(value); });
            type.set("SetTessellation", [](Camera& c, float value) { c.SetTessellation(value); });
            type.set("SetFov", [](Camera& c, float f) { c.SetFov(f); });
            type.set("SetWireframe", [](Camera& c, bool value) { c.SetWireframe(value); });
            // The target is taken as a plain Lua value so that nil is accepted; nil and objects of
            // other types reach SetRenderTarget as null.
            type.set("SetRenderTarget", [](Camera& c, const sol::object& target) { c.SetRenderTarget(As<TextureBuffer>(target)); });
            type.set("SetRange", sol::overload([](Camera& c, float n, float f) { c.SetRange(n, f); },
                                               [](Camera& c, const Vec2& r) { c.SetRange(r); }));
        }
    }

    // "new" and "CreateCamera" both go through the factory, so every camera a script makes has its twin.
    void Camera::BindClass(sol::state* lua)
    {
        // The world is optional and may be nil, which makes a camera in no world. A mode the
        // factory refuses gives a null pointer, which a script sees as nil.
        auto create = sol::overload([] { return CreateCamera(nullptr, PROJECTION_PERSPECTIVE); },
                                    [](const sol::object& world) { return CreateCamera(As<World>(world), PROJECTION_PERSPECTIVE); },
                                    [](const sol::object& world, int mode) { return CreateCamera(As<World>(world), mode); });
        // Naming the base classes lets scripts call what is bound for Entity and Object on a
        // camera. The index and new_index handlers serve keys that have no binding, passing them
        // to GetField and SetField, so scripts can keep their own fields on a camera.
        auto type = lua->new_usertype<Camera>(
            "CameraClass", sol::base_classes, sol::bases<Entity, Object>(), "new", create, sol::meta_function::index,
            [](Camera& camera, const std::string& key) { return camera.GetField(key); }, sol::meta_function::new_index,
            [](Camera& camera, const std::string& key, const sol::object& value) { camera.SetField(key, value); });
        BindSettings(type);
        BindPick(type);
        lua->set_function("CreateCamera", create);
        // This is a cast and creates nothing: it returns the same entity as a camera, or nil when
        // the value is no entity or an entity of another kind.
        lua->set_function("Camera", [](const sol::object& entity) { return std::dynamic_pointer_cast<Camera>(As<Entity>(entity)); });
        // The two constants are separate bits, 1 and 2, so a script can combine them: 3 clears
        // both colour and depth, which is also the camera's starting mode.
        lua->set("CLEAR_COLOR", int(CLEAR_COLOR));
        lua->set("CLEAR_DEPTH", int(CLEAR_DEPTH));
    }
}
