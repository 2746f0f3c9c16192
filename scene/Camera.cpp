/*
 * Holds a camera's projection, viewport and clear settings on the scene side and mirrors them to a
 * render-side twin. A setter stores the value and posts a command that carries it to the twin;
 * those that change the shape of the view also call UpdateFrustum. That method turns projection
 * and global matrix into a convex hull in world space and renews the bounds and the octree entry
 * from it. CreateCamera makes the twin before using the setters, because several of them assert
 * that it exists.
 */
#include "scene/Camera.h"

#include "core/Print.h"
#include "image/TextureBuffer.h"
#include "math/Transform.h"
#include "render/RenderCamera.h"
#include "render/RenderCommands.h"
#include "scene/ConvexHull.h"
#include "scene/Face.h"
#include "scene/World.h"
#include "physics/Collider.h"

#include <cmath>

namespace Vornek
{
    namespace
    {
        // tan 45 degrees as the degree factor 0.0174532925 gives it.
        constexpr double UnitTangent = 0.9999999982051032;
        // Half a degree in radians.
        constexpr float HalfDegree = 0.008726646f;
        constexpr float RadiansToDegrees = 57.29578f;

        // Checked at creation only; SetProjectionMode takes the mode as given.
        bool IsProjection(int mode)
        {
            return mode == PROJECTION_ORTHOGRAPHIC || mode == PROJECTION_PERSPECTIVE;
        }
    }

    // A box hull supplies the eight corners that UpdateFrustum later moves to the shape of the
    // view.
    Camera::Camera() : gammavalue(gamma), frustum(Core::CreateBoxConvexHull(1.0f, 1.0f, 1.0f))
    {
        collisiontype = COLLISION_NONE;
        occlusionculling = true;
    }

    Camera::~Camera() = default;

    // Returns null for an unknown mode. Without a world the camera still gets its twin, but the
    // twin is not initialized with a render world.
    std::shared_ptr<Camera> CreateCamera(std::shared_ptr<World> world, int mode)
    {
        if (!IsProjection(mode))
        {
            Print("Error: Camera projection mode must be orthographic or perpective at creation.");
            return nullptr;
        }
        auto camera = std::make_shared<Camera>();
        // The world's tables first, so the twin is bound to its render world by Initialize alone.
        Entity::AddToWorld(camera, world);
        camera->rendernode = std::make_shared<Render::RenderCamera>();
        camera->rendernode->LinkCullingTwin();
        camera->SetProjectionMode(mode);
        if (world)
        {
            world->cameras.push_back(camera);
            // The command holds the camera weakly, so a waiting command does not keep it alive.
            camera->PostToTwin([renderworld = world->renderworld, weak = std::weak_ptr<Camera>(camera)](
                                   Render::RenderCamera& twin) { twin.Initialize(renderworld, weak); });
        }
        // SetRange rebuilds the frustum itself. The other branch must do so explicitly, as
        // SetProjectionMode returns early when the mode is already set.
        if (mode == PROJECTION_ORTHOGRAPHIC)
            camera->SetRange(-1.0f, 1.0f);
        else
            // The hull starts as a unit box: a camera never moved or changed would see next to nothing.
            camera->UpdateFrustum();
        return camera;
    }

    std::shared_ptr<Render::RenderCamera> Camera::GetRenderCamera() const
    {
        return std::dynamic_pointer_cast<Render::RenderCamera>(rendernode);
    }

    // The command owns a reference to the twin, which therefore lives until the command has run.
    // Since that may be after the setter returns, callers capture values, not references to
    // members. Without a twin the command is dropped.
    void Camera::PostToTwin(std::function<void(Render::RenderCamera&)> command)
    {
        auto twin = GetRenderCamera();
        if (twin)
            Render::AddRenderCommand([twin = std::move(twin), command = std::move(command)] { command(*twin); });
    }

    void Camera::CheckTwin() const
    {
        Assert(GetRenderCamera() != nullptr);
    }

    CameraProjection Camera::GetProjection() const
    {
        CameraProjection projection;
        projection.matrix = globalmatrix;
        projection.mode = projectionmode;
        projection.zoom = zoom;
        projection.tangent = tangent;
        projection.range = range;
        return projection;
    }

    void Camera::SetProjectionMode(int mode)
    {
        if (mode == projectionmode)
            return;
        CheckTwin();
        projectionmode = mode;
        PostToTwin([mode](Render::RenderCamera& twin) { twin.SetProjectionMode(mode); });
        // The view's shape follows the mode at once: the octree's visibility walk and IsCulled test against it.
        UpdateFrustum();
    }

    void Camera::SetZoom(float value)
    {
        if (value == zoom)
            return;
        // NaN never equals the stored zoom, so it passes the comparison above and is stopped here.
        if (!std::isfinite(value) || value <= 0.0f)
        {
            Print("Warning: Camera zoom must be a positive number.");
            return;
        }
        CheckTwin();
        zoom = value;
        // The tangent is half the view's height per unit of distance: at zoom 2 it is 0.5, so at
        // distance 10 the view reaches 5 up and 5 down.
        tangent = float(UnitTangent / double(value));
        UpdateFrustum();
        PostToTwin([value](Render::RenderCamera& twin) { twin.SetZoom(value); });
    }

    // Converts the vertical angle to a zoom: 90 degrees gives 1 / tan 45 = 1, and GetFov turns
    // that 1 back into 90. The negated range test also rejects NaN, for which every comparison is
    // false.
    void Camera::SetFov(float degrees)
    {
        if (!(degrees > 0.0f && degrees < 180.0f))
        {
            Print("Warning: Camera field of view must lie between 0 and 180 degrees.");
            return;
        }
        SetZoom(1.0f / std::tan(degrees * HalfDegree));
    }

    float Camera::GetFov() const
    {
        return 2.0f * std::atan(1.0f / zoom) * RadiansToDegrees;
    }

    void Camera::SetRange(float nearrange, float farrange)
    {
        const bool finite = std::isfinite(nearrange) && std::isfinite(farrange);
        // An orthographic range may start at or below 0, but in perspective a near value of 0
        // would shrink the near side to a point.
        if (!finite || !(nearrange < farrange) || (projectionmode != PROJECTION_ORTHOGRAPHIC && nearrange <= 0.0f))
        {
            Print("Warning: Camera range must have its near value below its far value, and above 0 in perspective.");
            return;
        }
        range = Vec2(nearrange, farrange);
        UpdateFrustum();
        PostToTwin([nearrange, farrange](Render::RenderCamera& twin) { twin.SetRange(nearrange, farrange); });
    }

    void Camera::SetRange(const Vec2& value)
    {
        SetRange(value.x, value.y);
    }

    void Camera::UpdateTransform()
    {
        // The frustum follows the global matrix, so it is rebuilt once the entity has rebuilt that.
        Entity::UpdateTransform();
        UpdateFrustum();
    }

    // Must run after any change to mode, zoom, range or global matrix. The hull is updated once
    // all corners are set, the planes are turned next, and only then are the bounds taken and
    // passed on.
    void Camera::UpdateFrustum()
    {
        // Gives each hull vertex its x and y sign, and the table below tells whether it is near or
        // far. Both depend on the vertex order of the box hull made in the constructor.
        static constexpr float Signs[8][2] = {{-1, -1}, {1, -1}, {1, -1}, {-1, -1}, {-1, 1}, {1, 1}, {1, 1}, {-1, 1}};
        static constexpr bool Far[8] = {false, false, true, true, false, false, true, true};
        const bool orthographic = projectionmode == PROJECTION_ORTHOGRAPHIC;
        // Mode 0 is treated like perspective; any other unknown mode leaves the corners where they
        // were.
        if (orthographic || projectionmode == PROJECTION_PERSPECTIVE || projectionmode == 0)
            for (int corner = 0; corner < 8; ++corner)
            {
                const float distance = Far[corner] ? range.y : range.x;
                // Orthographic half extents are half the zoom on both axes at every distance. In
                // perspective they grow: tangent 1, distance 10 and aspect 1.5 give 10 up and 15
                // sideways.
                const float t = orthographic ? zoom * 0.5f : distance * tangent;
                const float s = orthographic ? t : t * aspect;
                const Vec3 local(Signs[corner][0] * s, Signs[corner][1] * t, distance);
                frustum->SetVertexPosition(corner, TransformPoint(local, globalmatrix, Mat4()), false);
            }
        frustum->Update();
        FlipMirroredFaces();
        bounds = frustum->bounds;
        InvalidateRecursiveBounds();
        PostToRenderNode([box = bounds](Render::RenderNode& twin) { twin.SetBounds(box, 0); });
        UpdateBounds(BOUNDS_RECURSIVE);
        UpdateOctree(false);
    }

    // A mirrored scale turns the box inside out; the planes are turned back so the inside stays behind each one.
    void Camera::FlipMirroredFaces()
    {
        // The sign of the basis, so a mirror inherited from a parent counts as well as the camera's own scale.
        const Vec3 i = globalmatrix.i.xyz(), j = globalmatrix.j.xyz(), k = globalmatrix.k.xyz();
        // The triple product is negative for an odd number of mirrored axes. Two mirrored axes
        // amount to a rotation, which needs no change.
        if (i.Cross(j).Dot(k) >= 0.0f)
            return;
        // The point halfway along the range on the view axis, which lies inside the frustum: a
        // range of 1 to 11 gives distance 6. A plane that has it in front faces the wrong way, and
        // negating all four coefficients turns it without moving it.
        const Vec3 middle = TransformPoint(Vec3(0.0f, 0.0f, range.x + (range.y - range.x) * 0.5f), globalmatrix, Mat4());
        for (const auto& face : frustum->faces)
            if (face->plane.DistanceToPoint(middle) > 0.0f)
                face->plane = Plane(-face->plane.x, -face->plane.y, -face->plane.z, -face->plane.d);
    }

    // Handles the local and global flags itself and leaves the remaining ones to Entity. The local
    // box comes from the collider alone; the global one is the frustum's box, widened by the
    // collider's if there is one.
    void Camera::UpdateBounds(int flags)
    {
        if (flags & BOUNDS_LOCAL)
        {
            localbounds = collider ? collider->GetBounds() : Aabb(Vec3(), Vec3());
            localbounds.Update();
        }
        if (flags & BOUNDS_GLOBAL)
        {
            InvalidateRecursiveBounds();
            bounds = frustum->bounds;
            if (collider)
                bounds.Merge(TransformAabb(localbounds, globalmatrix, Mat4(), false));
            PostToRenderNode([box = bounds](Render::RenderNode& twin) { twin.SetBounds(box, 0); });
        }
        const int rest = flags & ~(BOUNDS_LOCAL | BOUNDS_GLOBAL);
        if (rest)
            Entity::UpdateBounds(rest);
    }

    void Camera::SetClearMode(int mode)
    {
        clearmode = mode;
        PostToTwin([mode](Render::RenderCamera& twin) { twin.SetClearMode(mode); });
    }

    void Camera::SetClearColor(float r, float g, float b, float a)
    {
        const Vec4 color(r, g, b, a);
        if (color == clearcolor)
            return;
        CheckTwin();
        clearcolor = color;
        PostToTwin([color](Render::RenderCamera& twin) { twin.SetClearColor(color); });
    }

    void Camera::SetClearColor(const Vec4& color)
    {
        SetClearColor(color.x, color.y, color.z, color.w);
    }

    // Four zeros clear the viewport: GetViewport then returns zeros whatever rectangle is still
    // stored. The twin receives the four numbers in either case.
    void Camera::SetViewport(int x, int y, int width, int height)
    {
        viewportset = !(x == 0 && y == 0 && width == 0 && height == 0);
        if (viewportset)
            viewport = iVec4(x, y, width, height);
        PostToTwin([x, y, width, height](Render::RenderCamera& twin) { twin.SetViewport(x, y, width, height); });
    }

    void Camera::SetViewport(const iVec2& position, const iVec2& size)
    {
        SetViewport(position.x, position.y, size.x, size.y);
    }

    void Camera::SetViewport(const iVec4& rectangle)
    {
        SetViewport(rectangle.x, rectangle.y, rectangle.z, rectangle.w);
    }

    iVec4 Camera::GetViewport() const
    {
        return viewportset ? viewport : iVec4();
    }

    void Camera::SetRenderTarget(std::shared_ptr<TextureBuffer> target)
    {
        if (target == rendertarget)
            return;
        CheckTwin();
        rendertarget = target;
        // The render buffer is looked up now, not when the command runs. A null target posts a
        // null buffer.
        PostToTwin([buffer = target ? target->renderbuffer : nullptr](Render::RenderCamera& twin) {
            twin.SetRenderTarget(buffer, 0);
        });
    }
}
