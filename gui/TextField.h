#pragma once

#include "gui/Widget.h"
#include "math/iVec2.h"

#include <deque>

namespace Vornek
{
    enum TextFieldStyle : int
    {
        TEXTFIELD_READONLY = 1,
        TEXTFIELD_CHANGEACTION = 4,
        TEXTFIELD_UNFOCUSACTION = 8,
        TEXTFIELD_RETURNACTION = 16,
        TEXTFIELD_DEFAULT = 24,
        TEXTFIELD_PASSWORD = 64,
    };

    // Single-line text entry: typing, mouse and keyboard selection, clipboard and undo. Style bits make it
    // read-only, mask it for passwords and choose when it reports its text with EVENT_WIDGETACTION.
    //
    // A password field keeps no undo history and never hands its text or its typed keys to events: its action
    // events carry no text, and only non-typing keys reach EVENT_KEYDOWN. The owner reads the text with GetText.
    class TextField : public Widget
    {
    public:
        using CharacterFilter = bool (*)(const WString& character, std::shared_ptr<Object> extra);

        // The undo history keeps at most this many earlier texts; the oldest go first.
        static constexpr int HistoryLimit = 100;
        static constexpr int BlinkPeriod = 500;

        TextField();
        ~TextField() override;

        bool HandleEnter() override;
        void Draw(int x, int y, int width, int height) override;
        void MouseMove(int x, int y) override;
        void MouseDown(int button, int x, int y) override;
        void MouseUp(int button, int x, int y) override;
        void LoseFocus() override;
        void DoubleClick(int button, int x, int y) override;
        void TripleClick(int button, int x, int y) override;
        void GainFocus() override;
        bool KeyDown(int key) override;
        void KeyUp(int key) override;
        void KeyChar(int character) override;
        void SelectText(int start, int end) override;
        void Undo() override;
        void SetText(const WString& text) override;
        void Cut() override;
        void Copy() override;
        void Paste() override;
        WString GetText(bool selection = false) const override;
        void UpdateLayout() override;
        bool AcceptsTabFocus() const override;

        virtual void SetCharacterFilter(CharacterFilter filter, std::shared_ptr<Object> extra = nullptr);
        virtual void BlinkCaret();

        bool modified = false;
        std::deque<WString> history;
        bool ctrlDown = false;
        bool selecting = false;
        iVec2 pressPosition;
        int textIndent = 4;
        int caretPosition = 0;
        int selectionLength = 0;
        int scrollOffset = 0;
        bool shiftDown = false;
        bool caretVisible = true;
        int clickTolerance = 1;
        std::shared_ptr<Timer> blinkTimer;
        CharacterFilter characterFilter = nullptr;
        bool characterFilterHasExtra = false;
        std::weak_ptr<Object> characterFilterExtra;

    private:
        bool IsPassword() const { return (style & TEXTFIELD_PASSWORD) != 0; }
        bool IsReadOnly() const { return (style & TEXTFIELD_READONLY) != 0; }
        bool HasFocus() const;
        // The text as drawn and measured: bullets in password style.
        WString Displayed() const;
        int TextWidth(const WString& s) const;
        int TextHeight() const;
        int Indent() const;
        void UpdateTextIndent();
        int Low() const;
        int High() const;
        int GetCaretX(int position) const;
        int GetPositionAtX(int x, bool boundary) const;
        void ScrollToCaret();
        void ApplyText(const WString& t);
        void RestartBlink();
        // Repaints the caret's rectangle alone.
        void RedrawCaret();
        // The index of the caret among the drawing blocks.
        static constexpr std::size_t CaretBlock = 2;
        // Keeps caret and selection within the text.
        void ClampCaret();
        // The text with the selection removed, or with the character after the caret removed when forward is set,
        // or before it otherwise; the caret moves to where the removed text was.
        WString TextWithout(bool forward);
        // Applies an edit that changed the text: history, blink, scroll, redraw and the change report.
        void CommitEdit(const WString& t, const WString& reported);
        void ReportChange(const WString& reported);
        void ReportAction();

        friend class TextFieldBlinkListener;
    };

    std::shared_ptr<TextField> CreateTextField(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                               int style = TEXTFIELD_DEFAULT);
}
