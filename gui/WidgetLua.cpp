/*
 * Registers the widget classes, their creation functions and their constants in one Lua state,
 * mostly as small lambdas that adapt script arguments to native calls. Widget::BindClass drives
 * the work, and the helpers in the unnamed namespace each add one group of globals to the state it
 * is given. Script objects arrive as sol::object and pass through LuaObjectAs, which turns them
 * into typed shared pointers before the native call. Text is rebuilt as WString on the way in and
 * as std::string on the way out, and item indices shift between Lua's 1-based and the native
 * 0-based count.
 */
#include "gui/Widget.h"

#include "core/Print.h"
#include "gui/Interface.h"
#include "gui/LuaObjectCast.h"
#include "gui/Button.h"
#include "gui/ComboBox.h"
#include "gui/ButtonStrip.h"
#include "gui/ScrollPanel.h"
#include "gui/Spinner.h"
#include "gui/VectorEdit.h"
#include "gui/ColorEdit.h"
#include "gui/PathEdit.h"
#include "gui/FlowGraph.h"
#include "gui/PropertyGrid.h"
#include "gui/SplitterPanel.h"
#include "gui/Label.h"
#include "gui/ListBox.h"
#include "gui/Menu.h"
#include "gui/Panel.h"
#include "gui/ProgressBar.h"
#include "gui/Slider.h"
#include "gui/Tabber.h"
#include "gui/TextArea.h"
#include "gui/TextField.h"
#include "gui/TreeView.h"
#include "image/Icon.h"
#include "image/Pixmap.h"
#include "image/Texture.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

#include <algorithm>
#include <string>
#include <utility>

namespace Vornek
{
    namespace
    {
        // Used by GetText and GetItemText, while the text property goes through Narrow, so the two
        // routes can return different bytes for one string. Code unit 233, for example, comes back
        // as two bytes from here and as one from Narrow. A script that compares or stores text has
        // to stay with one route.
        std::string Utf8(const WString& text)
        {
            return std::string(text.ToUtf8String());
        }

        // The widget's text as 8-bit text, one byte per code unit ("?" above 255).
        std::string Narrow(const WString& text)
        {
            return std::string(text.ToAnsiString());
        }

        // Replaces the children with a list from a script. A list that would make the widget its own ancestor is
        // refused whole; children taken from another parent leave it, dropped children become parentless.
        void SetKids(Widget& widget, const std::vector<std::shared_ptr<Widget>>& kids)
        {
            // The whole list is checked before the first link changes, so a refused list leaves
            // the tree as it was. This relies on RuntimeError not returning. Keep new checks in
            // this loop and mutations after it.
            for (const auto& kid : kids)
            {
                // A null entry has to be caught here, because the later loops dereference each kid
                // without testing it.
                if (!kid)
                    RuntimeError("Widget list must not hold nil.");
                // The walk starts at the widget itself and climbs to the root, so a list holding
                // the widget is refused as well as one holding an ancestor. With A over B over C,
                // setting C's kids to {A} visits C, B, then A, and stops there with the error.
                for (auto walk = std::static_pointer_cast<Widget>(widget.SharedFromThis()); walk;
                     walk = walk->GetParent())
                {
                    if (walk == kid)
                        RuntimeError("A widget cannot be moved into its own subtree.");
                }
            }
            // The parent links are compared and stored as shared pointers, so the reference is
            // first turned into one.
            const auto self = std::static_pointer_cast<Widget>(widget.SharedFromThis());
            // Old children missing from the new list lose their parent link. This runs while
            // widget.kids still holds the old list, the only place here that names them. Children
            // present in both lists are left alone.
            for (const auto& old : widget.kids)
            {
                if (std::find(kids.begin(), kids.end(), old) == kids.end())
                    old->parent.reset();
            }
            for (const auto& kid : kids)
            {
                // The former parent is read before the link is overwritten, as afterwards nothing
                // here could tell which list still holds the kid.
                const auto previous = kid->GetParent();
                // A kid already under this widget is skipped, since the assignment below replaces
                // that list anyway. For a kid from elsewhere, the entry in the former parent's
                // list must go, or two widgets would list the same child.
                if (previous && previous != self)
                    std::erase(previous->kids, kid);
                kid->parent = self;
            }
            // The script's order becomes the child order. If the widget held {A, B} and gets {B,
            // C} with C under P, then A ends without a parent, P no longer lists C, and the result
            // is {B, C}.
            widget.kids = kids;
            widget.Redraw();
        }

        // Accepts either a Lua boolean or a number. The boolean test comes first because Lua does
        // not convert booleans to numbers, so true could not be read as 1. A number is cast to
        // WidgetState without a range check; the WIDGETSTATE globals hold the values meant for it,
        // and GetState returns the state as such a number.
        void SetState(Widget& w, const sol::object& state)
        {
            if (state.is<bool>())
                w.SetState(state.as<bool>());
            else
                w.SetState(WidgetState(state.as<int>()));
        }

        // Shorter overloads fill in fixed defaults: FindChild searches recursively, SetRange steps
        // by 1.0, GetPosition is not global, SetColor uses alpha 1.0 and index 0, SelectNode
        // selects, and AddItem adds unselected. Item indices lose one on the way in and gain one
        // on the way out, so SelectItem(1) reaches the native call as 0, and a native result of 0
        // from AddItem is returned as 1. No range is checked here, so a script's 0 goes on as -1.
        // A new item method must apply the same shift.
        void BindWidgetClass(sol::state& lua)
        {
            // Scripts cannot construct a Widget through this type; instances come from the Create
            // functions. The members bound by pointer (style, blocks, range) are read and written
            // directly, with no setter call and no redraw from here. The lambda getters for kids,
            // items, position and size return by value, so a script that edits the result changes
            // a copy. To change the children it has to assign a full list to kids, which runs
            // SetKids. Assigning text or pixmap likewise goes through SetText or SetPixmap, the
            // latter with alignment 0 and filter 1.
            lua.new_usertype<Widget>(
                "WidgetClass", sol::base_classes, sol::bases<Object>(), "new", sol::no_constructor,
                "FindChild",
                sol::overload([](Widget& w, const std::string& name, bool recursive) { return w.FindChild(WString(name), recursive); },
                              [](Widget& w, const std::string& name) { return w.FindChild(WString(name), true); }),
                "style", &Widget::style,
                "Paint",
                sol::overload([](Widget& w) { w.Paint(); },
                              [](Widget& w, int x, int y, int width, int height) { w.Paint(x, y, width, height); }),
                "GetParent", [](const Widget& w) { return w.GetParent(); },
                "text",
                sol::property([](const Widget& w) { return Narrow(w.text); },
                              [](Widget& w, const std::string& utf8) { w.SetText(WString(utf8)); }),
                "SetRange",
                sol::overload([](Widget& w, double minimum, double maximum) { w.SetRange(minimum, maximum, 1.0); },
                              [](Widget& w, double minimum, double maximum, double step) { w.SetRange(minimum, maximum, step); }),
                "SetPadding", [](Widget& w, int l, int r, int t, int b) { w.SetPadding(l, r, t, b); },
                "SetFontScale", [](Widget& w, float scale) { w.SetFontScale(scale); },
                "SetParent",
                sol::overload([](Widget& w, const sol::object& parent, int index) { w.SetParent(LuaObjectAs<Widget>(parent), index); },
                              [](Widget& w, const sol::object& parent) { w.SetParent(LuaObjectAs<Widget>(parent)); }),
                "pixmap",
                sol::property([](const Widget& w) { return w.GetPixmap(); },
                              [](Widget& w, const sol::object& p) { w.SetPixmap(LuaObjectAs<Pixmap>(p), 0, 1); }),
                "SetPixmap",
                sol::overload([](Widget& w, const sol::object& p, int alignment, int filter) { w.SetPixmap(LuaObjectAs<Pixmap>(p), alignment, filter); },
                              [](Widget& w, const sol::object& p, int alignment) { w.SetPixmap(LuaObjectAs<Pixmap>(p), alignment, 1); },
                              [](Widget& w, const sol::object& p) { w.SetPixmap(LuaObjectAs<Pixmap>(p), 0, 1); }),
                "SetTexture",
                sol::overload([](Widget& w, const sol::object& t, int alignment) { w.SetTexture(LuaObjectAs<Texture>(t), alignment); },
                              [](Widget& w, const sol::object& t) { w.SetTexture(LuaObjectAs<Texture>(t), 0); }),
                "GetPixmap", [](const Widget& w) { return w.GetPixmap(); },
                "blocks", &Widget::blocks,
                "SetText", [](Widget& w, const std::string& utf8) { w.SetText(WString(utf8)); },
                "GetText", [](const Widget& w) { return Utf8(w.GetText(false)); },
                "SetColor",
                sol::overload([](Widget& w, float r, float g, float b, float a, int index) { w.SetColor(r, g, b, a, index, 0); },
                              [](Widget& w, float r, float g, float b, float a) { w.SetColor(r, g, b, a, 0, 0); },
                              [](Widget& w, float r, float g, float b) { w.SetColor(r, g, b, 1.0f, 0, 0); },
                              [](Widget& w, const Vec4& c, int index) { w.SetColor(c.x, c.y, c.z, c.w, index, 0); },
                              [](Widget& w, const Vec4& c) { w.SetColor(c.x, c.y, c.z, c.w, 0, 0); }),
                "GetPosition",
                sol::overload([](const Widget& w, bool global) { return w.GetPosition(global); },
                              [](const Widget& w) { return w.GetPosition(false); }),
                "position", sol::readonly_property([](const Widget& w) { return w.position; }),
                "size", sol::readonly_property([](const Widget& w) { return w.size; }),
                "SetCursor", [](Widget& w, int cursor) { w.SetCursor(MouseCursor(cursor)); },
                "SetShape", [](Widget& w, int x, int y, int width, int height) { w.SetShape(x, y, width, height); },
                "SetItemText", [](Widget& w, int index, const std::string& utf8) { w.SetItemText(index - 1, WString(utf8)); },
                "SetIcon",
                sol::overload([](Widget& w, const sol::object& i, int alignment, float scale) { w.SetIcon(LuaObjectAs<Icon>(i), alignment, scale); },
                              [](Widget& w, const sol::object& i, int alignment) { w.SetIcon(LuaObjectAs<Icon>(i), alignment, 1.0f); },
                              [](Widget& w, const sol::object& i) { w.SetIcon(LuaObjectAs<Icon>(i), 0, 1.0f); }),
                "SetState", &SetState,
                "GetState", [](const Widget& w) { return int(w.GetState()); },
                "GetSize", [](const Widget& w) { return w.GetSize(); },
                "AddNode",
                sol::overload([](Widget& w, const std::string& s, const sol::object& i) { return w.AddNode(WString(s), LuaObjectAs<Icon>(i)); },
                              [](Widget& w, const std::string& s) { return w.AddNode(WString(s), nullptr); }),
                "Collapsed", [](const Widget& w) { return w.Collapsed(); },
                "Expand", [](Widget& w) { w.Expand(); },
                "GetItemText", [](Widget& w, int index) { return Utf8(w.GetItemText(index - 1)); },
                "Collapse", [](Widget& w) { w.Collapse(); },
                "SelectText", [](Widget& w, int start, int end) { w.SelectText(start, end); },
                "SetProgress", [](Widget& w, double x) { w.SetProgress(x); },
                "SetLayout", [](Widget& w, int l, int r, int t, int b) { w.SetLayout(l, r, t, b); },
                "RemoveItem", [](Widget& w, int index) { w.RemoveItem(index - 1); },
                "GetSelectedNode", [](Widget& w) { return w.GetSelectedNode(); },
                "AddItem",
                sol::overload([](Widget& w, const std::string& s, bool selected) { return w.AddItem(WString(s), selected) + 1; },
                              [](Widget& w, const std::string& s) { return w.AddItem(WString(s), false) + 1; }),
                "ClearItems", [](Widget& w) { w.ClearItems(); },
                "SetHidden", [](Widget& w, bool hide) { w.SetHidden(hide); },
                "ClientSize", [](const Widget& w) { return w.ClientSize(); },
                "Redraw", [](Widget& w) { w.Redraw(); },
                "range", &Widget::range,
                "GetRange", [](const Widget& w) { return w.GetRange(); },
                "SetFontBold", [](Widget& w, bool bold) { w.SetFontBold(bold); },
                "Activate", [](Widget& w) { w.Activate(); },
                "items", sol::readonly_property([](const Widget& w) { return w.items; }),
                "SetValue", [](Widget& w, double x) { w.SetValue(x); },
                "GetValue", [](const Widget& w) { return w.GetValue(); },
                "kids", sol::property([](const Widget& w) { return w.kids; }, &SetKids),
                "GetSelectedItem", [](const Widget& w) { return w.GetSelectedItem() + 1; },
                "SelectItem", [](Widget& w, int index) { w.SelectItem(index - 1); },
                "SelectNode",
                sol::overload([](Widget& w, const sol::object& n, bool select) { w.SelectNode(LuaObjectAs<Widget>(n), select); },
                              [](Widget& w, const sol::object& n) { w.SelectNode(LuaObjectAs<Widget>(n), true); }),
                "GetHidden", [](const Widget& w, bool recursive) { return w.GetHidden(recursive); });
        }

        // Types with members of their own register themselves through their BindClass; those
        // registered inline add nothing, and scripts reach only what they inherit. Both Widget and
        // Object are listed as bases because sol does not discover indirect bases: with Widget
        // alone, a cast or lookup that needs Object would fail.
        void BindKinds(sol::state& lua)
        {
            lua.new_usertype<Button>("ButtonClass", sol::base_classes, sol::bases<Widget, Object>());
            ComboBox::BindClass(&lua);
            lua.new_usertype<Label>("LabelClass", sol::base_classes, sol::bases<Widget, Object>());
            ListBox::BindClass(&lua);
            ButtonStrip::BindClass(&lua);
            ScrollPanel::BindClass(&lua);
            SplitterPanel::BindClass(&lua);
            Spinner::BindClass(&lua);
            VectorEdit::BindClass(&lua);
            ColorEdit::BindClass(&lua);
            PathEdit::BindClass(&lua);
            FlowGraph::BindClass(&lua);
            PropertyGrid::BindClass(&lua);
            lua.new_usertype<Panel>("PanelClass", sol::base_classes, sol::bases<Widget, Object>());
            lua.new_usertype<ProgressBar>("ProgressBarClass", sol::base_classes, sol::bases<Widget, Object>());
            lua.new_usertype<Slider>("SliderClass", sol::base_classes, sol::bases<Widget, Object>());
            lua.new_usertype<TextField>("TextFieldClass", sol::base_classes, sol::bases<Widget, Object>());
            lua.new_usertype<Tabber>("TabberClass", sol::base_classes, sol::bases<Widget, Object>());
        }

        // Turns a script value into a button's parent and raises an error when the cast gives no
        // widget. Both CreateButton overloads use it, so a missing parent stops the call before a
        // button is created. The other creation functions pass the cast result on without this
        // test.
        std::shared_ptr<Widget> ButtonParent(const sol::object& parent)
        {
            auto widget = LuaObjectAs<Widget>(parent);
            if (!widget)
                RuntimeError("Parent must not be NULL");
            return widget;
        }

        // Each function exists with and without a trailing style, and the short form passes 0.
        // Results are converted to shared_ptr<Widget> before they reach Lua, because sol picks the
        // binding from the static type: scripts thus get the same WidgetClass interface whichever
        // kind was created.
        void BindCreation(sol::state& lua)
        {
            // The usertype is named WidgetClass, which leaves the global name Widget free for this
            // cast. Registering the type as Widget would make the two overwrite each other.
            lua.set_function("Widget", [](const sol::object& object) { return LuaObjectAs<Widget>(object); });
            lua.set_function(
                "CreateButton",
                sol::overload(
                    [](const std::string& text, int x, int y, int w, int h, const sol::object& parent, int style) {
                        return std::shared_ptr<Widget>(CreateButton(WString(text), x, y, w, h, ButtonParent(parent), style));
                    },
                    [](const std::string& text, int x, int y, int w, int h, const sol::object& parent) {
                        return std::shared_ptr<Widget>(CreateButton(WString(text), x, y, w, h, ButtonParent(parent), 0));
                    }));
            lua.set_function(
                "CreateLabel",
                sol::overload(
                    [](const std::string& text, int x, int y, int w, int h, const sol::object& parent, int style) {
                        return std::shared_ptr<Widget>(CreateLabel(WString(text), x, y, w, h, LuaObjectAs<Widget>(parent), style));
                    },
                    [](const std::string& text, int x, int y, int w, int h, const sol::object& parent) {
                        return std::shared_ptr<Widget>(CreateLabel(WString(text), x, y, w, h, LuaObjectAs<Widget>(parent), 0));
                    }));
            lua.set_function(
                "CreatePanel",
                sol::overload(
                    [](int x, int y, int w, int h, const sol::object& parent, int style) {
                        return std::shared_ptr<Widget>(CreatePanel(x, y, w, h, LuaObjectAs<Widget>(parent), style));
                    },
                    [](int x, int y, int w, int h, const sol::object& parent) {
                        return std::shared_ptr<Widget>(CreatePanel(x, y, w, h, LuaObjectAs<Widget>(parent), 0));
                    }));
            lua.set_function(
                "CreateProgressBar",
                sol::overload(
                    [](int x, int y, int w, int h, const sol::object& parent, int style) {
                        return std::shared_ptr<Widget>(CreateProgressBar(x, y, w, h, LuaObjectAs<Widget>(parent), style));
                    },
                    [](int x, int y, int w, int h, const sol::object& parent) {
                        return std::shared_ptr<Widget>(CreateProgressBar(x, y, w, h, LuaObjectAs<Widget>(parent), 0));
                    }));
            lua.set_function(
                "CreateSlider",
                sol::overload(
                    [](int x, int y, int w, int h, const sol::object& parent, int style) {
                        return std::shared_ptr<Widget>(CreateSlider(x, y, w, h, LuaObjectAs<Widget>(parent), style));
                    },
                    [](int x, int y, int w, int h, const sol::object& parent) {
                        return std::shared_ptr<Widget>(CreateSlider(x, y, w, h, LuaObjectAs<Widget>(parent), 0));
                    }));
        }

        // Unlike the functions in BindCreation, the short forms here leave the style argument out,
        // so the default in the C++ declaration applies. Changing that default changes what
        // scripts get.
        void BindTextFieldCreation(sol::state& lua)
        {
            lua.set_function(
                "CreateTextField",
                sol::overload(
                    [](int x, int y, int w, int h, const sol::object& parent, int style) {
                        return std::shared_ptr<Widget>(CreateTextField(x, y, w, h, LuaObjectAs<Widget>(parent), style));
                    },
                    [](int x, int y, int w, int h, const sol::object& parent) {
                        return std::shared_ptr<Widget>(CreateTextField(x, y, w, h, LuaObjectAs<Widget>(parent)));
                    }));
            lua.set("TEXTFIELD_DEFAULT", int(TEXTFIELD_DEFAULT));
            lua.set("TEXTFIELD_READONLY", int(TEXTFIELD_READONLY));
            // Second spelling of the constant above with the same value, so scripts may use either
            // name.
            lua.set("TEXTFIELD_READ_ONLY", int(TEXTFIELD_READONLY));
            lua.set("TEXTFIELD_PASSWORD", int(TEXTFIELD_PASSWORD));
            lua.set_function(
                "CreateTabber",
                sol::overload(
                    [](int x, int y, int w, int h, const sol::object& parent, int style) {
                        return std::shared_ptr<Widget>(CreateTabber(x, y, w, h, LuaObjectAs<Widget>(parent), style));
                    },
                    [](int x, int y, int w, int h, const sol::object& parent) {
                        return std::shared_ptr<Widget>(CreateTabber(x, y, w, h, LuaObjectAs<Widget>(parent)));
                    }));
            lua.set("TABBER_DEFAULT", int(TABBER_DEFAULT));
        }

        // Publishes the constants as plain integer globals. To add one, add a row to a table; the
        // loops need no change.
        void BindConstants(sol::state& lua)
        {
            // The values convert to int implicitly, which works for unscoped enumerators and
            // integers. A scoped enumerator would need an explicit cast in its row.
            const std::pair<const char*, int> colors[] = {
                {"WIDGETCOLOR_BACKGROUND", WIDGETCOLOR_BACKGROUND},
                {"WIDGETCOLOR_SUNKEN", WIDGETCOLOR_SUNKEN},
                {"WIDGETCOLOR_BORDER", WIDGETCOLOR_BORDER},
                {"WIDGETCOLOR_FOREGROUND", WIDGETCOLOR_FOREGROUND},
                {"WIDGETCOLOR_SELECTION", WIDGETCOLOR_SELECTION},
                {"WIDGETCOLOR_HIGHLIGHT", WIDGETCOLOR_HIGHLIGHT},
                {"WIDGETCOLOR_SELECTEDTEXT", WIDGETCOLOR_SELECTEDTEXT},
                {"WIDGETCOLOR_SLIDERARROW", WIDGETCOLOR_SLIDERARROW},
                {"WIDGETCOLOR_SLIDERTRACK", WIDGETCOLOR_SLIDERTRACK},
                {"WIDGETCOLOR_SLIDERTRACKHOVERED", WIDGETCOLOR_SLIDERTRACKHOVERED},
                {"WIDGETCOLOR_MENUBORDER", WIDGETCOLOR_MENUBORDER},
                {"WIDGETCOLOR_POPUP", WIDGETCOLOR_POPUP},
            };
            for (const auto& [name, value] : colors)
                lua.set(name, value);
            // The TEXT_ values are tested as separate bits when text is placed, so a script can
            // combine a horizontal and a vertical one. The table's order has no effect, as each
            // row sets its own global.
            const std::pair<const char*, int> styles[] = {
                {"PANEL_DEFAULT", PANEL_DEFAULT}, {"PANEL_BORDER", PANEL_BORDER}, {"PANEL_GROUP", PANEL_GROUP},
                {"LABEL_LEFT", LABEL_LEFT},       {"LABEL_DEFAULT", LABEL_DEFAULT}, {"LABEL_TOP", LABEL_TOP},
                {"LABEL_CENTER", LABEL_CENTER},   {"LABEL_RIGHT", LABEL_RIGHT},   {"LABEL_MIDDLE", LABEL_MIDDLE},
                {"BUTTON_DEFAULT", BUTTON_DEFAULT}, {"BUTTON_TOGGLE", BUTTON_TOGGLE}, {"BUTTON_RADIO", BUTTON_RADIO},
                {"BUTTON_CHECKBOX", BUTTON_CHECKBOX}, {"BUTTON_OK", BUTTON_OK}, {"BUTTON_CANCEL", BUTTON_CANCEL},
                {"BUTTON_TOOLBAR", BUTTON_TOOLBAR}, {"SLIDER_TRACKBAR", SLIDER_TRACKBAR},
                {"SLIDER_HORIZONTAL", SLIDER_HORIZONTAL}, {"SLIDER_DEFAULT", SLIDER_DEFAULT},
                {"SLIDER_SCROLLBAR", SLIDER_SCROLLBAR}, {"SLIDER_STEPPER", SLIDER_STEPPER},
                {"SLIDER_VERTICAL", SLIDER_VERTICAL}, {"PROGRESSBAR_DEFAULT", PROGRESSBAR_DEFAULT},
                {"LABEL_BOTTOM", LABEL_BOTTOM},   {"LABEL_BORDER", LABEL_BORDER}, {"TEXT_LEFT", TEXT_LEFT},
                {"TEXT_CENTER", TEXT_CENTER},     {"TEXT_RIGHT", TEXT_RIGHT},     {"TEXT_TOP", TEXT_TOP},
                {"TEXT_MIDDLE", TEXT_MIDDLE},     {"TEXT_BOTTOM", TEXT_BOTTOM},
            };
            for (const auto& [name, value] : styles)
                lua.set(name, value);
        }
    }

    // Entry point for the whole set: one call registers the state constants, the item type, the
    // widget types, the creation functions and the style constants. The pointer is dereferenced
    // without a test, so it must not be null, and the lambdas registered here capture nothing, so
    // they depend on no other object staying alive.
    void Widget::BindClass(sol::state* lua)
    {
        lua->set("WIDGETSTATE_SELECTED", int(WIDGETSTATE_SELECTED));
        lua->set("WIDGETSTATE_UNSELECTED", int(WIDGETSTATE_UNSELECTED));
        lua->set("WIDGETSTATE_INDETERMINATE", int(WIDGETSTATE_INDETERMINATE));
        WidgetItem::BindClass(lua);
        // The base type is registered ahead of the kinds that name it in their base lists; keep a
        // new kind below this line.
        BindWidgetClass(*lua);
        TreeView::BindClass(lua);
        BindKinds(*lua);
        Menu::BindClass(lua);
        TextArea::BindClass(lua);
        BindCreation(*lua);
        BindTextFieldCreation(*lua);
        BindConstants(*lua);
    }
}
