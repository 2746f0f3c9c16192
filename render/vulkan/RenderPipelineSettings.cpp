/*
 * Decides which of two settings records sorts first. Groups of fields are compared from most to
 * least significant, and the first group that differs settles the result. The two float fields go
 * through helpers, because a NaN under plain < would break the strict ordering. The shader,
 * subpass, depthtest, depthcompare and shaderfamily fields take no part, so records differing only
 * there count as equivalent.
 */
#include "render/vulkan/RenderPipelineSettings.h"

#include <cmath>
#include <tuple>

namespace Vornek::Render
{
    namespace
    {
        // -1, 0 or 1 for a before, equal to or after b, ascending; NaN after every number, NaNs equal.
        int CompareDistance(float a, float b)
        {
            const bool anan = std::isnan(a), bnan = std::isnan(b);
            if (anan || bnan)
                return anan == bnan ? 0 : (anan ? 1 : -1);
            return a < b ? -1 : (b < a ? 1 : 0);
        }

        int32_t Truncated(float value)
        {
            // Out-of-range and NaN values would be undefined to convert: they are clamped first.
            if (!(value > -2.0e9f))
                return std::isnan(value) ? 0 : INT32_MIN;
            if (value > 2.0e9f)
                return INT32_MAX;
            return int32_t(value);
        }

    }

    bool RenderPipelineSettings::operator<(const RenderPipelineSettings& o) const
    {
        const auto head = [](const RenderPipelineSettings& s) {
            return std::tie(s.drawlast, s.sortorder, s.backtofront, s.blend, s.linestipple);
        };
        if (head(*this) != head(o))
            return head(*this) < head(o);
        // The head matched, so both records share one backtofront value and reading this one's is
        // enough. With it set, distances 5 and 2 give 1 here, and the record at 5 comes first.
        if (const int distance = CompareDistance(sortdistance, o.sortdistance); distance != 0)
        {
            // NaN stays last in both directions.
            if (backtofront && !std::isnan(sortdistance) && !std::isnan(o.sortdistance))
                return distance > 0;
            return distance < 0;
        }
        const auto middle = [](const RenderPipelineSettings& s) {
            return std::tie(s.colorformats, s.samples, s.depthformat, s.views, s.colorcount, s.maskedcolors, s.polygonmode,
                            s.sortkeyb,
                            s.familysubindex, s.sortkeyd);
        };
        if (middle(*this) != middle(o))
            return middle(*this) < middle(o);
        const auto tail = [](const RenderPipelineSettings& s) {
            // Truncated returns temporaries, which std::tie cannot bind, so this tuple holds
            // copies. Cutoffs 0.25 and 0.75 both become 0 and tie.
            return std::make_tuple(Truncated(s.alphacutoff), s.depthwrite, s.cullbackfaces, s.frontface, s.primitive,
                                   s.tessellation, s.omitted);
        };
        if (tail(*this) != tail(o))
            return tail(*this) < tail(o);
        return familyserial < o.familyserial;
    }
}
