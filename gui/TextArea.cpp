/*
 * Shows read-only text with optional word wrap and scroll bars that appear when needed. Changes to
 * the text only mark the lines as dirty; the next Draw lays them out, so many appends between two
 * drawings cost one layout. Appended text is collected apart and laid out on its own where the
 * existing lines still hold, otherwise everything is built again. The block list keeps a fixed
 * order that the rest relies on: background first, then one block per line, border last. The
 * scroll bars are child sliders whose values Draw turns into pixel offsets.
 */
#include "gui/TextArea.h"

#include "core/Desktop.h"
#include "core/Events.h"
#include "gui/Interface.h"
#include "gui/KeyCode.h"
#include "gui/Slider.h"
#include "math/ScalarMath.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    namespace
    {
        // A scroll bar's move redraws the text area it scrolls and goes no further.
        bool OnScroll(const Event& event, std::shared_ptr<Object>)
        {
            if (const auto bar = std::dynamic_pointer_cast<Widget>(event.source))
            {
                if (const auto area = bar->GetParent())
                    area->Redraw();
            }
            return false;
        }
    }

    // The two blocks are the background and the border; lines go between them.
    TextArea::TextArea() : scrollbarSize(Interface::scrollbarsize)
    {
        blocks.resize(2);
    }

    TextArea::~TextArea()
    {
        horizontalScrollbar.reset();
        verticalScrollbar.reset();
        paragraphs.clear();
    }

    std::shared_ptr<TextArea> CreateTextArea(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                             int style)
    {
        if (!parent)
            return nullptr;
        auto area = std::make_shared<TextArea>();
        if (!area->Initialize(WString(), x, y, width, height, parent, style))
            return nullptr;
        // A separate step after Initialize, because the bars need a shared pointer to the area as
        // their parent, which does not exist yet in the constructor.
        area->CreateScrollbars();
        area->UpdateLayout();
        if (const auto ui = area->GetInterface())
        {
            const iVec2 at = area->GetPosition(true);
            ui->Redraw(at.x, at.y, width, height);
        }
        return area;
    }

    // --- Measures ---

    float TextArea::Scale() const
    {
        const auto ui = GetInterface();
        return ui ? ui->GetScale() : 1.0f;
    }

    int TextArea::ScrollbarThickness() const
    {
        return int(float(scrollbarSize) * Scale());
    }

    // The width left for text beside a vertical scroll bar.
    int TextArea::NarrowWidth() const
    {
        return int(float(size.x) - float(scrollbarSize) * Scale());
    }

    int TextArea::TextWidth(const WString& line) const
    {
        const auto ui = GetInterface();
        return ui ? ui->GetTextWidth(font, fontscale, line, bold) : 0;
    }

    int TextArea::GetLineHeight()
    {
        const auto ui = GetInterface();
        // A font without height still advances one pixel per line, so nothing divides by zero.
        return ui ? std::max(ui->GetLineHeight(font, fontscale, bold), 1) : 1;
    }

    int TextArea::GetVisibleLines(bool withhorizontal)
    {
        const float s = Scale();
        const float usable = withhorizontal ? float(int(float(size.y) - float(scrollbarSize) * s)) : float(size.y);
        // Counts whole lines below a margin of 2 scaled pixels: a height of 100 with lines of 16
        // gives 98 / 16, so 6.
        return int(std::floor((usable - 2.0f * s) / float(GetLineHeight())));
    }

    // --- Text ---

    void TextArea::SetText(const WString& newtext)
    {
        // Line ends are unified before the comparison, so a text that differs only in them changes
        // nothing.
        const WString normalized = newtext.Replace("\r\n", "\n");
        if (normalized == text)
            return;
        linesDirty = true;
        // Pending appends belong to the text being replaced and must not be laid out after the new
        // one.
        appendPending = false;
        pendingText.clear();
        Widget::SetText(normalized);
    }

    void TextArea::AddText(const WString& more)
    {
        if (more.empty())
            return;
        WString added = more.Replace("\r\n", "\n");
        // Only the new part needs a layout if the lines are current, or if earlier appends are all
        // they lack. After any other change the whole text is due anyway.
        bool incremental = !linesDirty || appendPending;
        if (!text.empty() && text.back() == u'\r' && added.front() == u'\n')
        {
            // The pair split across the two texts is one line feed too; the last line changes, so all is laid out.
            text.pop_back();
            incremental = false;
        }
        text += added;
        appendPending = incremental;
        if (incremental)
            pendingText += added;
        else
            pendingText.clear();
        linesDirty = true;
        Redraw();
    }

    void TextArea::Copy()
    {
        if (!text.empty())
            SetClipboardText(text);
    }

    // --- Lines ---

    void TextArea::AddLine(const WString& line)
    {
        WidgetBlock block;
        // Inserted hidden and without a place; Draw positions the line once it comes into view.
        block.SetText(line);
        block.color = color[WIDGETCOLOR_FOREGROUND];
        block.textalignment = TEXT_LEFT;
        block.size = iVec2(0, GetLineHeight());
        block.hidden = true;
        blocks.insert(blocks.end() - 1, std::move(block));
        ++lineCount;
        const int widest = std::max(widestSoFar.empty() ? 0 : widestSoFar.back(), TextWidth(line));
        widestSoFar.push_back(widest);
        maxLineWidth = widest;
    }

    void TextArea::DropLines(int first)
    {
        // Keeps the first lines and removes the rest; the background and the border stay.
        first = std::clamp(first, 0, lineCount);
        blocks.erase(blocks.begin() + 1 + first, blocks.end() - 1);
        lineCount = first;
        widestSoFar.resize(size_t(first));
        maxLineWidth = first > 0 ? widestSoFar.back() : 0;
    }

    // Adds lines for the paragraphs from index first on. Returns false, with the work half done,
    // when text wrapped at the full width outgrows the view: a vertical bar is then needed and the
    // caller has to start again at the narrow width.
    bool TextArea::LayOutParagraphs(size_t first, int maxvisible)
    {
        const bool wrap = WordWrap();
        // True only while wrapping at the full width with a bar that would really take space.
        // After the switch to the narrow width it is false, so the second attempt cannot give up
        // too.
        const bool mayNarrow = wrap && wrapWidth == size.x && NarrowWidth() < wrapWidth;
        const auto add = [&](const WString& line) {
            // Stops as soon as one line too many turns up, so a long text is not wrapped to its
            // end at a width that will be thrown away.
            if (mayNarrow && lineCount >= maxvisible)
                return false;
            AddLine(line);
            return true;
        };
        for (size_t i = first; i < paragraphs.size(); ++i)
        {
            const WString& paragraph = paragraphs[i];
            const int before = lineCount;
            if (!wrap || TextWidth(paragraph) <= wrapWidth - textIndent)
            {
                if (!add(paragraph))
                    return false;
            }
            else
            {
                WString line;
                for (const WString& word : paragraph.Split(WString()))
                {
                    const WString candidate = line.empty() ? word : line + " " + word;
                    // The first word of a line is taken whatever its width, so a word too wide for
                    // the view gets a line of its own. With a wrapWidth of 200 and a textIndent of
                    // 4, further words join while the line is at most 192 wide.
                    if (line.empty() || TextWidth(candidate) <= wrapWidth - 2 * textIndent)
                    {
                        line = candidate;
                        continue;
                    }
                    if (!add(line))
                        return false;
                    line = word;
                }
                if (!line.empty() && !add(line))
                    return false;
            }
            // After the loop this holds the count for the last paragraph, which BuildAppended
            // drops again if more text continues it.
            lastParagraphLines = lineCount - before;
        }
        return true;
    }

    // Lays out only pendingText behind the existing lines. On false the caller builds everything
    // from text, so paragraphs and lines may be left half changed.
    bool TextArea::BuildAppended()
    {
        // Nothing laid out yet (or an empty text): the whole text is what was added.
        if (paragraphs.empty() || lineCount < lastParagraphLines)
            return false;
        // Every piece between line feeds, the empty last one too; the whole text's split drops a trailing one.
        std::vector<WString> pieces(1);
        // If the text "a" gets "b\nc", the pieces are "b" and "c": the first continues the open
        // paragraph to "ab", the second starts a new one.
        for (const char16_t unit : pendingText)
        {
            if (unit == u'\n')
                pieces.emplace_back();
            else
                pieces.back().push_back(unit);
        }
        pendingText.clear();
        appendPending = false;
        // An open paragraph, one not yet ended by a line feed, grows and is laid out again;
        // otherwise the layout starts with the first new one.
        const size_t first = lastParagraphOpen ? paragraphs.size() - 1 : paragraphs.size();
        if (lastParagraphOpen)
            paragraphs.back() += pieces.front();
        else
            paragraphs.push_back(pieces.front());
        paragraphs.insert(paragraphs.end(), pieces.begin() + 1, pieces.end());
        // Drops the empty piece behind a final line feed, so the paragraphs match those of a full
        // split.
        if (pieces.size() > 1 && pieces.back().empty())
            paragraphs.pop_back();
        // Word wrap narrows for the vertical scroll bar once the text outgrows the view: then all is laid out.
        if (WordWrap() && wrapWidth == size.x && NarrowWidth() < wrapWidth &&
            int64_t(GetLineHeight()) * int64_t(paragraphs.size()) > size.y)
            return false;
        // With 10 lines, 3 of them from the open paragraph, 7 stay and the rest is wrapped again
        // together with the new text.
        if (lastParagraphOpen)
            DropLines(lineCount - lastParagraphLines);
        return LayOutParagraphs(first, GetVisibleLines(false));
    }

    void TextArea::BuildLines()
    {
        // Cleared at the start because UpdateLayout in FinishBuild may mark the lines dirty again,
        // and that mark has to survive.
        linesDirty = false;
        if (blocks.size() < 2)
            blocks.resize(2);
        if (!GetInterface())
        {
            appendPending = false;
            pendingText.clear();
            return;
        }
        if (appendPending && BuildAppended())
        {
            FinishBuild();
            return;
        }
        appendPending = false;
        pendingText.clear();
        paragraphs = text.Split("\n");
        lastParagraphLines = 0;
        wrapWidth = size.x;
        // A paragraph takes at least one line, so 10 of them at 16 pixels cannot fit a height of
        // 150, and wrapping starts at the narrow width at once. The 64-bit product cannot overflow
        // for very long texts.
        if (int64_t(GetLineHeight()) * int64_t(paragraphs.size()) > size.y)
            wrapWidth = NarrowWidth();
        const int maxvisible = GetVisibleLines(false);
        // Runs twice at most: a false result means the narrow width is smaller than the full one,
        // and at the narrow width the layout does not give up.
        for (;;)
        {
            DropLines(0);
            if (LayOutParagraphs(0, maxvisible))
                break;
            wrapWidth = NarrowWidth();
        }
        FinishBuild();
    }

    void TextArea::FinishBuild()
    {
        // Remembered for the next append, which either continues the last paragraph or starts one.
        lastParagraphOpen = !text.empty() && text.back() != u'\n';
        // Has to come before the scroll to the end, which reads the range that the new line count
        // gives the bar.
        UpdateScrollbars();
        if ((style & TEXTAREA_SCROLLTOEND) && verticalScrollbar)
            verticalScrollbar->SetValue(verticalScrollbar->range.y);
        UpdateLayout();
    }

    // --- Scroll bars ---

    void TextArea::CreateScrollbars()
    {
        const float a = float(scrollbarSize) * Scale();
        const auto self = std::static_pointer_cast<Widget>(SharedFromThis());
        horizontalScrollbar = CreateSlider(0, int(float(size.y) - a), size.x, int(a), self, SLIDER_SCROLLBAR);
        verticalScrollbar = CreateSlider(int(float(size.x) - a), 0, int(a), size.y, self, SLIDER_SCROLLBAR | SLIDER_VERTICAL);
        if (!horizontalScrollbar || !verticalScrollbar)
            return;
        horizontalScrollbar->SetLayout(1, 1, 0, 1);
        verticalScrollbar->SetLayout(0, 1, 1, 1);
        for (const auto& bar : {horizontalScrollbar, verticalScrollbar})
        {
            // Both stay hidden until UpdateScrollbars finds that the content needs them.
            bar->SetHidden(true);
            // No extra object is passed, since OnScroll finds the area as the bar's parent.
            ListenEvent(EVENT_WIDGETACTION, bar, &OnScroll, nullptr);
        }
    }

    void TextArea::UpdateScrollbars()
    {
        // Layouts can run while a bar has not been created; there is nothing to fit then.
        if (!horizontalScrollbar || !verticalScrollbar)
            return;
        Slider& horizontal = *horizontalScrollbar;
        Slider& vertical = *verticalScrollbar;
        horizontal.BeginUpdate();
        vertical.BeginUpdate();
        const float s = Scale();
        const int W = size.x, H = size.y, sb = ScrollbarThickness();
        const int contentwidth = int(float(textIndent) * s + float(maxLineWidth));
        bool needhorizontal = !WordWrap() && W <= contentwidth;
        const int visible = GetVisibleLines(needhorizontal);
        int available = W;
        if (visible < lineCount)
        {
            vertical.SetShape(W - sb, 0, sb, H);
            vertical.SetRange(visible, lineCount, 1);
            // A bar that was hidden starts at the top instead of at an old value. The test must
            // come before the bar is shown.
            if (vertical.hidden)
                vertical.SetValue(0);
            vertical.SetHidden(false);
            available = W - sb;
            // The vertical bar takes width and can make the horizontal one necessary: content 190
            // wide fits into 200 but not into the 184 left beside a bar of 16.
            if (!WordWrap() && W - sb <= contentwidth)
                needhorizontal = true;
        }
        else
            vertical.SetHidden(true);
        if (!WordWrap())
        {
            if (!needhorizontal)
                horizontal.SetHidden(true);
            else
            {
                // Horizontal scrolling goes in steps of about 50 scaled pixels. Content 420 wide
                // gives 9 steps of 47 pixels; 300 available pixels show 6 of them, so the range is
                // 6 to 9.
                const int stride = std::max(int(s * 50.0f), 1);
                const int steps = std::max(int(Ceil(double(contentwidth) / stride)), 1);
                horizontalUnit = std::max(int(Ceil(double(contentwidth) / steps)), 1);
                const int visiblesteps = int(Floor(double(available) / horizontalUnit));
                horizontal.SetShape(0, H - sb, available, sb);
                horizontal.SetRange(visiblesteps, steps, 1);
                if (horizontal.hidden)
                    horizontal.SetValue(0);
                horizontal.SetHidden(false);
                // Shortened so that the two bars do not overlap in the corner.
                if (!vertical.hidden)
                    vertical.SetShape(available, 0, sb, H - sb);
            }
        }
        horizontal.EndUpdate();
        vertical.EndUpdate();
    }

    // --- Drawing and input ---

    void TextArea::Draw(int, int, int, int)
    {
        // Must come before anything else here: it adds and removes blocks, which would break the
        // references taken below, and decides which bars are shown.
        if (linesDirty)
            BuildLines();
        if (blocks.size() < 2)
            blocks.resize(2);
        const float s = Scale();
        const int h = GetLineHeight();
        const bool horizontalshown = horizontalScrollbar && !horizontalScrollbar->hidden;
        const bool verticalshown = verticalScrollbar && !verticalScrollbar->hidden;
        // The horizontal value counts steps of horizontalUnit pixels, the vertical one lines: a
        // value of 10 with lines of 16 is an offset of 160.
        const int hs = horizontalshown ? int(float(horizontalUnit) * float(horizontalScrollbar->GetValue())) : 0;
        const int vs = verticalshown ? int(verticalScrollbar->GetValue() * h) : 0;

        WidgetBlock& border = blocks.back();
        border.Cover(size, color[WIDGETCOLOR_BORDER], true);
        border.textblock = false;
        border.radius = radius;
        // The border ends one pixel inside the bar's area, so the two edges share a line.
        if (horizontalshown)
            border.size.y = horizontalScrollbar->position.y + 1;
        if (verticalshown)
            border.size.x = verticalScrollbar->position.x + 1;
        const int inner = verticalshown ? verticalScrollbar->position.x : size.x;
        WidgetBlock& background = blocks.front();
        background.Cover(iVec2(inner, border.size.y), color[WIDGETCOLOR_SUNKEN], false);
        background.textblock = false;
        background.radius = radius;

        // Only the lines in view are placed and shown; the others stay hidden, so a redraw costs the view, not the
        // whole text.
        const int x = int(float(textIndent) * s - float(hs));
        // The range has a spare line or so at each end for partly visible ones. An offset of 160,
        // a height of 100 and lines of 16 give 8 to 18 at a scale of 1, the last one excluded.
        const int first = std::clamp(int((float(vs) - 2.0f * s) / float(h)) - 1, 0, lineCount);
        const int last = std::clamp((vs + size.y) / h + 2, first, lineCount);
        // Hides what the previous drawing showed and this one does not. The bounds are capped
        // because the text may have fewer lines by now.
        for (int i = std::min(shownFirst, lineCount); i < std::min(shownLast, lineCount); ++i)
        {
            if (i < first || i >= last)
                blocks[size_t(i) + 1].hidden = true;
        }
        for (int i = first; i < last; ++i)
        {
            // Line i is block i + 1, after the background.
            WidgetBlock& line = blocks[size_t(i) + 1];
            line.position = iVec2(x, int(2.0f * s + float(i) * float(h) - float(vs)));
            line.size = iVec2(inner - x, h);
            line.color = color[WIDGETCOLOR_FOREGROUND];
            line.hidden = false;
        }
        shownFirst = first;
        shownLast = last;
    }

    void TextArea::MouseDown(int button, int x, int y)
    {
        if (button == MOUSE_RIGHT)
            EmitWidgetEvent(EVENT_WIDGETMENU, 0, x, y);
    }

    bool TextArea::KeyDown(int)
    {
        return false;
    }

    void TextArea::MouseWheel(int delta, int x, int y)
    {
        // The wheel goes to the vertical bar if it is shown, and scrolls sideways only when the
        // horizontal bar is the only one.
        if (verticalScrollbar && !verticalScrollbar->hidden)
            verticalScrollbar->MouseWheel(delta, x, y);
        else if (horizontalScrollbar && !horizontalScrollbar->hidden)
            horizontalScrollbar->MouseWheel(delta, x, y);
    }

    // --- Shape ---

    void TextArea::SetShape(int x, int y, int width, int height)
    {
        if (position == iVec2(x, y) && size == iVec2(width, height))
            return;
        // Without word wrap the lines do not depend on the size, so they stay as they are.
        if (!WordWrap())
        {
            Widget::SetShape(x, y, width, height);
            return;
        }
        BeginUpdate();
        const iVec2 before = size;
        Widget::SetShape(x, y, width, height);
        // Moving the area without resizing it keeps the wrapped lines.
        if (size != before)
            ResetTextForWrap();
        EndUpdate();
    }

    void TextArea::UpdateLayout()
    {
        // A layout may change the size as SetShape does, so wrapped text gets the same check here.
        if (WordWrap())
        {
            BeginUpdate();
            const iVec2 before = size;
            Widget::UpdateLayout();
            if (size != before)
                ResetTextForWrap();
            EndUpdate();
        }
        else
            Widget::UpdateLayout();
        UpdateScrollbars();
    }

    void TextArea::ResetTextForWrap()
    {
        // The pending text goes too: it could only be added to lines wrapped for the old width,
        // and text already contains it.
        linesDirty = true;
        appendPending = false;
        pendingText.clear();
    }
}
