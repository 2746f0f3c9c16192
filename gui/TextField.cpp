/*
 * Edits a single line of text: keys, clipboard, undo and mouse change the text, the caret and the
 * selection, and Draw turns that state into six blocks. A selection is the caret plus a signed
 * length, so its fixed end, the anchor, lies at caretPosition + selectionLength on either side of
 * the caret. Typing and deleting end in CommitEdit, which stores the text through ApplyText,
 * restarts the blink, scrolls, redraws and reports. Text positions are measured unscrolled: mouse
 * code subtracts scrollOffset before looking up a position, and Draw adds it when placing blocks.
 */
#include "gui/TextField.h"

#include "core/Desktop.h"
#include "core/Events.h"
#include "core/Timer.h"
#include "gui/Interface.h"
#include "image/Icon.h"
#include "image/Pixmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Vornek
{
    // Listener of a field's blink timer. It holds the field weakly, so a released field or timer leaves nothing
    // alive; the ticks are consumed and never reach the event queue.
    class TextFieldBlinkListener : public Object
    {
    public:
        explicit TextFieldBlinkListener(std::weak_ptr<TextField> field) : field(std::move(field)) {}

        static bool OnTick(const Event& event, std::shared_ptr<Object> extra)
        {
            const auto self = static_cast<TextFieldBlinkListener*>(extra.get());
            const auto target = self->field.lock();
            // RestartBlink replaces the timer, so a tick that still arrives from an earlier one no
            // longer matches and must not toggle the caret.
            if (target && target->blinkTimer && target->blinkTimer.get() == event.source.get())
                target->BlinkCaret();
            return false;
        }

    private:
        std::weak_ptr<TextField> field;
    };

    namespace
    {
        const char16_t Bullet = 0x2022;

        int RoundHalfAway(float v)
        {
            return int(std::lround(v));
        }

        bool IsBlank(char16_t c)
        {
            return c == u' ' || c == u'\t';
        }

        bool IsSeparator(char16_t c)
        {
            // Decides where a double-clicked word ends. Underscore and hyphen split words, so
            // "foo_bar" counts as two, while an apostrophe is not listed and "don't" stays whole.
            static const std::u16string separators = u"<>,./\\?[]{}!@#$%^&*()-_=+| \t";
            return separators.find(c) != std::u16string::npos;
        }

        // Keys that type nothing: they may be reported by a password field without revealing what was typed.
        bool IsNonTypingKey(int key)
        {
            // Space is singled out because its code lies below 48 although it types a character.
            return (key < 48 && key != 32) || (key >= 112 && key <= 135);
        }

        WString WithoutLineBreaks(const WString& text, const char* replacement)
        {
            // The two replacements run one after the other, so a "\r\n" pair yields the
            // replacement twice: with " ", "a\r\nb" becomes "a", two spaces, "b".
            return text.Replace("\r", replacement).Replace("\n", replacement);
        }
    }

    TextField::TextField()
    {
        // ApplyText writes to blocks[3], which can happen before the first Draw, so the blocks
        // have to exist from the start.
        blocks.resize(6);
    }

    TextField::~TextField()
    {
        characterFilterExtra.reset();
        blinkTimer.reset();
        history.clear();
    }

    // Returns null without a parent or when Initialize fails, so callers have to check the result.
    std::shared_ptr<TextField> CreateTextField(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                               int style)
    {
        if (!parent)
            return nullptr;
        auto field = std::make_shared<TextField>();
        if (!field->Initialize(WString(), x, y, width, height, parent, style))
            return nullptr;
        if (!(style & TEXTFIELD_READONLY))
            field->cursor = CURSOR_IBEAM;
        if (const auto ui = field->GetInterface())
        {
            const iVec2 at = field->GetPosition(true);
            ui->Redraw(at.x, at.y, width, height);
        }
        return field;
    }

    // --- Measuring ---

    bool TextField::HasFocus() const
    {
        const auto ui = GetInterface();
        return ui && ui->GetFocus().get() == this;
    }

    WString TextField::Displayed() const
    {
        if (!IsPassword())
            return text;
        // One bullet for each character keeps positions in the displayed text equal to positions
        // in the real one, which lets caret, selection and mouse code use the same indexes for
        // both.
        return WString(std::u16string(text.size(), Bullet));
    }

    int TextField::TextWidth(const WString& s) const
    {
        const auto ui = GetInterface();
        return ui ? ui->GetTextWidth(font, fontscale, s, bold) : 0;
    }

    int TextField::TextHeight() const
    {
        const auto ui = GetInterface();
        return ui ? ui->GetTextHeight(font, fontscale, bold) : 0;
    }

    int TextField::Indent() const
    {
        const auto ui = GetInterface();
        return RoundHalfAway(float(textIndent) * (ui ? ui->GetScale() : 1.0f));
    }

    void TextField::UpdateTextIndent()
    {
        // The text starts after the icon, or 4 in when there is none, but never inside the rounded
        // corner. A 16 wide icon at iconscale 1 gives 22; no icon and a radius of 8 give 8. The
        // result is unscaled; Indent applies the interface scale.
        const int iconroom = icon ? int(float(icon->size.x) * iconscale) + 6 : 4;
        textIndent = std::max(radius, iconroom);
    }

    int TextField::Low() const
    {
        // The caret may be at either end of the selection: caret 5 with length -3 gives Low 2 and
        // High 5. Without a selection both equal the caret.
        return std::min(caretPosition, caretPosition + selectionLength);
    }

    int TextField::High() const
    {
        return std::max(caretPosition, caretPosition + selectionLength);
    }

    // Gives the unscrolled x of a position, so callers add scrollOffset themselves. The whole
    // prefix is measured at once, and a position past the end is treated as the end.
    int TextField::GetCaretX(int position) const
    {
        int x = Indent();
        if (position >= 0)
            x += TextWidth(Displayed().Left(std::min(position, text.GetSize())));
        return x;
    }

    // Finds the first position whose left edge reaches the limit. Without boundary, a click in the
    // left half of a character lands before it and one in the right half after it. With boundary,
    // a click anywhere inside lands after it. With an indent of 4 and characters 10 wide, x = 17
    // gives 1 without boundary and 2 with it.
    int TextField::GetPositionAtX(int x, bool boundary) const
    {
        const WString shown = Displayed();
        const int length = shown.GetSize();
        int edge = Indent();
        for (int i = 0; i < length; ++i)
        {
            const int c = TextWidth(shown.Mid(i, 1));
            const int limit = boundary ? x : x - c / 2;
            if (edge >= limit)
                return i;
            edge = TextWidth(shown.Left(i + 1)) + Indent();
        }
        return length;
    }

    // Adjusts scrollOffset, which is zero or negative for text running off the left, as little as
    // needed to bring the caret or selection between the margins. The indent is refreshed first
    // because the measurements below depend on it.
    void TextField::ScrollToCaret()
    {
        UpdateTextIndent();
        const auto ui = GetInterface();
        const float W = float(size.x);
        const float m = float(textIndent) * (ui ? ui->GetScale() : 1.0f);
        const WString shown = Displayed();
        const float T = float(TextWidth(shown));
        if (2.0f * m + T <= W)
        {
            scrollOffset = 0;
            return;
        }
        const int lo = Low(), hi = High();
        const float Ts = hi > lo ? float(TextWidth(shown.Mid(lo, hi - lo))) : 0.0f;
        // A selection wider than the room between the margins cannot be shown whole, so only the
        // caret is followed; a narrower one is kept in view from end to end.
        if (2.0f * m + Ts > W)
        {
            const float c = float(GetCaretX(caretPosition));
            if (c + float(scrollOffset) - m < 0.0f)
                scrollOffset = int(m - c);
            else if (c + float(scrollOffset) > W - m)
                scrollOffset = int(W - m - c);
        }
        else
        {
            const float a = float(GetCaretX(lo)), b = float(GetCaretX(hi));
            if (a + float(scrollOffset) - m < 0.0f)
                scrollOffset = int(m - a);
            else if (b + float(scrollOffset) > W - m)
                scrollOffset = int(W - m - b);
        }
        // Closes the gap left at the right when long text gets shorter. With W = 100, m = 4 and T
        // = 150, an old offset of -108 leaves the text ending at 46; the new offset of -58 puts
        // its end at 96, right at the margin.
        if (T + float(scrollOffset) < W - 2.0f * m)
            scrollOffset = int(W - T - 2.0f * m);
    }

    // --- Text changes ---

    void TextField::ApplyText(const WString& t)
    {
        // Remembers the previous text for Undo only when it really changes, and drops the oldest
        // entries beyond HistoryLimit. Password texts are kept out of the history.
        if (t != text && !IsPassword())
        {
            history.push_back(text);
            while (int(history.size()) > HistoryLimit)
                history.pop_front();
        }
        text = t;
        // Has to follow the assignment, since the limits come from the new text, which may be
        // shorter than the old one.
        ClampCaret();
        blocks[3].SetText(Displayed());
    }

    // Brings both ends of the selection into 0..length, so the Left, Right and Mid calls elsewhere
    // get valid indexes. In a text of length 4, caret 2 with length 5 has its anchor at 7; that
    // becomes 4 and the length 2.
    void TextField::ClampCaret()
    {
        const int length = text.GetSize();
        caretPosition = std::clamp(caretPosition, 0, length);
        const int anchor = std::clamp(caretPosition + selectionLength, 0, length);
        selectionLength = anchor - caretPosition;
    }

    void TextField::RestartBlink()
    {
        // A new timer begins a full period, so the caret stays steady while keys keep arriving.
        // Without a timer the caret simply does not blink.
        blinkTimer = CreateTimer(BlinkPeriod);
        if (!blinkTimer)
            return;
        // SharedFromThis needs a field already owned by a shared pointer, so this cannot be called
        // from the constructor.
        ListenEvent(EVENT_TIMERTICK, blinkTimer, &TextFieldBlinkListener::OnTick,
                    std::make_shared<TextFieldBlinkListener>(std::static_pointer_cast<TextField>(SharedFromThis())));
    }

    void TextField::BlinkCaret()
    {
        // A caret nobody can see (the field or a parent hidden, say a form put away after use) stops blinking,
        // so an idle program is not woken twice a second for it; focus, clicks and edits start it again.
        if (GetHidden(true))
        {
            blinkTimer.reset();
            // Leaves the caret in its visible phase, so it shows at once when the field appears
            // again.
            caretVisible = true;
            return;
        }
        caretVisible = !caretVisible;
        if (HasFocus())
            RedrawCaret();
    }

    void TextField::RedrawCaret()
    {
        if (blocks.size() <= CaretBlock)
        {
            Redraw();
            return;
        }
        // Only the caret's own pixels change.
        const WidgetBlock& caret = blocks[CaretBlock];
        // Uses the place the last Draw gave the caret, so code that moves the caret has to call
        // Redraw rather than rely on this.
        Paint(caret.position.x, caret.position.y, caret.size.x, caret.size.y);
    }

    // The event's extra carries the whole text after typing, deleting or undo, but only the
    // inserted part after a paste.
    void TextField::ReportChange(const WString& reported)
    {
        if (!(style & TEXTFIELD_CHANGEACTION))
            return;
        // A password field tells its owner that the text changed; the owner reads it with GetText.
        std::shared_ptr<Object> extra;
        if (!IsPassword())
            extra = std::make_shared<WString>(reported);
        EmitEvent(EVENT_WIDGETACTION, SharedFromThis(), 0, 0, 0, 0, 0, extra, WString());
    }

    void TextField::ReportAction()
    {
        // Unlike ReportChange, this sends the text as the event's text and not as its extra; a
        // password field sends an empty one.
        EmitEvent(EVENT_WIDGETACTION, SharedFromThis(), 0, 0, 0, 0, 0, nullptr, IsPassword() ? WString() : text);
    }

    // The caller sets the caret for the new text beforehand. ApplyText comes first because
    // scrolling measures the stored text and the caret it has clamped.
    void TextField::CommitEdit(const WString& t, const WString& reported)
    {
        ApplyText(t);
        caretVisible = true;
        RestartBlink();
        ScrollToCaret();
        Redraw();
        ReportChange(reported);
    }

    // Returns the text without the selection or, lacking one, without the character beside the
    // caret. It moves the caret and clears the selection but leaves storing to the caller. For
    // "abcd" with the caret at 2, backward gives "acd" and caret 1, forward "abd" and caret 2. At
    // either end of the text it returns it unchanged, which callers detect by comparing.
    WString TextField::TextWithout(bool forward)
    {
        const int length = text.GetSize();
        const int lo = Low(), hi = High();
        if (selectionLength != 0)
        {
            caretPosition = lo;
            selectionLength = 0;
            return text.Left(lo) + text.Right(length - hi);
        }
        if (forward)
            return caretPosition >= length ? text : text.Left(caretPosition) + text.Right(length - caretPosition - 1);
        if (caretPosition <= 0)
            return text;
        const int caret = caretPosition;
        caretPosition = caret - 1;
        return text.Left(caret - 1) + text.Right(length - caret);
    }

    // --- Keys ---

    void TextField::KeyChar(int character)
    {
        if (IsReadOnly())
            return;
        ClampCaret();
        const WString before = text;
        if (character == 127)
        {
            if (text.empty())
                return;
            if (selectionLength == 0)
            {
                if (caretPosition >= text.GetSize())
                    return;
                // Deleting forward is done as stepping over the next character and then deleting
                // backward. With a selection the step is left out, since backspace removes the
                // selection itself.
                caretPosition += 1;
            }
            KeyChar(8);
            return;
        }
        // Control codes that Ctrl+V, Ctrl+Y, Ctrl+Z, Escape and Return produce; without this test
        // they would be inserted as characters.
        if (character == 22 || character == 25 || character == 26 || character == 27 || character == 13)
            return;
        if (character == 8)
        {
            if (text.empty())
                return;
            const WString t = TextWithout(false);
            if (t != text)
                CommitEdit(t, t);
        }
        else
        {
            const WString ch = WChr(character);
            if (ch.empty() || character == 0)
                return;
            if (characterFilter)
            {
                // A filter set with an extra object is consulted only while that object lives;
                // once it is released, characters are accepted unfiltered. A filter set without
                // one is asked each time.
                const auto extra = characterFilterExtra.lock();
                if ((!characterFilterHasExtra || extra) && !characterFilter(ch, extra))
                    return;
            }
            // Without a selection both ends equal the caret and this is a plain insertion. With
            // "abcd", caret 1 and length 2, typing x gives "axd" and caret 2. The caret is set
            // before CommitEdit because that scrolls to it.
            const int lo = Low(), hi = High();
            const WString t = text.Left(lo) + ch + text.Right(text.GetSize() - hi);
            caretPosition = lo + 1;
            selectionLength = 0;
            caretVisible = true;
            RestartBlink();
            if (t != text)
                CommitEdit(t, t);
        }
        // LoseFocus uses this flag to decide whether an edit is still to be reported.
        if (text != before)
            modified = true;
    }

    bool TextField::KeyDown(int key)
    {
        ClampCaret();
        const int length = text.GetSize();
        bool moved = false;
        switch (key)
        {
        case 17:
            ctrlDown = true;
            break;
        case 16:
            shiftDown = true;
            break;
        case 65:
            if (ctrlDown)
            {
                // The anchor ends up at 0 and the caret at the end, the same form SelectText and
                // TripleClick produce.
                caretPosition = length;
                selectionLength = -length;
                Redraw();
            }
            break;
        case 37:
            if (shiftDown || selectionLength == 0)
            {
                if (caretPosition >= 1)
                {
                    caretPosition -= 1;
                    // With shift the length changes opposite to the caret, which holds the anchor
                    // still: caret 3 and length 0 become 2 and 1, anchor 3. Without shift, an
                    // existing selection collapses to its left end instead, and the right arrow
                    // mirrors both cases.
                    selectionLength = shiftDown ? selectionLength + 1 : 0;
                    moved = true;
                }
            }
            else
            {
                caretPosition = Low();
                selectionLength = 0;
                moved = true;
            }
            break;
        case 39:
            if (shiftDown || selectionLength == 0)
            {
                if (caretPosition < length)
                {
                    caretPosition += 1;
                    selectionLength = shiftDown ? selectionLength - 1 : 0;
                    moved = true;
                }
            }
            else
            {
                caretPosition = High();
                selectionLength = 0;
                moved = true;
            }
            break;
        case 13:
            selectionLength = 0;
            scrollOffset = 0;
            // Both bits of the mask are compared, so the action is sent only when RETURNACTION is
            // the one set among them.
            if ((style & 24) == TEXTFIELD_RETURNACTION)
                ReportAction();
            // Focus is given up only if this field holds it, so another widget's focus is not
            // cleared.
            if (const auto ui = GetInterface(); ui && ui->GetFocus().get() == this)
                ui->SetFocus(nullptr);
            break;
        case 46:
            if (!IsReadOnly() && !text.empty())
            {
                const WString t = TextWithout(true);
                if (t != text)
                {
                    CommitEdit(t, t);
                    modified = true;
                }
            }
            break;
        default:
            break;
        }
        if (moved)
        {
            ScrollToCaret();
            caretVisible = true;
            RestartBlink();
            Redraw();
        }
        if (!IsPassword() || IsNonTypingKey(key))
            Widget::KeyDown(key);
        return true;
    }

    void TextField::KeyUp(int key)
    {
        if (key == 17)
            ctrlDown = false;
        else if (key == 16)
            shiftDown = false;
    }

    bool TextField::HandleEnter()
    {
        KeyDown(13);
        return true;
    }

    // --- Clipboard and undo ---

    void TextField::Paste()
    {
        if (IsReadOnly())
            return;
        const WString before = text;
        // Removing the selection is an edit of its own, with its own history entry and change
        // report, so undoing a paste over a selection takes two steps.
        if (selectionLength != 0)
            KeyChar(8);
        ClampCaret();
        // Line breaks become spaces here because SetText would drop them and join the words. It
        // also keeps the length added to the caret equal to what is stored.
        const WString t = WithoutLineBreaks(GetClipboardText(), " ");
        if (!t.empty())
        {
            const WString joined = text.Left(caretPosition) + t + text.Right(text.GetSize() - caretPosition);
            caretPosition += t.GetSize();
            SetText(joined);
            ReportChange(t);
        }
        if (text != before)
            modified = true;
    }

    void TextField::Copy()
    {
        if (IsPassword())
            return;
        const WString selected = GetText(true);
        if (!selected.empty())
            SetClipboardText(selected);
    }

    void TextField::Cut()
    {
        if (IsPassword() || IsReadOnly() || selectionLength == 0)
            return;
        // Has to come before the deletion, which clears the selection that Copy reads.
        Copy();
        KeyChar(8);
    }

    void TextField::Undo()
    {
        if (IsReadOnly() || history.empty())
            return;
        const WString t = history.back();
        // Taking the entry off first leaves room below HistoryLimit, so the text ApplyText pushes
        // does not push out the oldest entry.
        history.pop_back();
        const WString before = text;
        const size_t kept = history.size();
        ApplyText(t);
        // Discards the entry ApplyText just added, so repeated undo goes further back instead of
        // swapping two texts. With history "a", "ab" and text "abc", the text becomes "ab" and
        // only "a" remains.
        history.resize(kept);
        SelectText(t.GetSize(), 0);
        if (text != before)
        {
            modified = true;
            ReportChange(text);
        }
    }

    // Setting text this way can be undone, but it neither sends a change report nor sets modified;
    // Paste does both itself.
    void TextField::SetText(const WString& newtext)
    {
        ApplyText(newtext.Replace("\r", "").Replace("\n", ""));
        Redraw();
    }

    WString TextField::GetText(bool selection) const
    {
        if (!selection)
            return Widget::GetText(false);
        const int length = text.GetSize();
        const int lo = std::clamp(Low(), 0, length), hi = std::clamp(High(), 0, length);
        return text.Mid(lo, hi - lo);
    }

    // Selects from start up to but not including end, with the caret at the end of the range. An
    // end of -1 or past the text means the whole rest, and an end before start selects nothing. On
    // "abcd", 1 and 3 give caret 3 and length -2, which is "bc".
    void TextField::SelectText(int start, int end)
    {
        const int length = text.GetSize();
        const int first = std::clamp(start, 0, length);
        const int last = (end < length && end != -1) ? end : length;
        const int count = std::max(last - first, 0);
        caretPosition = first + count;
        selectionLength = -count;
        Redraw();
    }

    // --- Focus and mouse ---

    void TextField::GainFocus()
    {
        // Starts a new editing session: LoseFocus reports only what is edited from here on.
        modified = false;
        SelectText(0, -1);
        blinkTimer.reset();
        // Selecting everything hides the caret, so blinking is needed only when the text is empty.
        if (selectionLength == 0)
            RestartBlink();
    }

    void TextField::LoseFocus()
    {
        SelectText(0, 0);
        // Fields with CHANGEACTION have already reported their edits one by one, so they do not
        // report again on leaving.
        if (modified && (style & TEXTFIELD_UNFOCUSACTION) && !(style & (TEXTFIELD_CHANGEACTION | TEXTFIELD_READONLY)))
            ReportAction();
        blinkTimer.reset();
    }

    void TextField::MouseDown(int button, int x, int y)
    {
        if (button == 2)
        {
            EmitWidgetEvent(EVENT_WIDGETMENU, 0, x, y);
            return;
        }
        if (button != 1)
            return;
        ClampCaret();
        // Stored relative to the unscrolled text, as DoubleClick computes its own position, so
        // scrolling between the clicks does not distort the comparison.
        pressPosition = iVec2(x - scrollOffset, y);
        // Must be read before the caret moves. A shift-click at 5 with the caret at 2 then gives
        // length -3, which keeps the anchor at 2.
        const int anchor = caretPosition + selectionLength;
        caretPosition = GetPositionAtX(x - scrollOffset, false);
        selecting = true;
        if (shiftDown)
            selectionLength = anchor - caretPosition;
        else
        {
            selectionLength = 0;
            caretVisible = true;
            RestartBlink();
        }
        Redraw();
    }

    void TextField::MouseMove(int x, int y)
    {
        if (selecting)
        {
            const int anchor = caretPosition + selectionLength;
            const int caret = GetPositionAtX(x - scrollOffset, false);
            if (caret != caretPosition)
            {
                caretPosition = caret;
                caretVisible = true;
                RestartBlink();
                selectionLength = anchor - caretPosition;
                Redraw();
            }
            // Runs even when the caret did not change. Dragging past an edge scrolls more text in,
            // and the next move looks up its position with the new offset.
            ScrollToCaret();
        }
        Widget::MouseMove(x, y);
    }

    void TextField::MouseUp(int button, int, int)
    {
        if (button == 1)
            selecting = false;
    }

    void TextField::DoubleClick(int button, int x, int y)
    {
        if (button != 1)
            return;
        const int xt = x - scrollOffset;
        if (std::abs(pressPosition.x - xt) > clickTolerance || std::abs(pressPosition.y - y) > clickTolerance)
            return;
        // Works on the displayed text: a password is a row of bullets, none of them a separator,
        // so a double click selects it whole and shows no word limits.
        const WString shown = Displayed();
        const int length = shown.GetSize();
        // The character before the boundary is the one clicked; left of the first character it is the first.
        const int i = std::clamp(GetPositionAtX(xt, true), std::min(1, length), length);
        selecting = false;
        // The lower limit above is 1 unless the text is empty, so only an empty text gets here.
        if (i == 0)
        {
            caretPosition = 0;
            selectionLength = 0;
            Redraw();
            return;
        }
        caretPosition = i;
        selectionLength = -1;
        const char16_t c = shown[size_t(i - 1)];
        // Widens the selection from the clicked character. Going left only the length grows; going
        // right the caret moves too, which keeps the anchor in place. In "ab cd", a click on c
        // starts with caret 4 and length -1 and ends with 5 and -2.
        const auto grow = [&](auto inside) {
            for (int k = i - 2; k >= 0 && inside(shown[size_t(k)]); --k)
                selectionLength -= 1;
            for (int k = i; k < length && inside(shown[size_t(k)]); ++k)
            {
                caretPosition += 1;
                selectionLength -= 1;
            }
        };
        // A blank takes the blanks around it and a word character its whole word; other separators
        // stay selected alone, so clicking a dash in "a--b" selects just that dash.
        if (IsBlank(c))
            grow(IsBlank);
        else if (!IsSeparator(c))
            grow([](char16_t ch) { return !IsSeparator(ch); });
        Redraw();
    }

    void TextField::TripleClick(int button, int, int)
    {
        if (button != 1)
            return;
        caretPosition = text.GetSize();
        selectionLength = -caretPosition;
        Redraw();
    }

    void TextField::UpdateLayout()
    {
        BeginUpdate();
        Widget::UpdateLayout();
        // Comes after the base layout because the offset depends on the field's width.
        ScrollToCaret();
        EndUpdate();
    }

    bool TextField::AcceptsTabFocus() const
    {
        return !IsReadOnly();
    }

    void TextField::SetCharacterFilter(CharacterFilter filter, std::shared_ptr<Object> extra)
    {
        characterFilter = filter;
        // Lets KeyChar tell a filter that never had an extra from one whose extra is gone. The
        // extra is held weakly, so its owner has to keep it alive.
        characterFilterHasExtra = bool(extra);
        characterFilterExtra = extra;
    }

    // --- Drawing ---

    void TextField::Draw(int, int, int, int)
    {
        UpdateTextIndent();
        blocks.resize(6);
        ClampCaret();
        const WString shown = Displayed();
        const int h = TextHeight();
        const int height = size.y;
        const int lo = Low(), hi = High();
        const bool focused = HasFocus();

        auto& background = blocks[0];
        background.textblock = false;
        background.Cover(size, color[WIDGETCOLOR_SUNKEN], false);
        background.radius = radius;

        auto& highlight = blocks[1];
        highlight.textblock = false;
        highlight.hidden = selectionLength == 0;
        if (!highlight.hidden)
        {
            // The width is the difference of two prefix widths, so the highlight's edges agree
            // with the positions GetCaretX gives.
            const int left = TextWidth(shown.Left(lo));
            highlight.color = color[WIDGETCOLOR_HIGHLIGHT];
            highlight.position = iVec2(scrollOffset + Indent() + left, (height - h) / 2);
            highlight.size = iVec2(TextWidth(shown.Left(hi)) - left, h);
        }

        auto& caret = blocks[CaretBlock];
        caret.textblock = false;
        caret.hidden = IsReadOnly() || selectionLength != 0 || !focused || !caretVisible;
        // Reaches one pixel above and below the text: with height 24 and h = 16 the text starts at
        // 4, and the caret runs from 3 to 21.
        caret.position = iVec2(scrollOffset + GetCaretX(caretPosition), (height - h) / 2 - 1);
        caret.size = iVec2(1, h + 2);
        caret.color = color[WIDGETCOLOR_FOREGROUND];

        auto& textblock = blocks[3];
        textblock.hidden = text.empty();
        textblock.color = color[WIDGETCOLOR_FOREGROUND];
        textblock.position = iVec2(scrollOffset + Indent(), 0);
        // Scrolling left makes the block wider by the same amount, so it still reaches the right
        // edge: with width 100, indent 4 and offset -108 it starts at -104 and is 204 wide.
        textblock.size = iVec2(size.x - 4 - scrollOffset, height);
        textblock.textalignment = TEXT_MIDDLE;
        textblock.SetText(shown);

        auto& border = blocks[4];
        border.textblock = false;
        border.Cover(size, color[(focused && !IsReadOnly()) ? WIDGETCOLOR_SELECTION : WIDGETCOLOR_BORDER], true);
        border.radius = radius;

        auto& image = blocks[5];
        image.hidden = !pixmap;
        if (pixmap)
        {
            image.SetPixmap(pixmap, color[WIDGETCOLOR_FOREGROUND]);
            // The horizontal place also derives from the height, giving a square image equal
            // margins at left and top: 16 in a field 24 high sits at 4, 4.
            image.position = iVec2((height - pixmap->size.x) / 2, (height - pixmap->size.y) / 2);
            image.size = pixmap->size;
        }
    }
}
