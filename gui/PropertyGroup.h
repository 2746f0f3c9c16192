#pragma once

#include "core/Object.h"
#include "core/WString.h"
#include "math/Vec4.h"

#include <map>
#include <memory>
#include <vector>

namespace Vornek
{
    class Button;
    class Label;
    class Panel;
    class Property;
    class PropertyGrid;
    class Widget;

    enum PropertyKind : int
    {
        PROPERTY_NUMBER = 1,
        PROPERTY_VEC2 = 2,
        PROPERTY_VEC3 = 3,
        PROPERTY_VEC4 = 4,
        PROPERTY_TEXT = 5,
        PROPERTY_COLOR = 6,
        PROPERTY_BOOLEAN = 7,
        PROPERTY_STRING = 8,
        PROPERTY_CHOICE = 9,
        PROPERTY_FILE = 10,
        PROPERTY_PATH = 11,
        PROPERTY_LABEL = 12,
        PROPERTY_LINK = 13,
    };

    // One collapsible section of a property grid: a header button with the name, an arrow and an optional icon, and
    // a content panel with one row per property. Made only by PropertyGrid::AddGroup; holds its grid weakly.
    class PropertyGroup : public Object
    {
    public:
        PropertyGroup();
        ~PropertyGroup() override;

        // 0 for a name never added.
        virtual int GetPropertyKind(const WString& name);
        virtual void SetHidden(bool hidden);
        // True when a row of that name exists (the colour is set only when its editor edits colours).
        virtual bool SetPropertyColor(const WString& name, const Vec4& color);
        // (0, 0, 0, 0) when no row has that name.
        virtual Vec4 GetPropertyColor(const WString& name);
        virtual void Expand();
        virtual void Collapse();
        virtual void Toggle();
        // Removes every row; the kinds stay recorded and the grid is not arranged again.
        virtual void Clear();

        // A row with a label and the editor of `kind` (PropertyKind; other values give a text field). The row takes
        // its place at the grid's next Arrange.
        std::shared_ptr<Property> AddProperty(const WString& name, int kind, int style = 0);
        std::shared_ptr<Property> GetProperty(const WString& name) const;

        bool hidden = false;
        WString name;
        bool expanded = true;
        std::weak_ptr<PropertyGrid> grid;
        std::shared_ptr<Button> header;
        std::shared_ptr<Label> headerLabel;
        std::shared_ptr<Panel> arrowPanel;
        std::shared_ptr<Panel> iconPanel;
        std::shared_ptr<Panel> contentPanel;
        std::map<WString, int> kinds;
        std::vector<std::shared_ptr<Property>> properties;

    private:
        std::shared_ptr<Widget> RowWithLabel(const WString& name) const;
        // `indent` is the label's x, `x` the editor's.
        std::shared_ptr<Widget> CreateEditor(int kind, int style, int indent, int x, int width, int height,
                                             const std::shared_ptr<Panel>& row) const;
        void ShowArrow(bool expandedArrow);
        void ArrangeGrid();
    };
}
