#pragma once

#include "math/Vec3.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vornek
{
    // A segment made ready to be tested against many boxes: the reciprocal of its direction is worked out once,
    // and the part still searched can be cut short as nearer hits come in (Shorten). A box passes when it lies
    // within `margin` of the searched part: its line crosses the box and the part's own bounds meet it, which for
    // boxes is the same thing. A hair of slack keeps rounding from turning away a box an exact test would accept;
    // the test is meant to rule boxes out before an exact one runs.
    class SegmentProbe
    {
    public:
        SegmentProbe(const Vec3& p0, const Vec3& p1, float margin) : margin(margin)
        {
            const float start[3] = {p0.x, p0.y, p0.z}, end[3] = {p1.x, p1.y, p1.z};
            for (int axis = 0; axis < 3; ++axis)
            {
                origin[axis] = start[axis];
                const float d = end[axis] - start[axis];
                flat[axis] = d == 0;
                inverse[axis] = flat[axis] ? 0.0f : 1 / d;
            }
            Reach(end);
        }

        // The searched part now ends at `end`, a point of the segment nearer the start.
        void Shorten(const Vec3& end)
        {
            const float point[3] = {end.x, end.y, end.z};
            Reach(point);
        }

        [[gnu::always_inline]] inline bool Touches(const Vec3& min, const Vec3& max) const
        {
            // The box of the searched part rules out most boxes; bitwise ors keep this free of branches.
            if ((max.x < low[0]) | (min.x > high[0]) | (max.y < low[1]) | (min.y > high[1]) | (max.z < low[2]) |
                (min.z > high[2]))
                return false;
            const float lo[3] = {min.x - margin, min.y - margin, min.z - margin};
            const float hi[3] = {max.x + margin, max.y + margin, max.z + margin};
            float enter = -std::numeric_limits<float>::infinity(), leave = std::numeric_limits<float>::infinity();
            for (int axis = 0; axis < 3; ++axis)
            {
                // A flat axis was settled by the box test above.
                if (flat[axis])
                    continue;
                const float a = (lo[axis] - origin[axis]) * inverse[axis];
                const float b = (hi[axis] - origin[axis]) * inverse[axis];
                enter = std::max(enter, std::min(a, b));
                leave = std::min(leave, std::max(a, b));
            }
            return enter <= leave + slack * std::fabs(leave);
        }

    private:
        // A few units in the last place of the crossing's far end.
        static constexpr float slack = 1e-6f;

        void Reach(const float end[3])
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                low[axis] = std::min(origin[axis], end[axis]) - margin;
                high[axis] = std::max(origin[axis], end[axis]) + margin;
            }
        }

        float origin[3], inverse[3], low[3], high[3];
        bool flat[3];
        float margin;
    };
}
