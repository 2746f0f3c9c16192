#pragma once

#include "gui/Widget.h"

namespace sol
{
    class state;
}

namespace Vornek
{
    // A segmented control: a bar with rounded ends split into equal cells, one per item, each showing the item's
    // icon. Active cells (the selection, the cell being pressed, items whose state is selected) are drawn sunken.
    // A left click on an enabled cell emits EVENT_WIDGETACTION with the item index; the strip never changes its own
    // selection, the application answers the event.
    class ButtonStrip : public Widget
    {
    public:
        ButtonStrip();
        ~ButtonStrip() override;

        void Draw(int x, int y, int width, int height) override;
        void MouseMove(int x, int y) override;
        void MouseEnter(int x, int y) override;
        void MouseLeave(int x, int y) override;
        void MouseDown(int button, int x, int y) override;
        void MouseUp(int button, int x, int y) override;
        int AddItem(const WString& text, bool selected = false) override;

        using Widget::Initialize;
        virtual bool Initialize(int x, int y, int width, int height, std::shared_ptr<Widget> parent);
        // The index must lie in 0 ... item count - 1.
        virtual void SetItemEnabled(int index, bool enabled);
        virtual bool GetItemEnabled(int index);

        // Publishes "ButtonStripClass" and "CreateButtonStrip".
        static void BindClass(sol::state* lua);

        int hoveredIndex = -1;
        int pressedIndex = -1;
        std::vector<bool> itemEnabled;

    private:
        // Width of one cell; 0 while the strip has no items.
        int CellWidth() const;
        bool IsActive(int index) const;
        // Separator, inset highlight and icon of cell i.
        void DrawCell(int i, int d, float s);
        // Cuts or extends the flag list (new flags false) to the item count.
        void SyncEnabledFlags();
    };

    std::shared_ptr<ButtonStrip> CreateButtonStrip(int x, int y, int width, int height, std::shared_ptr<Widget> parent);
}
