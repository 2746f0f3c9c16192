/*
 * Checks SegmentProbe, which tells whether a segment widened by a margin reaches an axis-aligned
 * box. A table of hand-made cases pins the answer for grazing, flat, reversed and shortened
 * segments, and a random run compares it with a slab test in double precision. Both build the
 * probe from two points and a margin, cut it back with Shorten where the case asks for it, then
 * call Touches. The random run lets the probe accept a near miss but not reject a box that is met.
 */
#include "MathTestSupport.h"

#include "math/SegmentProbe.h"

#include <algorithm>
#include <optional>
#include <random>

using namespace Vornek;

namespace
{
    // Whether the segment a-b meets the box grown by `grow`, worked out in double precision.
    bool ExactlyMeets(const Vec3& a, const Vec3& b, const Vec3& min, const Vec3& max, double grow)
    {
        // The stretch of a-b inside the slabs handled so far, as fractions of its length. Starting
        // from 0 to 1 rules out boxes behind a or beyond b.
        double enter = 0, leave = 1;
        for (int axis = 0; axis < 3; ++axis)
        {
            const double start = a[axis], d = double(b[axis]) - start;
            const double lo = min[axis] - grow, hi = max[axis] + grow;
            // A flat axis has no crossing to divide for: the segment lies between the two faces
            // all along or misses the box.
            if (d == 0)
            {
                if (start < lo || start > hi)
                    return false;
                continue;
            }
            // Fractions at which the two faces are crossed: x from 0 to 10 against faces at 4 and
            // 5 gives 0.4 and 0.5. A segment running backwards yields them in reverse order, hence
            // the swap.
            double s = (lo - start) / d, t = (hi - start) / d;
            if (s > t)
                std::swap(s, t);
            enter = std::max(enter, s);
            leave = std::min(leave, t);
        }
        // Equality counts, so touching at a single point is a meeting.
        return enter <= leave;
    }

    struct ProbeCase
    {
        const char* name;
        Vec3 p0, p1;
        float margin;
        std::optional<float> shortenedTo;  // fraction of p0-p1 the searched part is cut back to
        Vec3 min, max;
        bool touches;
    };

    // In the diagonal case x is inside the box for fractions 0.8 to 1 and y for 0 to 0.2; the
    // ranges do not overlap, so it misses although the bounds do.
    const ProbeCase probeCases[] = {
        {"through the box", {0, 0, 0}, {10, 1, 1}, 0, {}, {4, -1, -1}, {5, 2, 2}, true},
        {"stops short of the box", {0, 0, 0}, {3, 0, 0}, 0, {}, {4, -1, -1}, {5, 1, 1}, false},
        {"box behind the start", {0, 0, 0}, {10, 0, 0}, 0, {}, {-5, -1, -1}, {-4, 1, 1}, false},
        {"running backwards into the box", {10, 10, 10}, {0, 0, 0}, 0, {}, {1, 1, 1}, {2, 2, 2}, true},
        {"diagonal passing beside a box its bounds overlap", {0, 0, 0}, {10, 10, 0}, 0, {}, {8, 0, -1}, {10, 2, 1}, false},
        {"flat segment grazing a face", {0, 1, 0}, {10, 1, 0}, 0, {}, {2, 1, -1}, {4, 3, 1}, true},
        {"flat segment just below a face", {0, 0.999f, 0}, {10, 0.999f, 0}, 0, {}, {2, 1, -1}, {4, 3, 1}, false},
        {"flat segment along an edge", {0, 1, 1}, {10, 1, 1}, 0, {}, {2, -1, -1}, {4, 1, 1}, true},
        {"segment ending on the face", {0, 0, 0}, {2, 0, 0}, 0, {}, {2, -1, -1}, {4, 1, 1}, true},
        {"point inside", {3, 0, 0}, {3, 0, 0}, 0, {}, {2, -1, -1}, {4, 1, 1}, true},
        {"point outside", {5, 0, 0}, {5, 0, 0}, 0, {}, {2, -1, -1}, {4, 1, 1}, false},
        {"margin reaches the box", {0, 1.5f, 0}, {10, 1.5f, 0.5f}, 0.6f, {}, {2, -1, -1}, {4, 1, 1}, true},
        {"margin falls short", {0, 1.5f, 0}, {10, 1.5f, 0.5f}, 0.4f, {}, {2, -1, -1}, {4, 1, 1}, false},
        {"margin reaches past the end", {0, 0, 0}, {1.5f, 0, 0}, 0.6f, {}, {2, -1, -1}, {4, 1, 1}, true},
        {"cut back before the box", {0, 0, 0}, {10, 2, 0}, 0, 0.4f, {5, -1, -1}, {6, 3, 1}, false},
        {"cut back inside the box", {0, 0, 0}, {10, 2, 0}, 0, 0.55f, {5, -1, -1}, {6, 3, 1}, true},
        {"cut back to the start", {0, 0, 0}, {10, 2, 0}, 0, 0.0f, {5, -1, -1}, {6, 3, 1}, false},
    };
}

TEST(SegmentProbe, TouchesTheBoxesTheSearchedPartReaches)
{
    for (const ProbeCase& c : probeCases)
    {
        SegmentProbe probe(c.p0, c.p1, c.margin);
        // Tests for presence, not for a nonzero value: a fraction of 0 must still call Shorten,
        // which takes a point on the segment rather than the fraction.
        if (c.shortenedTo)
            probe.Shorten(c.p0 + (c.p1 - c.p0) * *c.shortenedTo);
        EXPECT_EQ(probe.Touches(c.min, c.max), c.touches) << c.name;
    }
}

// Random segments (some with flat axes), margins and cut-backs against a double-precision slab test: the probe never
// turns away a box the segment meets, and what it lets through lies within a hair of the segment.
TEST(SegmentProbe, NeverRejectsABoxTheSegmentMeets)
{
    std::mt19937 random(4242);
    std::uniform_real_distribution<float> place(-500, 500), size(0.01f, 40), fraction(0, 1), margin(0, 3),
        offset(-1.5f, 1.5f);
    // Bits 0 to 2 flatten one axis each, so all three make the segment a point; bit 3 turns the
    // margin on.
    std::uniform_int_distribution<int> flags(0, 15);
    int touching = 0;
    for (int n = 0; n < 200000; ++n)
    {
        const Vec3 p0(place(random), place(random), place(random));
        Vec3 p1(place(random), place(random), place(random));
        const int flat = flags(random);
        for (int axis = 0; axis < 3; ++axis)
            if (flat & (1 << axis))
                p1[axis] = p0[axis];
        const float grow = (flat & 8) ? margin(random) : 0.0f;
        // Boxes about a point of the segment, off it by up to one and a half times their size: both answers come
        // up often.
        const Vec3 near = p0 + (p1 - p0) * fraction(random);
        const Vec3 half(size(random), size(random), size(random));
        const Vec3 centre = near + half * Vec3(offset(random), offset(random), offset(random));
        const Vec3 min = centre - half, max = centre + half;
        SegmentProbe probe(p0, p1, grow);
        // Follows the probe's cut-back, so that the reference test below judges the same shortened
        // segment.
        Vec3 end = p1;
        if (n % 3 == 0)
        {
            end = p0 + (p1 - p0) * fraction(random);
            probe.Shorten(end);
        }
        const bool touches = probe.Touches(min, max);
        touching += touches;
        if (ExactlyMeets(p0, end, min, max, grow))
        {
            ASSERT_TRUE(touches) << "case " << n;
        }
        else if (touches)
        {
            ASSERT_TRUE(ExactlyMeets(p0, end, min, max, grow + 0.01)) << "case " << n;
        }
    }
    // Guards the test itself: a probe that accepted everything, or boxes that were hardly ever
    // met, would make the checks above pass without proving much.
    EXPECT_GT(touching, 20000);
    EXPECT_LT(touching, 180000);
}
