/*
 * Joins a colour swatch with three or four channel spinners and keeps both in step with
 * editedColor. A colour can come from SetColor, from a spinner edit handled by ChannelsChanged, or
 * from a swatch click that asks the desktop's requester in ReleaseSwatch. The last two finish in
 * Announce, which emits the packed colour. CreateColorEdit has to build the parts first, because
 * the channel and swatch methods use them unchecked.
 */
#include "gui/ColorEdit.h"

#include "core/Desktop.h"
#include "core/Events.h"
#include "gui/Interface.h"
#include "gui/KeyCode.h"
#include "gui/Label.h"
#include "gui/Panel.h"
#include "gui/Spinner.h"
#include "gui/VectorEdit.h"
#include "gui/WeakEventListener.h"
#include "image/PackedColor.h"
#include "math/ScalarMath.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    namespace
    {
        constexpr unsigned int RequestCancelled = 0xFFFFFFFF;

        bool ForwardToColorEdit(Object& editor, const Event& event)
        {
            // The cast is unchecked, so this handler may only be registered with a ColorEdit as
            // the listener.
            return static_cast<ColorEdit&>(editor).ProcessEvent(event);
        }
    }

    ColorEdit::ColorEdit() = default;

    ColorEdit::~ColorEdit() = default;

    std::shared_ptr<ColorEdit> CreateColorEdit(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                               int style)
    {
        auto editor = std::make_shared<ColorEdit>();
        // Comes before the parts because they take the editor as their parent. Until they exist,
        // PlaceParts and the index 0 path of SetColor return early.
        editor->Initialize(WString(), x, y, width, height, std::move(parent), style);
        const int vectorstyle = (style & COLOREDIT_ALPHA) ? (VECTOREDIT_FOUR | VECTOREDIT_INTEGER)
                                                          : (VECTOREDIT_INTEGER | 2);
        editor->vectorEdit = CreateVectorEdit(height + 2, 0, width - height - 2, height, editor, vectorstyle);
        editor->vectorEdit->SetLayout(1, 1, 1, 1);
        editor->swatch = CreatePanel(2, 2, height - 4, height - 4, editor, PANEL_BORDER);
        editor->swatch->SetColor(1.0f, 1.0f, 1.0f, 1.0f, WIDGETCOLOR_BACKGROUND);
        editor->pressOverlay = CreatePanel(0, 0, height - 4, height - 4, editor->swatch);
        const Vec4& c = editor->editedColor;
        editor->pressOverlay->SetColor(c.x, c.y, c.z, 0.5f, WIDGETCOLOR_BACKGROUND);
        // The overlay must not take the mouse: only the swatch is listened to, so a release caught
        // by the overlay would be missed.
        editor->pressOverlay->SetInteractive(false);
        editor->pressOverlay->SetHidden(true);
        const char* const captions[] = {"R", "G", "B"};
        for (int i = 0; i < 3; ++i)
            editor->vectorEdit->labels[size_t(i)]->SetText(WString(captions[i]));
        for (int i = 0; i < editor->vectorEdit->count; ++i)
            editor->vectorEdit->spinners[size_t(i)]->SetValue(255);
        editor->swatch->SetLayout(1, 0, 1, 1);
        editor->vectorEdit->SetRange(0, 255, 1);
        editor->UpdateLayout();
        // Listening starts after the set-up, so nothing the parts emit while receiving their first
        // values reaches ProcessEvent.
        WeakEventListener::Listen(EVENT_NONE, editor->swatch, editor, &ForwardToColorEdit);
        WeakEventListener::Listen(EVENT_WIDGETACTION, editor->vectorEdit, editor, &ForwardToColorEdit);
        return editor;
    }

    Vec4 ColorEdit::GetColor(int index) const
    {
        return index == 0 ? editedColor : Widget::GetColor(index);
    }

    // Index 0 means the edited colour, as in GetColor; other indexes keep the base behaviour.
    void ColorEdit::SetColor(float r, float g, float b, float a, int index, int transition)
    {
        if (index != 0)
        {
            Widget::SetColor(r, g, b, a, index, transition);
            return;
        }
        editedColor = Vec4(r, g, b, a);
        // The swatch is created after the spinners, so once it exists they do too.
        if (!swatch)
            return;
        // A NaN channel leaves no colour to show, so the swatch turns fully transparent. The NaN
        // still goes to its spinner below and stays in editedColor.
        const bool mixed = std::isnan(r) || std::isnan(g) || std::isnan(b) || std::isnan(a);
        if (mixed)
            swatch->SetColor(0.0f, 0.0f, 0.0f, 0.0f, WIDGETCOLOR_BACKGROUND, transition);
        else
            swatch->SetColor(r, g, b, a, WIDGETCOLOR_BACKGROUND, transition);
        const float channels[] = {r, g, b, a};
        // Runs over the spinners present, so alpha is skipped when it has none. Values are not
        // rounded here: 0.5 is passed as 127.5.
        for (int i = 0; i < vectorEdit->count; ++i)
            vectorEdit->spinners[size_t(i)]->SetValue(double(channels[i]) * 255.0);
    }

    void ColorEdit::UpdateLayout()
    {
        // The base goes first because PlaceParts reads the size it settles; SetShape keeps the
        // same order.
        Widget::UpdateLayout();
        PlaceParts();
    }

    void ColorEdit::SetShape(int x, int y, int width, int height)
    {
        Widget::SetShape(x, y, width, height);
        PlaceParts();
    }

    // Wide editors show the swatch at the left of the channels; narrow ones give the channels the whole width.
    void ColorEdit::PlaceParts()
    {
        if (!vectorEdit)
            return;
        const auto ui = GetInterface();
        const float s = ui ? ui->GetScale() : 1.0f;
        // The limit grows with the interface scale: at 1.5 the editor needs 210 pixels to show the
        // swatch.
        const bool wide = float(size.x) >= 140.0f * s;
        swatch->SetHidden(!wide);
        const int left = wide ? swatch->size.x : 0;
        vectorEdit->SetShape(left, 0, size.x - left, size.y);
    }

    bool ColorEdit::HasAlpha() const
    {
        return vectorEdit->count == 4;
    }

    // A spinner's channel as a whole number; an empty spinner counts 0.
    int ColorEdit::Channel(int index) const
    {
        const double value = vectorEdit->spinners[size_t(index)]->GetValue();
        // NaN is caught before the conversion, as turning it into an int is undefined. Truncation
        // makes 127.9 count as 127.
        return std::isnan(value) ? 0 : int(std::trunc(value));
    }

    bool ColorEdit::ProcessEvent(const Event& event)
    {
        // Both parts share this handler, so the source has to be compared as well as the event.
        // Anything unmatched returns true.
        if (event.source == swatch && event.id == EVENT_MOUSEDOWN)
            PressSwatch();
        else if (event.source == swatch && event.id == EVENT_MOUSEUP)
            ReleaseSwatch(event.position);
        else if (event.source == vectorEdit && event.id == EVENT_WIDGETACTION)
            return ChannelsChanged();
        return true;
    }

    void ColorEdit::PressSwatch()
    {
        const float a = editedColor.w;
        swatch->SetColor(a, a, a, a, WIDGETCOLOR_BORDER);
        pressOverlay->SetHidden(false);
    }

    void ColorEdit::ReleaseSwatch(const iVec2& at)
    {
        swatch->SetColor(vectorEdit->GetColor(WIDGETCOLOR_BORDER), WIDGETCOLOR_BORDER);
        pressOverlay->SetHidden(true);
        // Letting go outside the swatch cancels the click, but only after the pressed look has
        // been undone above.
        if (at.x < 0 || at.y < 0 || at.x >= swatch->size.x || at.y >= swatch->size.y)
            return;
        int rgb[3];
        for (int i = 0; i < 3; ++i)
        {
            const double value = vectorEdit->spinners[size_t(i)]->GetValue();
            // The values become bytes in the request below, where an unclamped 300 would wrap to
            // 44.
            rgb[i] = std::isnan(value) ? 0 : std::clamp(int(Round(value)), 0, 255);
        }
        const unsigned int chosen = RequestColor(uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2]));
        // The requester answers without alpha (0x00BBGGRR), so the colours compare without it.
        if (chosen == RequestCancelled || (chosen & 0x00FFFFFF) == Rgba(rgb[0], rgb[1], rgb[2], 0))
            return;
        const int r = Red(chosen), g = Green(chosen), b = Blue(chosen);
        // The requester supplies no alpha, so the spinner's value is kept, or 255 when there is no
        // alpha spinner.
        const int a = HasAlpha() ? Channel(3) : 255;
        swatch->SetColor(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, 1.0f, WIDGETCOLOR_BACKGROUND);
        const int channels[] = {r, g, b};
        for (int i = 0; i < 3; ++i)
            vectorEdit->spinners[size_t(i)]->SetValue(channels[i]);
        // Written after the spinners, so the complete colour stands even if setting them ran
        // ChannelsChanged in between.
        editedColor = Vec4(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f);
        Announce(r, g, b, a);
    }

    bool ColorEdit::ChannelsChanged()
    {
        // All channels are read again, not just the one edited, so an empty spinner turns into a
        // definite 0 in editedColor.
        const int r = Channel(0), g = Channel(1), b = Channel(2);
        const int a = HasAlpha() ? Channel(3) : 255;
        editedColor = Vec4(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f);
        // The swatch is drawn opaque whatever the alpha, which shows only in its spinner and in
        // the event.
        swatch->SetColor(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, 1.0f, WIDGETCOLOR_BACKGROUND);
        Announce(r, g, b, a);
        return false;
    }

    void ColorEdit::Announce(int r, int g, int b, int a)
    {
        // Alpha fills the top byte, so values from 128 up make the number negative: opaque red,
        // 0xFF0000FF, is sent as -16776961. Receivers must treat it as unsigned bits.
        EmitEvent(EVENT_WIDGETACTION, SharedFromThis(), int32_t(Rgba(r, g, b, a)));
    }
}
