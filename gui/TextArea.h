#pragma once

#include "gui/Widget.h"

#include <memory>
#include <vector>

namespace Vornek
{
    class Slider;

    enum TextAreaStyle : int
    {
        TEXTAREA_DEFAULT = 0,
        TEXTAREA_WORDWRAP = 1,
        TEXTAREA_SCROLLTOEND = 2,
    };

    // A multi-line text for reading: split into lines at line feeds, optionally word-wrapped to the width, with a
    // vertical scroll bar when the lines do not fit and, without word wrap, a horizontal one for long lines. No
    // caret, selection or editing; Ctrl+C copies the whole text.
    //
    // Lines are rebuilt lazily at the next draw. Text added with AddText is laid out on its own: only the last
    // paragraph, which the addition may extend, and the new ones are wrapped again, so a log that grows line by
    // line costs what was added, not the whole text. A draw places only the lines in view and hides the rest.
    class TextArea : public Widget
    {
    public:
        TextArea();
        ~TextArea() override;

        void Draw(int x, int y, int width, int height) override;
        void MouseDown(int button, int x, int y) override;
        bool KeyDown(int key) override;
        void MouseWheel(int delta, int x, int y) override;
        void SetText(const WString& text) override;
        void AddText(const WString& text) override;
        void Copy() override;
        using Widget::SetShape;
        void SetShape(int x, int y, int width, int height) override;
        void UpdateLayout() override;

        virtual void BuildLines();
        virtual void CreateScrollbars();
        virtual int GetLineHeight();
        virtual int GetVisibleLines(bool horizontalScrollbar);
        virtual void UpdateScrollbars();

        // Publishes "TextAreaClass", "CreateTextArea" and the "TEXTAREA_" style names scripts use.
        static void BindClass(sol::state* lua);

        bool linesDirty = false;
        int textIndent = 4;
        std::vector<WString> paragraphs;
        std::shared_ptr<Slider> horizontalScrollbar, verticalScrollbar;
        int scrollbarSize;
        int maxLineWidth = 0;
        int lineCount = 0;
        int horizontalUnit = 0;

    private:
        bool WordWrap() const { return (style & TEXTAREA_WORDWRAP) != 0; }
        float Scale() const;
        int ScrollbarThickness() const;
        int NarrowWidth() const;
        int TextWidth(const WString& line) const;
        // Lays out paragraphs from the first index on, appending their lines; false when word wrap has to start
        // again narrower, to leave room for the vertical scroll bar.
        bool LayOutParagraphs(size_t first, int maxvisible);
        void AddLine(const WString& line);
        // Drops the visual lines from the index on.
        void DropLines(int first);
        // Lays out only what AddText added since the last build; false when a full build is needed.
        bool BuildAppended();
        void FinishBuild();
        void ResetTextForWrap();

        // Width the lines were wrapped to in the last build.
        int wrapWidth = 0;
        // Text added since the last build, laid out by the next one on its own.
        WString pendingText;
        bool appendPending = false;
        // Whether the text ended inside its last paragraph at the last build (not after a line feed), so added
        // text extends that paragraph.
        bool lastParagraphOpen = false;
        // Visual lines of the last paragraph, and the widest line up to each line.
        int lastParagraphLines = 0;
        std::vector<int> widestSoFar;
        // The lines shown by the last draw (the others are hidden).
        int shownFirst = 0;
        int shownLast = 0;
    };

    std::shared_ptr<TextArea> CreateTextArea(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                             int style = TEXTAREA_DEFAULT);
}
