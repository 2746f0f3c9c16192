#pragma once

#include "gui/Widget.h"

namespace Vornek
{
    enum LabelStyle : int
    {
        LABEL_LEFT = 0,
        LABEL_TOP = 0,
        LABEL_DEFAULT = 0,
        LABEL_CENTER = 1,
        LABEL_RIGHT = 2,
        LABEL_MIDDLE = 4,
        LABEL_BOTTOM = 64,
        LABEL_BORDER = 128,
        LABEL_ELLIPSIS = 256,
    };

    // One piece of text in a rectangle, aligned by its style, optionally framed and shortened with "..." to fit.
    class Label : public Widget
    {
    public:
        Label();
        ~Label() override;

        void Draw(int x, int y, int width, int height) override;

    private:
        // The text, shortened with "..." until it fits the width; empty when not even one character fits.
        WString FittedText() const;
    };

    std::shared_ptr<Label> CreateLabel(const WString& text, int x, int y, int width, int height,
                                       std::shared_ptr<Widget> parent, int style = LABEL_DEFAULT);
}
