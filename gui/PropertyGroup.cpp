/*
 * Builds the rows of one collapsible section and keeps its state, while the grid does the
 * stacking. AddProperty makes a row panel inside the content panel, with the label as first child
 * and the editor as second, and the colour methods find their editor by that order. Hiding,
 * expanding and collapsing set their flag first and then ask the grid to arrange, through a weak
 * pointer that may have expired.
 */
#include "gui/PropertyGroup.h"
#include "gui/LinkLabel.h"

#include "gui/Button.h"
#include "gui/ColorEdit.h"
#include "gui/ComboBox.h"
#include "gui/Interface.h"
#include "gui/Label.h"
#include "gui/Panel.h"
#include "gui/PathEdit.h"
#include "gui/Property.h"
#include "gui/PropertyGrid.h"
#include "gui/Spinner.h"
#include "gui/TextField.h"
#include "gui/VectorEdit.h"
#include "math/ScalarMath.h"

namespace Vornek
{
    PropertyGroup::PropertyGroup() = default;

    PropertyGroup::~PropertyGroup() = default;

    int PropertyGroup::GetPropertyKind(const WString& propertyName)
    {
        // The map's operator[] yields 0 for an unknown name, below the first kind, 1, and also
        // stores that entry, which is why the method is not const.
        return kinds[propertyName];
    }

    void PropertyGroup::ArrangeGrid()
    {
        if (const auto owner = grid.lock())
            owner->Arrange();
    }

    void PropertyGroup::SetHidden(bool hide)
    {
        if (hidden == hide)
            return;
        hidden = hide;
        ArrangeGrid();
    }

    // Matches the text of the first child, so changing a label's text changes what is found. With
    // duplicate names the earliest row wins.
    std::shared_ptr<Widget> PropertyGroup::RowWithLabel(const WString& propertyName) const
    {
        for (const auto& row : contentPanel->kids)
            if (!row->kids.empty() && row->kids[0]->GetText() == propertyName)
                return row;
        return nullptr;
    }

    bool PropertyGroup::SetPropertyColor(const WString& propertyName, const Vec4& color)
    {
        const auto row = RowWithLabel(propertyName);
        if (!row)
            return false;
        if (row->kids.size() > 1)
            if (const auto editor = std::dynamic_pointer_cast<ColorEdit>(row->kids[1]))
                editor->SetColor(color, 0, 0);
        return true;
    }

    Vec4 PropertyGroup::GetPropertyColor(const WString& propertyName)
    {
        const auto row = RowWithLabel(propertyName);
        if (!row || row->kids.size() < 2)
            return Vec4(0, 0, 0, 0);
        return row->kids[1]->GetColor(0);
    }

    void PropertyGroup::ShowArrow(bool expandedArrow)
    {
        if (const auto ui = arrowPanel->GetInterface())
            arrowPanel->SetIcon(expandedArrow ? ui->treeexpanded : ui->treecollapsed, 0, 0.5f);
    }

    void PropertyGroup::Expand()
    {
        if (expanded)
            return;
        expanded = true;
        ShowArrow(true);
        ArrangeGrid();
        const auto parent = contentPanel->GetParent();
        // A collapsed panel is not anchored on the right, so its width may be out of date. If it
        // was 300 and the parent's client width has since grown to 400, it takes 400 here before
        // the anchor goes back.
        const int width = parent ? parent->ClientSize().x : contentPanel->size.x;
        contentPanel->SetShape(contentPanel->position.x, contentPanel->position.y, width, contentPanel->size.y);
        contentPanel->SetLayout(1, 1, 1, 0);
        contentPanel->SetHidden(false);
    }

    void PropertyGroup::Collapse()
    {
        if (!expanded)
            return;
        expanded = false;
        ShowArrow(false);
        contentPanel->SetHidden(true);
        // While hidden it stops following the right edge.
        contentPanel->SetLayout(1, 0, 1, 0);
        ArrangeGrid();
    }

    void PropertyGroup::Toggle()
    {
        if (expanded)
            Collapse();
        else
            Expand();
    }

    void PropertyGroup::Clear()
    {
        // A copy, because detaching a row can change the parent's list of kids during the loop.
        const auto rows = contentPanel->kids;
        for (const auto& row : rows)
            row->SetParent(nullptr);
        properties.clear();
    }

    std::shared_ptr<Property> PropertyGroup::GetProperty(const WString& propertyName) const
    {
        for (const auto& property : properties)
            if (property->name == propertyName)
                return property;
        return nullptr;
    }

    std::shared_ptr<Widget> PropertyGroup::CreateEditor(int kind, int style, int indent, int x, int width,
                                                        int height, const std::shared_ptr<Panel>& row) const
    {
        const auto ui = row->GetInterface();
        const float s = ui ? ui->GetScale() : 1.0f;
        switch (kind)
        {
        case PROPERTY_NUMBER:
            return CreateSpinner(x, 0, Round(60.0f * s), height, row, style);
        case PROPERTY_VEC2:
            // An added bit tells the vector kinds apart: 1, 2 and 4 for two, three and four
            // components. The caller's own style bits are kept.
            return CreateVectorEdit(x, 0, width, height, row, style | 1);
        case PROPERTY_VEC3:
            return CreateVectorEdit(x, 0, width, height, row, style | 2);
        case PROPERTY_VEC4:
            return CreateVectorEdit(x, 0, width, height, row, style | 4);
        case PROPERTY_COLOR:
            return CreateColorEdit(x, 0, width, height, row, style);
        case PROPERTY_BOOLEAN:
            return CreateButton(WString("False"), x, 4, contentPanel->size.x - indent, Round(28.0f * s), row,
                                BUTTON_CHECKBOX);
        case PROPERTY_CHOICE:
            return CreateComboBox(x, 0, width, height, row, style);
        case PROPERTY_FILE:
            return CreatePathEdit(x, 0, width, height, row, style | 1);
        case PROPERTY_PATH:
            return CreatePathEdit(x, 0, width, height, row, style);
        case PROPERTY_LABEL:
        {
            auto label = CreateLabel(WString(), x, 0, width, height, row, LABEL_MIDDLE);
            label->SetInteractive(false);
            return label;
        }
        case PROPERTY_LINK:
            return CreateLinkLabel(WString(), x, 0, width, height, row, LABEL_MIDDLE);
        default:
            // PROPERTY_TEXT and PROPERTY_STRING end up here along with unknown kinds; the given
            // style is not used.
            return CreateTextField(x, 0, width, height, row, TEXTFIELD_DEFAULT);
        }
    }

    std::shared_ptr<Property> PropertyGroup::AddProperty(const WString& propertyName, int kind, int style)
    {
        const auto owner = grid.lock();
        const auto ui = contentPanel->GetInterface();
        const float s = ui ? ui->GetScale() : 1.0f;
        const int x0 = Round((name.empty() ? 8.0f : 22.0f) * s);
        const int rowH = Round(28.0f * s);
        const int gap = Round(4.0f * s);
        const int lw = Round(float(owner ? owner->labelWidth : 100) * s);
        const int margin = Round(6.0f * s);
        // Counted before the new row joins the kids. At scale 1 the third row starts at 2 * (28 +
        // 4) = 64, or at 36 when the property name is empty.
        int y = (rowH + gap) * int(contentPanel->kids.size());
        if (propertyName.empty())
            y -= rowH;
        kinds[propertyName] = kind;

        auto row = CreatePanel(0, y, contentPanel->size.x - 2, rowH, contentPanel);
        if (owner)
            owner->Watch(EVENT_MOUSEWHEEL, row);
        row->SetColor(0.0f, 0.0f, 0.0f, 0.0f, WIDGETCOLOR_BACKGROUND);
        row->SetLayout(1, 1, 1, 0);
        const iVec2 client = row->ClientSize();
        // Must be created before the editor: RowWithLabel reads the name from child 0, and the
        // colour methods take child 1 as the editor.
        auto label = CreateLabel(propertyName, x0, 0, lw, client.y - 1, row, LABEL_MIDDLE);
        label->SetInteractive(false);
        label->SetLayout(1, 0, 1, 0);

        // At scale 1, in a named group with labelWidth 100 and a client width of 300, the editor
        // starts at 122 and is 300 - 6 - 100 - 22 = 172 wide, which leaves the margin of 6 on the
        // right.
        auto editor = CreateEditor(kind, style, x0, x0 + lw, client.x - margin - lw - x0, client.y - 1, row);
        // A spinner keeps its fixed width of 60 scaled units, so only the other editors are
        // anchored to the right edge.
        if (kind == PROPERTY_NUMBER)
            editor->SetLayout(1, 0, 1, 0);
        else
            editor->SetLayout(1, 1, 1, 0);

        // The content panel ends one gap below the new row: 64 + 28 + 4 = 96 for a named third
        // row.
        contentPanel->SetShape(contentPanel->position.x, contentPanel->position.y, contentPanel->size.x,
                               y + rowH + gap);
        // SharedFromThis needs the group to be owned by a shared pointer already, so rows cannot
        // be added from its constructor.
        if (owner)
            owner->RegisterEditor(editor, std::static_pointer_cast<PropertyGroup>(SharedFromThis()));
        auto property = std::make_shared<Property>(propertyName, row, label, editor, kind);
        properties.push_back(property);
        return property;
    }
}
