#pragma once

// What a captured picture should show at each pixel, worked out on the processor from the main thread's camera: a
// ray through the pixel's centre (Camera::UnProject) is met with flat rectangles placed in the test. Pixels whose
// centre lies within about a pixel of an outline are left out, so the rasteriser's choice there does not matter.

#include "WorldDrawFixture.h"

#include "math/Vec2.h"

#include <cmath>
#include <optional>
#include <sstream>
#include <string>

namespace Vornek::Testing
{
    enum class Shown
    {
        Unsure,
        Background,
        Object,
    };

    struct PixelRay
    {
        Vec3 origin, direction;
    };

    inline PixelRay RayThrough(Camera& camera, const std::shared_ptr<Framebuffer>& framebuffer, float x, float y)
    {
        const Vec3 near = camera.UnProject(Vec3(x, y, 1.0f), framebuffer);
        const Vec3 far = camera.UnProject(Vec3(x, y, 2.0f), framebuffer);
        return {near, far - near};
    }

    // A rectangle of the world: centre plus u times axis u plus v times axis v, for u and v in [-1, 1]. The axes
    // must be perpendicular.
    struct WorldRectangle
    {
        Vec3 centre, axisu, axisv;

        // Where the ray meets the rectangle's plane in front of its origin, as (u, v); none when it runs along the
        // plane or meets it behind.
        std::optional<Vec2> Meet(const PixelRay& ray) const
        {
            const Vec3 normal = axisu.Cross(axisv);
            const float along = normal.Dot(ray.direction);
            if (std::fabs(along) < 1e-9f)
                return std::nullopt;
            const float s = normal.Dot(centre - ray.origin) / along;
            if (s <= 0.0f)
                return std::nullopt;
            const Vec3 offset = ray.origin + ray.direction * s - centre;
            return Vec2(offset.Dot(axisu) / axisu.Dot(axisu), offset.Dot(axisv) / axisv.Dot(axisv));
        }
    };

    // What the pixel (x, y) shows of the rectangles: an object when its centre is well inside one, the background
    // when it is well outside all, unsure near an outline. "Well" is the distance to the neighbouring pixels'
    // centres on the rectangle.
    inline Shown ShownAt(Camera& camera, const std::shared_ptr<Framebuffer>& framebuffer, int x, int y,
                         const std::vector<WorldRectangle>& rectangles)
    {
        const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
        const PixelRay centre = RayThrough(camera, framebuffer, cx, cy);
        const PixelRay across = RayThrough(camera, framebuffer, cx + 1.0f, cy);
        const PixelRay down = RayThrough(camera, framebuffer, cx, cy + 1.0f);
        bool unsure = false;
        for (const WorldRectangle& rectangle : rectangles)
        {
            const auto at = rectangle.Meet(centre), right = rectangle.Meet(across), below = rectangle.Meet(down);
            if (!at || !right || !below)
                continue;
            const float marginu = 1.5f * std::max(std::fabs(right->x - at->x), std::fabs(below->x - at->x));
            const float marginv = 1.5f * std::max(std::fabs(right->y - at->y), std::fabs(below->y - at->y));
            const float u = std::fabs(at->x), v = std::fabs(at->y);
            if (u < 1.0f - marginu && v < 1.0f - marginv)
                return Shown::Object;
            if (u < 1.0f + marginu && v < 1.0f + marginv)
                unsure = true;
        }
        return unsure ? Shown::Unsure : Shown::Background;
    }

    // How a picture agrees with what each pixel should show.
    struct CoverageCheck
    {
        int objects = 0, backgrounds = 0, wrong = 0;
        std::string firstwrong;
    };

    template <class Expected, class IsObject, class IsBackground>
    CoverageCheck CheckCoverage(const Pixmap& picture, Expected&& expected, IsObject&& isobject,
                                IsBackground&& isbackground)
    {
        CoverageCheck check;
        for (int y = 0; y < picture.size.y; ++y)
            for (int x = 0; x < picture.size.x; ++x)
            {
                const Shown shown = expected(x, y);
                if (shown == Shown::Unsure)
                    continue;
                const Colour colour = PixelAt(picture, x, y);
                const bool right = shown == Shown::Object ? isobject(colour) : isbackground(colour);
                (shown == Shown::Object ? check.objects : check.backgrounds)++;
                if (right)
                    continue;
                if (check.wrong++ == 0)
                {
                    std::ostringstream text;
                    text << "pixel (" << x << ", " << y << ") should show "
                         << (shown == Shown::Object ? "the object" : "the background") << " but is (" << colour.r
                         << ", " << colour.g << ", " << colour.b << ")";
                    check.firstwrong = text.str();
                }
            }
        return check;
    }

    // Captures pictures (`capture` returns one, or null when none came) until one agrees with the expected coverage
    // or 20 tries run out; returns the last check (wrong = -1 when no picture came).
    template <class Capture, class Expected, class IsObject, class IsBackground>
    CoverageCheck CaptureUntilCovered(Capture&& capture, Expected&& expected, IsObject&& isobject,
                                      IsBackground&& isbackground)
    {
        CoverageCheck check;
        check.wrong = -1;
        for (int attempt = 0; attempt < 20 && check.wrong != 0; ++attempt)
        {
            const auto picture = capture();
            if (!picture)
                break;
            check = CheckCoverage(*picture, expected, isobject, isbackground);
        }
        return check;
    }
}
