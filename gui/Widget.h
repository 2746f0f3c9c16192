#pragma once

#include "core/Object.h"
#include "core/WString.h"
#include "gui/WidgetBlock.h"
#include "gui/WidgetItem.h"
#include "gui/WindowStyle.h"
#include "math/Vec4.h"
#include "math/dVec2.h"
#include "math/iVec2.h"
#include "math/iVec4.h"

#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

namespace sol
{
    class state;
}

namespace Vornek
{
    class Entity;
    class Font;
    class Icon;
    class Interface;
    class Pixmap;
    class Sprite;
    class Texture;
    class Timer;
    class TreeViewNode;
    class Widget;

    using PixmapAlignment = int;
    using WidgetState = int;
    // A tree view's drop hook: gets the tree's own answer for dropping `dragged` at `position` (-1 before, 0 onto,
    // 1 after the target) and returns the answer that holds.
    using TreeViewDropCallback = bool (*)(std::shared_ptr<Widget> dragged, std::shared_ptr<TreeViewNode> target,
                                          int position, bool allowed);

    enum : int
    {
        WIDGETSTATE_UNSELECTED = 0,
        WIDGETSTATE_SELECTED = 1,
        WIDGETSTATE_INDETERMINATE = -1,
    };

    // Colour indexes shared by an interface's scheme and every widget's colour table.
    enum WidgetColor : int
    {
        WIDGETCOLOR_BACKGROUND = 0,
        WIDGETCOLOR_SUNKEN = 1,
        WIDGETCOLOR_RAISED = 2,
        WIDGETCOLOR_BORDER = 3,
        WIDGETCOLOR_FOREGROUND = 4,
        WIDGETCOLOR_SELECTION = 5,
        WIDGETCOLOR_HIGHLIGHT = 6,
        WIDGETCOLOR_SELECTEDTEXT = 7,
        WIDGETCOLOR_SLIDERARROW = 8,
        WIDGETCOLOR_SLIDERTRACK = 9,
        WIDGETCOLOR_SLIDERTRACKHOVERED = 10,
        WIDGETCOLOR_MENUBORDER = 11,
        WIDGETCOLOR_POPUP = 12,
        WIDGETCOLOR_COUNT = 13,
    };

    // Base of every element of a user interface. A node of a tree whose top-level widgets belong to one Interface;
    // it keeps geometry and anchors, items, value, text and state, default input behaviour and the drawing blocks
    // that each kind fills in Draw. Made by the factory of its kind, which calls Initialize. Main thread only.
    //
    // The virtual operations below are the contract the widget kinds override; keep their order and signatures.
    class Widget : public Object
    {
    public:
        using CharFilter = bool (*)(int character, std::shared_ptr<Object> extra);

        Widget();
        Widget(const Widget&) = delete;
        Widget& operator=(const Widget&) = delete;
        ~Widget() override;

        // --- Tree, life and scale ---
        virtual void UpdateClipRegion();
        virtual void ReleaseTree();
        virtual void DrawArea(int x, int y, int width, int height);
        virtual void UpdateScale();
        virtual bool HandleEnter();
        virtual bool HandleEscape();
        virtual void ResetColor(int index = -1);
        virtual void Hide();
        virtual void Show();
        virtual bool Initialize(const WString& text, int x, int y, int width, int height, std::shared_ptr<Interface> ui,
                                int style);
        virtual bool Initialize(const WString& text, int x, int y, int width, int height,
                                std::shared_ptr<Widget> parent, int style);
        // Fills the blocks; the rectangle is the dirty area in interface coordinates.
        virtual void Draw(int x, int y, int width, int height);

        // --- Input (Widget-relative coordinates) ---
        virtual void NonClientClick();
        virtual void MouseMove(int x, int y);
        virtual void MouseEnter(int x, int y);
        virtual void MouseLeave(int x, int y);
        virtual void MouseDown(int button, int x, int y);
        virtual void MouseUp(int button, int x, int y);
        virtual void LoseFocus();
        virtual void DoubleClick(int button, int x, int y);
        virtual void TripleClick(int button, int x, int y);
        virtual void GainFocus();
        // True when the widget used the key.
        virtual bool KeyDown(int key);
        virtual void KeyUp(int key);
        virtual void KeyChar(int character);
        virtual bool ActivateOkButton();
        virtual bool ActivateCancelButton();
        virtual void MouseWheelFine(float delta, int x, int y);

        // --- Blocks ---
        virtual int AddBlock(const std::vector<iVec2>& points, const Vec4& color);
        virtual int AddBlock(const WString& text, const iVec2& position, const iVec2& size, const Vec4& color,
                             int alignment = 0);
        virtual int AddBlock(const iVec2& position, const iVec2& size, const Vec4& color, bool wireframe = false,
                             float radius = 0.0f, float gradient = 1.0f);
        virtual int AddBlock(std::shared_ptr<Pixmap> pixmap, const iVec2& position, const Vec4& color);
        virtual int AddBlock(std::shared_ptr<Icon> icon, const iVec2& position, float scale, const Vec4& color);
        virtual void QueueRebuild(bool recursive);
        // A queued rebuild: the sprites of an interface in a world (through its InterfaceSprites), else the pixels.
        virtual void Build3D();
        // The world interface's halves of Build3D and UpdateDepth (gui/WidgetSprites.cpp).
        void BuildSprites();
        void UpdateSpriteDepths();

        virtual void SetPadding(int left, int right, int top, int bottom);
        virtual iVec4 GetPadding() const;
        virtual void MouseWheel(int delta, int x, int y);
        virtual void SetItemRange(int first, int count);
        virtual void SortItems();
        virtual int GetItemState(int index);
        virtual std::shared_ptr<Widget> GetNodeAtPoint(int x, int y);
        virtual void SetDropHighlight(std::shared_ptr<Widget> node);
        virtual void SetDropCallback(TreeViewDropCallback callback);
        virtual void UpdateHover();
        virtual void SetItemState(int index, int state);
        virtual void SetItemState(int index, bool selected);
        virtual void EnsureVisible(int index);
        virtual void Activate();
        virtual int FindItem(const WString& text, bool casesensitive = false);
        virtual void SetDraggable(bool draggable);
        virtual void RestoreColors();
        virtual std::shared_ptr<Widget> FindChild(const WString& name, bool recursive = false);
        virtual void SelectNode(std::shared_ptr<Widget> node, bool select = true);
        virtual std::shared_ptr<Widget> GetSelectedNode();
        virtual std::vector<std::shared_ptr<Widget>> GetSelectedNodes();
        virtual void SetParent(std::shared_ptr<Widget> parent, int index);
        virtual void SetParent(std::shared_ptr<Widget> parent);
        virtual void SetItemText(int index, const WString& text);
        virtual WString GetItemText(int index);
        virtual void SetItemExtra(int index, std::shared_ptr<Object> extra);
        virtual std::shared_ptr<Object> GetItemExtra(int index);
        virtual void SetItemIcon(int index, std::shared_ptr<Icon> icon, float scale = 1.0f);
        virtual void SetItemPixmap(int index, std::shared_ptr<Pixmap> pixmap);
        virtual std::shared_ptr<Widget> AddNode(const WString& text, std::shared_ptr<Icon> icon = nullptr);
        virtual void SetInteractive(bool interactive);
        virtual bool GetInteractive() const;
        virtual void SelectText(int start, int end);
        // The widget record of a saved interface: geometry, anchors, text, items and the children's records.
        virtual bool Load(const nlohmann::json& record);
        virtual bool Save(nlohmann::json& record, int flags);
        virtual void SetCornerRadius(int radius);
        virtual int GetCornerRadius() const;
        virtual void SetCursor(MouseCursor cursor);
        virtual void SetFilter(const WString& filter);
        virtual std::shared_ptr<Widget> GetNextSibling();
        virtual std::shared_ptr<Widget> GetPreviousSibling();
        virtual void UpdateItemText(int index, const WString& text);
        virtual void Paint();
        virtual void Paint(int x, int y, int width, int height);
        virtual void UpdateDepth(bool recursive);
        virtual void SetHidden(bool hidden);
        virtual bool GetHidden(bool recursive = false) const;
        virtual void SetFontScale(float scale);
        virtual void SetFontBold(bool bold);
        virtual void BeginUpdate();
        virtual void EndUpdate();
        virtual void Expand();
        virtual void Undo();
        virtual void Collapse();
        virtual bool Collapsed() const;
        virtual Vec4 GetColor(int index = 0) const;
        virtual void SetColor(const Vec4& color, int index = 0, int transition = 0);
        virtual void SetColor(float r, float g, float b, float a = 1.0f, int index = 0, int transition = 0);
        virtual void SetState(bool selected);
        virtual void SetState(WidgetState state);
        virtual WidgetState GetState() const;
        virtual void SetIcon(std::shared_ptr<Icon> icon, PixmapAlignment alignment = 0, float scale = 1.0f);
        virtual void SetPixmap(std::shared_ptr<Pixmap> pixmap, PixmapAlignment alignment = 0,
                               int filter = 1);
        virtual void SetTexture(std::shared_ptr<Texture> texture, PixmapAlignment alignment = 0);
        virtual std::shared_ptr<Pixmap> GetPixmap() const;
        // Rasterises an icon set while the widget was hidden; every drawing of the widget calls it first.
        void RasterizePendingIcon() const;
        float InterfaceScale() const;
        virtual std::shared_ptr<Font> GetFont() const;
        virtual void Enable();
        virtual void Disable();
        virtual bool IsDisabled() const;
        virtual void SetRange(double minimum, double maximum, double step = 1.0);
        virtual void SetValue(double value);
        virtual double GetValue() const;
        virtual dVec2 GetRange() const;
        virtual int GetSelectedItem() const;
        virtual void SelectItem(int index);
        virtual int AddItem(const WString& text, bool selected = false);
        virtual std::shared_ptr<Widget> GetParent() const;
        virtual void SetText(const WString& text);
        virtual int CountItems() const;
        virtual void ClearItems();
        virtual void RemoveItem(int index);
        virtual void SetProgress(double progress);
        virtual double GetProgress() const;
        virtual void AddText(const WString& text);
        virtual void Redraw();
        virtual iVec2 GetPosition(bool global = false) const;
        virtual iVec2 GetSize() const;
        virtual void Cut();
        virtual void Copy();
        virtual void Paste();
        virtual iVec2 ClientSize() const;
        virtual std::shared_ptr<Interface> GetInterface() const;
        virtual WString GetText(bool selection = false) const;
        virtual void SetLayout(int left, int right, int top, int bottom);
        virtual void SetShape(const iVec2& position, const iVec2& size);
        virtual void SetShape(int x, int y, int width, int height);
        virtual std::shared_ptr<Widget> FindWidgetAtPoint(int x, int y);
        virtual void UpdateLayout();
        // Whether Tab may move the keyboard focus to this widget: only text fields that are not read-only answer
        // true (Tab then also passes over disabled and hidden ones).
        virtual bool AcceptsTabFocus() const;
        // Whether a shortcut key registered for this widget may fire now (enabled and shown in the base).
        virtual bool AcceptsShortcut() const;

        // The drawing blocks as the painter sees them.
        const std::vector<WidgetBlock>& GetBlocks() const { return blocks; }
        // Number of colour indexes whose transition is running.
        int CountTransitions() const;

        // Publishes "WidgetItemClass", "WidgetClass", the kinds' usertypes, "Widget", the creation functions of the
        // kinds built so far and the widget constants.
        static void BindClass(sol::state* lua);

        // --- Members (public: the kinds and the Lua binding read and write them) ---
        iVec4 cliprect;
        std::shared_ptr<Texture> texture;
        std::vector<std::shared_ptr<Entity>> entities;
        bool draggable = true;
        bool expanded = true;
        bool owncolors = false;
        PixmapAlignment pixmapalignment = 0;
        MouseCursor cursor = CURSOR_DEFAULT;
        WString text;
        bool interactive = true;
        std::shared_ptr<Icon> icon;
        float iconscale = 1.0f;
        float fontscale = 1.0f;
        CharFilter charfilter = nullptr;
        std::shared_ptr<Object> charfilterextra;
        std::vector<WidgetItem> items;
        std::array<Vec4, WIDGETCOLOR_COUNT> transitionstart = {};
        std::array<Vec4, WIDGETCOLOR_COUNT> transitiontarget = {};
        std::array<uint64_t, WIDGETCOLOR_COUNT> transitiontime = {};
        std::array<int, WIDGETCOLOR_COUNT> transitionduration = {};
        bool hidden = false;
        int pixmapfilter = 0;
        int radius = 0;
        std::array<Vec4, WIDGETCOLOR_COUNT> color;
        std::array<std::shared_ptr<Timer>, WIDGETCOLOR_COUNT> transitiontimer;
        dVec2 range = dVec2(0.0, 9.0);
        int selecteditem = -1;
        iVec2 position;
        iVec2 size;
        std::array<int, 4> alignment = {1, 0, 1, 0};
        std::array<int, 4> edgedistance = {0, 0, 0, 0};
        std::weak_ptr<Widget> parent;
        std::vector<std::shared_ptr<Widget>> kids;
        std::vector<WidgetItem> filtereditems;
        std::array<int, 4> padding = {0, 0, 0, 0};
        double progress = 0.0;
        double value = 0.0;
        bool disabled = false;
        std::shared_ptr<Font> font;
        WidgetState state = 0;
        std::vector<WidgetBlock> blocks;
        // Drawn from `icon` when the widget is first drawn or asked for it, while `iconpending` is set.
        mutable std::shared_ptr<Pixmap> pixmap;
        mutable bool iconpending = false;
        int style = 0;
        int updatelock = 0;
        WString filter;
        bool bold = false;
        iVec2 itemrange = iVec2(-1, -1);
        std::weak_ptr<Interface> interface;
        float depth = 0.0f;
        double step = 1.0;

    protected:
        // The interface's scheme colours, copied over the whole table.
        void CopySchemeColors();
        // Emits a widget event with this widget as source.
        void EmitWidgetEvent(int id, int data = 0, int x = 0, int y = 0);
        // Index checks of the item operations.
        void CheckItemIndex(int index) const;
        // Refills filtereditems from items with the current filter.
        void ApplyFilter();

    private:
        // Hides the entities of a 3D interface's blocks, first taking them from their parent when `detach`.
        void HideEntities(bool detach);
        // Shows or hides each block's entity as its block is.
        void HideEntitiesAsBlocks();
        // Common part of both Initialize forms.
        void Place(const WString& text, int x, int y, int width, int height, int style);
        // True when candidate is this widget or one of its ancestors.
        bool IsSelfOrAncestor(const Widget* candidate) const;
        // Applies one transition tick; false when the timer is not one of this widget's.
        bool StepTransition(const Object* timer);
        // The child `step` places after this one in the parent's list, wrapping; empty for an only child.
        std::shared_ptr<Widget> Sibling(int step) const;
        // Queues the rebuild and asks the interface to redraw a rectangle relative to the widget (see Redraw).
        void Invalidate(int x, int y, int width, int height);
        // Places, colours, textures and clips the sprite of one block of a 3D interface.
        void PlaceSprite(Sprite& sprite, WidgetBlock& block, int pixelsize);
        // The full update of SetShape, run also when the rectangle is unchanged.
        void ApplyShape(int x, int y, int width, int height);

        friend class WidgetTransitionListener;
    };
}
