/*
 * Shows one text in a rectangle by filling render blocks at each Draw. Block 0 holds the text and
 * a bordered label adds block 1 for the frame, so Draw fits the block list to the current style.
 * CreateLabel needs a parent, and returns null without one or when Initialize fails.
 */
#include "gui/Label.h"

#include "gui/Interface.h"

namespace Vornek
{
    Label::Label()
    {
        color[WIDGETCOLOR_FOREGROUND] = Vec4(1.0f, 1.0f, 1.0f, 1.0f);
        blocks.resize(1);
    }

    Label::~Label() = default;

    std::shared_ptr<Label> CreateLabel(const WString& text, int x, int y, int width, int height,
                                       std::shared_ptr<Widget> parent, int style)
    {
        if (!parent)
            return nullptr;
        auto label = std::make_shared<Label>();
        if (!label->Initialize(text, x, y, width, height, parent, style))
            return nullptr;
        label->QueueRebuild(false);
        if (const auto ui = label->GetInterface())
        {
            const iVec2 at = label->GetPosition(true);
            ui->Redraw(at.x, at.y, width, height);
        }
        return label;
    }

    // Drops one character at a time from the end and measures again: "Hello" tries "Hell..." down
    // to "H...", then gives up with an empty text. Without an interface nothing can be measured,
    // so the whole text comes back.
    WString Label::FittedText() const
    {
        const auto ui = GetInterface();
        if (!ui)
            return text;
        const auto measure = [&](const WString& candidate) { return ui->GetTextWidth(nullptr, fontscale, candidate, bold); };
        if (measure(text) <= size.x)
            return text;
        const int n = text.GetSize();
        for (int i = 1; i < n; ++i)
        {
            const WString candidate = text.Left(n - i) + "...";
            if (measure(candidate) <= size.x)
                return candidate;
        }
        return WString();
    }

    void Label::Draw(int, int, int, int)
    {
        if (blocks.empty())
            blocks.resize(1);
        auto& textblock = blocks[0];
        textblock.hidden = true;
        if (!text.empty())
        {
            const WString shown = (style & LABEL_ELLIPSIS) ? FittedText() : text;
            textblock.hidden = shown.empty();
            textblock.color = color[WIDGETCOLOR_FOREGROUND];
            textblock.position = iVec2(0, 0);
            textblock.size = size;
            textblock.textalignment = style;
            textblock.SetText(shown);
        }
        if (!(style & LABEL_BORDER))
        {
            // Drops a frame block left over from a time when the style had a border.
            blocks.resize(1);
            return;
        }
        textblock.position = iVec2(1, 1);
        textblock.size = size - iVec2(2, 2);
        // Growing the list can move the blocks in memory, so textblock must not be used after this
        // line.
        blocks.resize(2);
        auto& frame = blocks[1];
        frame.hidden = false;
        frame.wireframe = true;
        frame.textblock = false;
        frame.color = color[WIDGETCOLOR_FOREGROUND];
        frame.position = iVec2(0, 0);
        frame.size = size;
    }
}
