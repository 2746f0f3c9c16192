/*
 * Holds the widgets of one property row, and hides or shows the row through its panel, which must
 * therefore not be null.
 */
#include "gui/Property.h"

#include "gui/Label.h"
#include "gui/Panel.h"

namespace Vornek
{
    Property::Property(const WString& name, std::shared_ptr<Panel> row, std::shared_ptr<Label> label,
                       std::shared_ptr<Widget> editor, int kind)
        : name(name), row(std::move(row)), label(std::move(label)), editor(std::move(editor)), kind(kind)
    {
    }

    Property::~Property() = default;

    void Property::SetHidden(bool hidden)
    {
        row->SetHidden(hidden);
    }
}
