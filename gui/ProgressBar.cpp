/*
 * Creates a progress bar and draws its fraction as a bar inside a one pixel frame. Draw rebuilds
 * its blocks from scratch each time, so nothing from an earlier draw carries over.
 */
#include "gui/ProgressBar.h"

#include "gui/Interface.h"
#include "math/ScalarMath.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    ProgressBar::ProgressBar() = default;

    ProgressBar::~ProgressBar() = default;

    std::shared_ptr<ProgressBar> CreateProgressBar(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                                   int style)
    {
        // A missing parent or a failed Initialize gives null.
        if (!parent)
            return nullptr;
        auto bar = std::make_shared<ProgressBar>();
        if (!bar->Initialize(WString(), x, y, width, height, parent, style))
            return nullptr;
        bar->QueueRebuild(false);
        if (const auto ui = bar->GetInterface())
        {
            const iVec2 at = bar->GetPosition(true);
            ui->Redraw(at.x, at.y, width, height);
        }
        return bar;
    }

    void ProgressBar::Draw(int, int, int, int)
    {
        // Cuts off the caption block that AddBlock appended last time; otherwise captions would
        // pile up.
        blocks.resize(3);
        auto& trough = blocks[0];
        trough = WidgetBlock();
        trough.size = size;
        trough.color = color[WIDGETCOLOR_SUNKEN];
        trough.hidden = false;

        auto& frame = blocks[1];
        frame = WidgetBlock();
        frame.wireframe = true;
        frame.size = size;
        frame.color = color[WIDGETCOLOR_BORDER];
        frame.hidden = false;

        // NaN needs its own test because clamp would pass it through; it counts as 0. Other values
        // are limited to 0 to 1.
        const double fraction = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
        auto& bar = blocks[2];
        bar = WidgetBlock();
        bar.position = iVec2(1, 1);
        // The frame takes a pixel on either side: at width 102 a progress of 0.25 fills 25 of 100
        // pixels.
        bar.size = iVec2(int(Round(fraction * (size.x - 2))), size.y - 2);
        bar.color = color[WIDGETCOLOR_SELECTION];
        bar.gradient = 0.7f;
        bar.hidden = false;

        if (!text.empty())
            AddBlock(text, iVec2(0, 0), size, color[WIDGETCOLOR_FOREGROUND], TEXT_CENTER | TEXT_MIDDLE);
    }
}
