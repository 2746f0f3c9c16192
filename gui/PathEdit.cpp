/*
 * Lays out a path field with its buttons in one row and turns button presses into path changes.
 * Presses reach ProcessEvent through the listeners set up in CreatePathEdit, and it then clears
 * the path, opens the file requester or reports the star button. Path changes made here go through
 * SetText first and Announce second, because Announce sends whatever the widget's text holds at
 * that moment. SetText, SetFontScale and SetColor use the child widgets unchecked, so they need an
 * editor built by CreatePathEdit.
 */
#include "gui/PathEdit.h"

#include "core/Desktop.h"
#include "core/Events.h"
#include "core/Paths.h"
#include "gui/Button.h"
#include "gui/TextField.h"
#include "gui/WeakEventListener.h"
#include "image/Icon.h"

namespace Vornek
{
    namespace
    {
        // The filter group the requester starts on: past the last one, so the requester keeps its own choice.
        constexpr int AnyFilterGroup = 999999;

        bool ForwardToPathEdit(Object& editor, const Event& event)
        {
            // The listeners in this document that use this function are registered with a PathEdit
            // as their target, which the cast depends on.
            return static_cast<PathEdit&>(editor).ProcessEvent(event);
        }
    }

    PathEdit::PathEdit() = default;

    PathEdit::~PathEdit() = default;

    std::shared_ptr<PathEdit> CreatePathEdit(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                             int style)
    {
        auto editor = std::make_shared<PathEdit>();
        editor->Initialize(WString(), x, y, width, height, std::move(parent), style);
        const int h = height;
        const int buttons = 1 + ((style & PATHEDIT_CLEAR) ? 1 : 0) + ((style & PATHEDIT_STAR) ? 1 : 0);
        // Buttons are squares as wide as the editor is high, and the field gets the rest. At
        // 300x20 with both optional buttons the field is 240 wide and the buttons start at 240,
        // 260 and 280.
        const int tw = width - h * buttons;
        editor->textField = CreateTextField(0, 0, tw, h, editor, TEXTFIELD_READONLY);
        editor->textField->SetLayout(1, 1, 1, 1);
        editor->browseButton = CreateButton(WString("..."), tw, 0, h, h, editor, BUTTON_DEFAULT);
        int next = tw + h;
        if (style & PATHEDIT_CLEAR)
        {
            editor->clearButton = CreateButton(WString(), next, 0, h, h, editor, BUTTON_DEFAULT);
            if (const auto cross = LoadIcon(AppDir() + "/Icons/cross.svg"))
                editor->clearButton->SetIcon(cross, 0, 1.0f);
            next += h;
        }
        if (style & PATHEDIT_STAR)
            editor->starButton = CreateButton(WString("*"), next, 0, h, h, editor, BUTTON_DEFAULT);
        // The "..." caption is removed only once the folder icon has loaded, so the button is
        // never left blank.
        if (const auto folder = LoadIcon(AppDir() + "/Icons/icons8-folder.svg"))
        {
            editor->browseButton->SetIcon(folder, 0, 1.0f);
            editor->browseButton->SetText(WString());
            editor->browseButton->SetColor(0.75f, 0.75f, 0.75f, 1.0f, WIDGETCOLOR_FOREGROUND, 0);
        }
        editor->browseButton->SetLayout(0, 1, 1, 0);
        // Buttons that the style left out are null and are skipped.
        for (const auto& button : {editor->browseButton, editor->clearButton, editor->starButton})
            if (button)
                WeakEventListener::Listen(EVENT_WIDGETACTION, button, editor, &ForwardToPathEdit);
        return editor;
    }

    // Keeps the visible field and the widget's own text equal. It sends no event itself; Browse
    // and ProcessEvent call Announce afterwards.
    void PathEdit::SetText(const WString& newtext)
    {
        textField->SetText(newtext);
        text = newtext;
    }

    void PathEdit::SetFontScale(float scale)
    {
        textField->SetFontScale(scale);
        browseButton->SetFontScale(scale);
    }

    void PathEdit::SetColor(float r, float g, float b, float a, int index, int transition)
    {
        textField->SetColor(r, g, b, a, index, transition);
        browseButton->SetColor(r, g, b, a, index, transition);
    }

    void PathEdit::SetFileFilter(const WString& newfilter)
    {
        filter = newfilter;
    }

    // Returns false once one of the editor's own buttons has been handled, and true for events it
    // does not deal with.
    bool PathEdit::ProcessEvent(const Event& event)
    {
        if (event.id != EVENT_WIDGETACTION)
            return true;
        // The null check matters because an event without a source would otherwise equal a button
        // that was never created.
        if (starButton && event.source == starButton)
            Announce(1);
        else if (clearButton && event.source == clearButton)
        {
            SetText(WString());
            Announce(0);
        }
        else if (event.source == browseButton)
            Browse();
        else
            return true;
        return false;
    }

    void PathEdit::Browse()
    {
        const bool save = (style & PATHEDIT_SAVE) != 0;
        const WString chosen =
            RequestFile(WString(save ? "Save File" : "Open File"), text, filter, AnyFilterGroup, save);
        // An empty result or the path already shown changes nothing, so no event is sent.
        if (chosen.empty() || chosen == text)
            return;
        SetText(chosen);
        Announce(0);
    }

    void PathEdit::Announce(int data)
    {
        EmitEvent(EVENT_WIDGETACTION, SharedFromThis(), data, 0, 0, 0, 0, nullptr, text);
    }
}
