#pragma once

#include "core/Event.h"
#include "gui/Widget.h"
#include "math/Vec2.h"
#include "math/Vec3.h"

#include <map>
#include <vector>

namespace sol
{
    class state;
}

namespace Vornek
{
    class Button;
    class Icon;
    class PropertyGroup;
    class ScrollPanel;

    // An inspector: a vertically scrolling list of named, collapsible groups of rows, each row a name and an editor
    // chosen by the property's kind. The grid keeps no values: the editors hold them. Every user edit comes out as
    // one EVENT_WIDGETACTION from the grid whose text is "group:property" and whose extra object is the editor
    // (data, position and size are the editor's own). Setting values through the SetProperty... family emits no
    // event of the grid's own. Optionally an "Add Component" button sits under the last group.
    class PropertyGrid : public Widget
    {
    public:
        PropertyGrid();
        ~PropertyGrid() override;

        // Arranges the groups again when the height changed; a width change alone is followed by the anchors.
        void UpdateLayout() override;

        // Stacks the visible headers and rows and tells the scroll panel the height they take.
        virtual void Arrange();
        // The group of that name when one exists (the icon is then ignored), else a new one at the bottom.
        virtual std::shared_ptr<PropertyGroup> AddGroup(const WString& name, std::shared_ptr<Icon> icon = nullptr);
        virtual std::shared_ptr<PropertyGroup> GetGroup(const WString& name);
        virtual void SetPropertyState(const WString& group, const WString& name, bool state);
        // A checkbox also shows "<different>", "False" or "True" for -1, 0 and 1.
        virtual void SetPropertyState(const WString& group, const WString& name, int state);
        // Empties every component of a vector property.
        virtual void SetPropertyMixed(const WString& group, const WString& name);
        virtual void SetPropertyValue(const WString& group, const WString& name, const WString& value);
        virtual void SetPropertyValue(const WString& group, const WString& name, const Vec4& value);
        virtual void SetPropertyValue(const WString& group, const WString& name, const Vec3& value);
        virtual void SetPropertyValue(const WString& group, const WString& name, const Vec2& value);
        virtual void SetPropertyValue(const WString& group, const WString& name, double value);
        // Lists select the item (-1 for an index outside them), checkboxes take the state, others the value.
        virtual void SetPropertyValue(const WString& group, const WString& name, int value);
        virtual void SetPropertyValue(const WString& group, const WString& name, float value);
        // Only an index from -1 to the item count - 1 changes anything.
        virtual void SelectPropertyItem(const WString& group, const WString& name, int index);
        virtual void SetPropertyText(const WString& group, const WString& name, const WString& text);

        // Handles the wheel over headers and rows and turns the editors' actions into the grid's own.
        bool ProcessEvent(const Event& event);
        // Has the grid handle events `id` of `source` (the grid is held weakly).
        void Watch(EventId id, const std::shared_ptr<Object>& source);
        // Records which group an editor belongs to and watches its actions.
        void RegisterEditor(const std::shared_ptr<Widget>& editor, const std::shared_ptr<PropertyGroup>& group);

        // Publishes "PropertyGridClass", "PropertyGroupClass", "PropertyClass", "CreatePropertyGrid" and the
        // PROPERTY_ kinds.
        static void BindClass(sol::state* lua);

        // Unscaled width of the label column.
        int labelWidth = 100;
        std::vector<std::shared_ptr<PropertyGroup>> groups;
        std::shared_ptr<ScrollPanel> scrollPanel;
        std::shared_ptr<Button> addComponentButton;
        std::map<std::weak_ptr<Widget>, std::weak_ptr<PropertyGroup>, std::owner_less<std::weak_ptr<Widget>>>
            editorOwners;

    private:
        std::shared_ptr<Widget> EditorOf(const WString& group, const WString& name);
        void SetVector(const WString& group, const WString& name, const float* values, int count);
        void CentreAddComponentButton();
        WString PropertyPathOf(const std::shared_ptr<Widget>& editor) const;
    };

    std::shared_ptr<PropertyGrid> CreatePropertyGrid(int x, int y, int width, int height,
                                                     std::shared_ptr<Widget> parent, int style = 0,
                                                     bool addComponentButton = false);
}
