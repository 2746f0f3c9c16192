/*
 * Builds an editor of two to four number spinners with captions and makes it act as one widget.
 * CreateVectorEdit sets the component count, creates the parts and registers a weak listener on
 * each spinner. Spinner events then reach ProcessEvent, which recolours the caption on focus
 * changes and sends the event on in the editor's own name. Changes of size or layout go to the
 * base class first and then to PlaceParts, which divides the width among the cells.
 */
#include "gui/VectorEdit.h"

#include "core/Events.h"
#include "gui/Interface.h"
#include "gui/Label.h"
#include "gui/Spinner.h"
#include "gui/WeakEventListener.h"
#include "gui/WithoutChildren.h"
#include "math/ScalarMath.h"

namespace Vornek
{
    namespace
    {
        const Vec4 CaptionGrey(0.5f, 0.5f, 0.5f, 1.0f);

        // The cast is unchecked; it holds because CreateVectorEdit registers this handler only
        // with an editor as its target.
        bool ForwardToEditor(Object& editor, const Event& event)
        {
            return static_cast<VectorEdit&>(editor).ProcessEvent(event);
        }

        int ComponentCount(int style)
        {
            // Four is tested first, so a style with both bits, 1 | 4 = 5, gives four components.
            // With neither bit there are three.
            if (style & VECTOREDIT_FOUR)
                return 4;
            return (style & VECTOREDIT_TWO) ? 2 : 3;
        }

        const char* Caption(int style, int component)
        {
            static const char* const xyzw[] = {"X", "Y", "Z", "W"};
            static const char* const uvw[] = {"U", "V", "W", ""};
            return (style & VECTOREDIT_UVW) ? uvw[component] : xyzw[component];
        }
    }

    VectorEdit::VectorEdit() = default;

    VectorEdit::~VectorEdit() = default;

    std::shared_ptr<VectorEdit> CreateVectorEdit(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                                 int style)
    {
        auto editor = std::make_shared<VectorEdit>();
        // The editor needs its interface before it gets parts, because a child widget refuses to
        // initialize under a parent without one.
        editor->Initialize(WString(), x, y, width, height, std::move(parent), style);
        editor->count = ComponentCount(style);
        const int spinnerstyle = (style & VECTOREDIT_INTEGER) ? SPINNER_INTEGER : SPINNER_DECIMAL;
        for (int i = 0; i < editor->count; ++i)
        {
            auto spinner = CreateSpinner(0, 0, 100, height, editor, spinnerstyle);
            auto label = CreateLabel(WString(Caption(style, i)), 0, 0, 100, height, editor, LABEL_MIDDLE);
            spinner->SetColor(0.8f, 0.8f, 0.8f, 1.0f, WIDGETCOLOR_FOREGROUND);
            label->SetColor(CaptionGrey, WIDGETCOLOR_FOREGROUND);
            // Listens for every event id; ProcessEvent does the sorting. The spinner is passed on
            // here before it is moved into the array below, after which the local pointer is
            // empty.
            WeakEventListener::Listen(EVENT_NONE, spinner, editor, &ForwardToEditor);
            editor->spinners[size_t(i)] = std::move(spinner);
            editor->labels[size_t(i)] = std::move(label);
        }
        editor->UpdateLayout();
        return editor;
    }

    void VectorEdit::SetRange(double minimum, double maximum, double newstep)
    {
        Widget::SetRange(minimum, maximum, newstep);
        for (int i = 0; i < count; ++i)
            spinners[size_t(i)]->SetRange(minimum, maximum, newstep);
    }

    // The captions are left out, since their colour shows the focus.
    void VectorEdit::SetColor(const Vec4& newcolor, int index, int transition)
    {
        for (int i = 0; i < count; ++i)
            spinners[size_t(i)]->SetColor(newcolor, index, 0);
        Widget::SetColor(newcolor, index, transition);
    }

    void VectorEdit::UpdateLayout()
    {
        WithoutChildren(*this, [this] { Widget::UpdateLayout(); });
        PlaceParts();
    }

    // PlaceParts reads the editor's size, so it must follow the base call that sets it.
    void VectorEdit::SetShape(int x, int y, int width, int height)
    {
        WithoutChildren(*this, [&] { Widget::SetShape(x, y, width, height); });
        PlaceParts();
    }

    // Each cell holds, from its left edge, a gap, the caption and the spinner; narrow cells drop the captions.
    void VectorEdit::PlaceParts()
    {
        // The base class can ask for a layout before the first spinner has been stored.
        if (!spinners[0])
            return;
        const auto ui = GetInterface();
        const float s = ui ? ui->GetScale() : 1.0f;
        const int gap = Round(4.0f * s);
        const int minCell = Round(60.0f * s);
        // At scale 1, a width of 300 with three components gives cells of 100: the first caption
        // is at 4, its spinner at 16 and 84 wide. A width of 150 gives cells of 50, below 60, so
        // the captions go and the first spinner is at 4 and 46 wide.
        const bool captions = size.x / count >= minCell;
        const int captionWidth = captions ? Round(12.0f * s) : 0;
        for (int i = 0; i < count; ++i)
        {
            const auto& spinner = spinners[size_t(i)];
            // Each left edge is computed from the full width, so rounding errors do not add up:
            // 200 pixels in three cells start at 0, 67 and 133.
            const int x = Round(float(size.x) * float(i) / float(count)) + captionWidth + gap;
            spinner->SetShape(x, 0, Round(float(size.x) / float(count)) - captionWidth - gap, size.y);
            const auto& label = labels[size_t(i)];
            if (captions)
                label->SetShape(x - captionWidth, 0, captionWidth, size.y);
            label->SetHidden(!captions);
        }
    }

    int VectorEdit::ComponentOf(const std::shared_ptr<Object>& source) const
    {
        for (int i = 0; i < count; ++i)
            if (spinners[size_t(i)] == source)
                return i;
        return -1;
    }

    bool VectorEdit::ProcessEvent(const Event& event)
    {
        const int i = ComponentOf(event.source);
        // True lets an event travel on. Sources other than the spinners, and ids not listed below,
        // pass untouched.
        if (i < 0)
            return true;
        switch (event.id)
        {
        case EVENT_WIDGETACTION:
            break;
        case EVENT_WIDGETGAINFOCUS:
            labels[size_t(i)]->SetColor(GetColor(WIDGETCOLOR_SELECTION), WIDGETCOLOR_FOREGROUND);
            break;
        case EVENT_WIDGETLOSEFOCUS:
            labels[size_t(i)]->SetColor(CaptionGrey, WIDGETCOLOR_FOREGROUND);
            break;
        default:
            return true;
        }
        // The spinner's event ends here and the editor's takes its place, so outside listeners
        // need to know only the editor.
        EmitEvent(event.id, SharedFromThis());
        return false;
    }
}
