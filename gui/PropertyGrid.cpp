/*
 * Builds a scrolling stack of collapsible property groups and carries values to and from the
 * editors in their rows. AddGroup makes a group's widgets, adds it to the list and calls Arrange,
 * which places the groups in list order. The setters look up an editor by group and property name
 * through EditorOf and do nothing when there is none. In the other direction, RegisterEditor
 * watches an editor, and ProcessEvent sends its events on in the grid's name, with a path built by
 * PropertyPathOf.
 */
#include "gui/PropertyGrid.h"

#include "core/Events.h"
#include "gui/Button.h"
#include "gui/ColorEdit.h"
#include "gui/ComboBox.h"
#include "gui/Interface.h"
#include "gui/Label.h"
#include "gui/ListBox.h"
#include "gui/Panel.h"
#include "gui/Property.h"
#include "gui/PropertyGroup.h"
#include "gui/ScrollPanel.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/TextField.h"
#include "gui/VectorEdit.h"
#include "gui/WeakEventListener.h"
#include "math/ScalarMath.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    namespace
    {
        constexpr int AddComponentWidth = 160;
        constexpr int AddComponentHeight = 30;
        constexpr int HeaderLabelWidth = 200;
        constexpr int ArrowWidth = 20;
        constexpr int ArrowHeight = 28;

        bool ForwardToGrid(Object& grid, const Event& event)
        {
            // Watch registers the grid itself as the target, which this cast depends on.
            return static_cast<PropertyGrid&>(grid).ProcessEvent(event);
        }

        bool ToggleGroup(Object& group, const Event&)
        {
            // AddGroup registers the group, not the grid, as the target of the header's listener,
            // so the cast is to PropertyGroup.
            static_cast<PropertyGroup&>(group).Toggle();
            return true;
        }

        float ScaleOf(const Widget& widget)
        {
            const auto ui = widget.GetInterface();
            return ui ? ui->GetScale() : 1.0f;
        }

        // Lists that select by index: combo and list boxes.
        bool SelectsItems(const Widget& editor)
        {
            return dynamic_cast<const ComboBox*>(&editor) || dynamic_cast<const ListBox*>(&editor);
        }
    }

    PropertyGrid::PropertyGrid() = default;

    PropertyGrid::~PropertyGrid() = default;

    std::shared_ptr<PropertyGrid> CreatePropertyGrid(int x, int y, int width, int height,
                                                     std::shared_ptr<Widget> parent, int style,
                                                     bool addComponentButton)
    {
        auto grid = std::make_shared<PropertyGrid>();
        grid->labelWidth = 100;
        grid->Initialize(WString(), x, y, width, height, std::move(parent), style);
        grid->scrollPanel = CreateScrollPanel(0, 0, width, height, grid, style);
        grid->scrollPanel->SetLayout(1, 1, 1, 1);
        // The button is a child of the scrolled content, so it moves along with the groups. It
        // sits at 0, 0 until the first Arrange puts it below them.
        if (addComponentButton)
            grid->addComponentButton = CreateButton(WString("Add Component"), 0, 0, AddComponentWidth,
                                                    AddComponentHeight, grid->scrollPanel->content, 0);
        return grid;
    }

    void PropertyGrid::Watch(EventId id, const std::shared_ptr<Object>& source)
    {
        WeakEventListener::Listen(id, source, SharedFromThis(), &ForwardToGrid);
    }

    void PropertyGrid::RegisterEditor(const std::shared_ptr<Widget>& editor,
                                      const std::shared_ptr<PropertyGroup>& group)
    {
        // Remembers the group for PropertyPathOf, which finds no path for an editor that was not
        // registered.
        editorOwners[editor] = group;
        Watch(EVENT_WIDGETACTION, editor);
        // Selections are watched as well as actions, since ProcessEvent reports both as actions.
        Watch(EVENT_WIDGETSELECT, editor);
    }

    // Compares the header label's text, while PropertyPathOf writes the group's name field.
    // AddGroup gives both the same value; changing only one of them would make lookups and
    // reported paths disagree.
    std::shared_ptr<PropertyGroup> PropertyGrid::GetGroup(const WString& name)
    {
        for (const auto& group : groups)
            if (group->headerLabel->GetText() == name)
                return group;
        return nullptr;
    }

    std::shared_ptr<PropertyGroup> PropertyGrid::AddGroup(const WString& name, std::shared_ptr<Icon> icon)
    {
        const auto ui = scrollPanel->GetInterface();
        const auto& content = scrollPanel->content;
        // Asking for a name that exists returns that group and ignores the icon, which keeps names
        // unique for GetGroup.
        if (auto existing = GetGroup(name))
            return existing;
        // Starts the new group below the lowest content panel. Arrange moves named groups anyway,
        // but it takes an unnamed group's place from the header position set here.
        int y = 0;
        for (const auto& group : groups)
            y = std::max(y, group->contentPanel->position.y + group->contentPanel->size.y);
        const float s = ScaleOf(*scrollPanel);
        const int headerHeight = int(28.0f * s);

        auto group = std::make_shared<PropertyGroup>();
        group->name = name;
        group->grid = std::static_pointer_cast<PropertyGrid>(SharedFromThis());
        auto& header = group->header;
        header = CreateButton(WString(), 0, y, content->size.x, headerHeight, content, 0);
        header->SetCornerRadius(0);
        header->SetColor(header->GetColor(WIDGETCOLOR_RAISED), WIDGETCOLOR_BACKGROUND);
        header->SetColor(header->GetColor(WIDGETCOLOR_BORDER), WIDGETCOLOR_SELECTION);
        header->SetLayout(1, 1, 1, 0);
        // The arrow takes the first 20 units of the header and an icon the next 20, so the label
        // starts at 44 with an icon and at 24 without one.
        const int labelX = icon ? int(44.0f * s) : int(24.0f * s);
        group->headerLabel = CreateLabel(name, labelX, 0, HeaderLabelWidth, headerHeight, header, LABEL_MIDDLE);
        group->headerLabel->SetFontBold(true);
        // The label, and below it the arrow and icon, are made non-interactive so that a press on
        // them goes to the header button, which toggles the group.
        group->headerLabel->SetInteractive(false);
        WeakEventListener::Listen(EVENT_WIDGETACTION, header, group, &ToggleGroup);

        group->arrowPanel = CreatePanel(0, 0, ArrowWidth, ArrowHeight, header);
        group->arrowPanel->SetColor(0.0f, 0.0f, 0.0f, 0.0f, WIDGETCOLOR_BACKGROUND);
        if (ui)
            group->arrowPanel->SetIcon(ui->treeexpanded, 0, 0.5f);
        group->arrowPanel->SetInteractive(false);
        if (icon)
        {
            group->iconPanel = CreatePanel(int(20.0f * s), 0, int(20.0f * s), int(28.0f * s), header);
            group->iconPanel->SetColor(0.0f, 0.0f, 0.0f, 0.0f, WIDGETCOLOR_BACKGROUND);
            group->iconPanel->SetIcon(icon, 0, 1.0f);
            group->iconPanel->SetInteractive(false);
        }
        // The height of 2 is only a start; Arrange sets the height from the rows once the group is
        // expanded.
        group->contentPanel = CreatePanel(0, y + headerHeight, content->size.x, 2, content);
        group->contentPanel->SetLayout(1, 1, 1, 0);
        group->contentPanel->SetColor(0.0f, 0.0f, 0.0f, 0.0f, WIDGETCOLOR_BACKGROUND);

        // The wheel is watched on both the header and the content, so that ProcessEvent can scroll
        // the list from either.
        Watch(EVENT_MOUSEWHEEL, group->contentPanel);
        Watch(EVENT_MOUSEWHEEL, header);
        // Must come before Arrange, which places only the groups in this list.
        groups.push_back(group);
        Arrange();
        return group;
    }

    // Recomputes the stack from top to bottom, with y as the next free position, and finally gives
    // the scroll panel the total height. It has to run again after a change to a row's visibility
    // or a group's state, because positions are not kept up to date in between.
    void PropertyGrid::Arrange()
    {
        scrollPanel->BeginUpdate();
        const float s = ScaleOf(*this);
        const int gap = Round(4.0f * s);
        const int pitch = Round(28.0f * s) + gap;
        const int w = ClientSize().x;
        const bool outset = (style & 1) != 0;
        // The outset style starts at -1, which puts the first header's top border just outside as
        // well.
        int y = outset ? -1 : 0;
        for (const auto& group : groups)
        {
            // Stacks the visible rows inside the content panel; hidden ones leave no gap. At scale
            // 1 the pitch is 28 + 4 = 32, so three rows sit at 4, 36 and 68 and the content is 100
            // high.
            int d = gap;
            for (const auto& property : group->properties)
            {
                if (property->row->GetHidden())
                    continue;
                property->row->SetShape(0, d, property->row->size.x, property->row->size.y);
                d += pitch;
            }
            const auto& header = group->header;
            const auto& content = group->contentPanel;
            // A group without a name shows no header, but the header's stored position still
            // anchors its content.
            if (group->name.empty())
            {
                header->SetHidden(true);
                if (group->expanded)
                {
                    content->SetShape(0, header->position.y, content->size.x, d);
                    y = content->position.y + content->size.y;
                }
                else
                    y = header->position.y - 1;
            }
            else if (group->hidden)
            {
                // The continue leaves y unchanged, so the next group moves up into this place, and
                // it skips the line below that would show the content again.
                header->SetHidden(true);
                content->SetHidden(true);
                continue;
            }
            else
            {
                // The outset style lets the header's side borders fall just outside the visible area.
                if (outset)
                    header->SetShape(-1, y, w + 2, header->size.y);
                else
                    header->SetShape(0, y, w, header->size.y);
                const int bottom = header->position.y + header->size.y;
                // A collapsed group takes up its header less one pixel, so that neighbouring
                // headers overlap by a line: one at y = 0 and 28 high puts the next at 27.
                if (group->expanded)
                {
                    content->SetShape(0, bottom, content->size.x, d);
                    y = content->position.y + content->size.y;
                }
                else
                    y = bottom - 1;
                header->SetHidden(false);
            }
            // Content is only shown here. That of a collapsed group is left as it was, so whoever
            // collapses a group has to hide it.
            if (group->expanded)
                content->SetHidden(false);
        }
        // A hidden button takes up no room at the end of the list.
        const bool button = addComponentButton && !addComponentButton->GetHidden();
        if (button)
        {
            y += gap;
            addComponentButton->SetShape(addComponentButton->position.x, y, addComponentButton->size.x,
                                         addComponentButton->size.y);
            CentreAddComponentButton();
            y = addComponentButton->position.y + addComponentButton->size.y + gap;
        }
        scrollPanel->SetContentSize(scrollPanel->size.x, y);
        // The scroll bar may have come or gone, changing the width to centre in.
        if (button)
            CentreAddComponentButton();
        scrollPanel->EndUpdate();
    }

    // Changes only x: a button 160 wide in a client area of 400 goes to 120.
    void PropertyGrid::CentreAddComponentButton()
    {
        const auto& button = addComponentButton;
        const int x = (scrollPanel->content->ClientSize().x - button->size.x) / 2;
        button->SetShape(x, button->position.y, button->size.x, button->size.y);
    }

    void PropertyGrid::UpdateLayout()
    {
        // The height is noted before the base class resizes the grid, and only a changed height
        // leads to a new Arrange. The scroll panel is tested because CreatePropertyGrid
        // initializes the grid before creating it.
        const int height = size.y;
        Widget::UpdateLayout();
        if (size.y != height && scrollPanel)
            Arrange();
    }

    // Gives null for an unknown group or property, which the setters below treat as nothing to do.
    std::shared_ptr<Widget> PropertyGrid::EditorOf(const WString& group, const WString& name)
    {
        const auto found = GetGroup(group);
        if (!found)
            return nullptr;
        const auto property = found->GetProperty(name);
        return property ? property->editor : nullptr;
    }

    void PropertyGrid::SetPropertyState(const WString& group, const WString& name, bool state)
    {
        // The 1 or 0 is an int and so picks the int overload; passing the bool on would call this
        // method again without end.
        SetPropertyState(group, name, state ? 1 : 0);
    }

    void PropertyGrid::SetPropertyState(const WString& group, const WString& name, int state)
    {
        const auto editor = EditorOf(group, name);
        if (!editor)
            return;
        editor->SetState(WidgetState(state));
        // Only buttons show their state as text. A state other than the three below leaves the
        // caption as it is.
        if (!dynamic_cast<Button*>(editor.get()))
            return;
        if (state == WIDGETSTATE_INDETERMINATE)
            editor->SetText(WString("<different>"));
        else if (state == WIDGETSTATE_UNSELECTED)
            editor->SetText(WString("False"));
        else if (state == WIDGETSTATE_SELECTED)
            editor->SetText(WString("True"));
    }

    // Puts NaN into each spinner of a vector editor, a value that no real component equals. Other
    // editors are left alone.
    void PropertyGrid::SetPropertyMixed(const WString& group, const WString& name)
    {
        const auto editor = std::dynamic_pointer_cast<VectorEdit>(EditorOf(group, name));
        if (!editor)
            return;
        for (const auto& spinner : editor->spinners)
            if (spinner)
                spinner->SetValue(NAN);
    }

    void PropertyGrid::SetPropertyValue(const WString& group, const WString& name, const WString& value)
    {
        // Only text fields take this overload; SetPropertyText sets the text of an editor of any
        // type.
        if (const auto field = std::dynamic_pointer_cast<TextField>(EditorOf(group, name)))
            field->SetText(value);
    }

    // Shared by the Vec2, Vec3 and Vec4 setters. The loop does not compare count with the number
    // of spinners, so count must not exceed the slots in the editor; slots that are null are
    // skipped. A colour editor needs at least three values and gets alpha 1 when there is no
    // fourth.
    void PropertyGrid::SetVector(const WString& group, const WString& name, const float* values, int count)
    {
        const auto editor = EditorOf(group, name);
        if (const auto vector = std::dynamic_pointer_cast<VectorEdit>(editor))
        {
            for (int i = 0; i < count; ++i)
                if (const auto& spinner = vector->spinners[size_t(i)])
                    spinner->SetValue(values[i]);
        }
        else if (const auto color = std::dynamic_pointer_cast<ColorEdit>(editor); color && count >= 3)
            color->SetColor(values[0], values[1], values[2], count == 4 ? values[3] : 1.0f, 0, 0);
    }

    void PropertyGrid::SetPropertyValue(const WString& group, const WString& name, const Vec4& value)
    {
        const float values[] = {value.x, value.y, value.z, value.w};
        SetVector(group, name, values, 4);
    }

    void PropertyGrid::SetPropertyValue(const WString& group, const WString& name, const Vec3& value)
    {
        const float values[] = {value.x, value.y, value.z};
        SetVector(group, name, values, 3);
    }

    void PropertyGrid::SetPropertyValue(const WString& group, const WString& name, const Vec2& value)
    {
        if (!std::dynamic_pointer_cast<VectorEdit>(EditorOf(group, name)))
            return;
        const float values[] = {value.x, value.y};
        SetVector(group, name, values, 2);
    }

    void PropertyGrid::SetPropertyValue(const WString& group, const WString& name, double value)
    {
        if (const auto editor = EditorOf(group, name))
            editor->SetValue(value);
    }

    void PropertyGrid::SetPropertyValue(const WString& group, const WString& name, float value)
    {
        SetPropertyValue(group, name, double(value));
    }

    void PropertyGrid::SetPropertyValue(const WString& group, const WString& name, int value)
    {
        const auto editor = EditorOf(group, name);
        if (!editor)
            return;
        // An index out of range becomes -1 instead of being ignored: with three items, 5 selects
        // -1.
        if (SelectsItems(*editor))
            editor->SelectItem(value >= -1 && value < editor->CountItems() ? value : -1);
        else if (dynamic_cast<Button*>(editor.get()))
            editor->SetState(WidgetState(value));
        else
            editor->SetValue(value);
    }

    // Unlike the int overload of SetPropertyValue, an index out of range leaves the selection as
    // it is.
    void PropertyGrid::SelectPropertyItem(const WString& group, const WString& name, int index)
    {
        const auto editor = EditorOf(group, name);
        if (editor && index >= -1 && index < editor->CountItems())
            editor->SelectItem(index);
    }

    void PropertyGrid::SetPropertyText(const WString& group, const WString& name, const WString& text)
    {
        if (const auto editor = EditorOf(group, name))
            editor->SetText(text);
    }

    // "group:property" for an editor of a row, the property's name being its row's label (the editor's previous
    // sibling).
    WString PropertyGrid::PropertyPathOf(const std::shared_ptr<Widget>& editor) const
    {
        // An editor that was never registered, or whose group no longer exists, gives an empty
        // path.
        const auto owner = editorOwners.find(editor);
        const auto group = owner == editorOwners.end() ? nullptr : owner->second.lock();
        const auto row = editor->GetParent();
        if (!group || !row)
            return WString();
        const auto& siblings = row->kids;
        const auto at = std::find(siblings.begin(), siblings.end(), editor);
        // An editor that comes first in its row has no label before it. This is why a row must
        // hold its label directly in front of the editor.
        if (at == siblings.end() || at == siblings.begin())
            return WString();
        // With a group named "Physics" and a label "Mass" the result is "Physics:Mass".
        return group->name + WString(":") + (*(at - 1))->GetText();
    }

    // Scrolls on wheel events and returns false for them; for everything else it returns true,
    // including editor events that it has sent on.
    bool PropertyGrid::ProcessEvent(const Event& event)
    {
        if (event.id == EVENT_MOUSEWHEEL)
        {
            // The wheel goes to the scroll bar only while that is visible, so a list without a
            // visible bar does not move.
            const auto& bar = scrollPanel->scrollbars[1];
            if (!bar->GetHidden())
                bar->MouseWheel(event.data, event.position.x, event.position.y);
            return false;
        }
        if (event.id != EVENT_WIDGETACTION && event.id != EVENT_WIDGETSELECT)
            return true;
        const auto editor = std::dynamic_pointer_cast<Widget>(event.source);
        if (!editor)
            return true;
        // Keeps a checkbox's True or False caption in step with the state the event reports.
        if (dynamic_cast<Button*>(editor.get()) && (editor->style & BUTTON_CHECKBOX))
            editor->SetText(WString(event.data == 1 ? "True" : "False"));
        // Works on a copy, so the editor's own event stays unchanged. The copy names the grid as
        // its source and carries the editor as extra, and a selection becomes an action, so
        // listeners on the grid need to watch only one event.
        Event copy = event;
        copy.id = EVENT_WIDGETACTION;
        copy.source = SharedFromThis();
        copy.extra = editor;
        // Without a path the copy keeps the text that came with the editor's event.
        if (const WString path = PropertyPathOf(editor); !path.empty())
            copy.text = path;
        EmitEvent(copy);
        return true;
    }
}
