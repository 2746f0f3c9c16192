#pragma once

#include "gui/Widget.h"

namespace Vornek
{
    enum ProgressBarStyle : int
    {
        PROGRESSBAR_DEFAULT = 0,
    };

    // A fraction from 0 to 1 as a filled bar in a sunken, framed trough, with the text centred over it. Blocks:
    // 0 trough, 1 frame, 2 bar, 3 caption (only while the text is not empty).
    class ProgressBar : public Widget
    {
    public:
        ProgressBar();
        ~ProgressBar() override;

        void Draw(int x, int y, int width, int height) override;
    };

    std::shared_ptr<ProgressBar> CreateProgressBar(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                                   int style = PROGRESSBAR_DEFAULT);
}
