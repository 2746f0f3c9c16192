/*
 * Holds the parts of widget behaviour common to all kinds: joining an interface or a parent,
 * releasing a subtree, rescaling icons, batching redraws and producing the visible result. Parents
 * own their children through kids, while a child refers back only weakly. Drawing takes one of two
 * paths: with an interface that has sprites, the work goes to them, and otherwise the widget draws
 * its own pixels. Several operations walk down the whole subtree by calling themselves on each
 * child.
 */
#include "gui/Widget.h"

#include "core/Print.h"
#include "core/Timer.h"
#include "gui/Interface.h"
#include "gui/InterfaceSprites.h"
#include "gui/Window.h"
#include "image/Font.h"
#include "image/Icon.h"
#include "image/Pixmap.h"
#include "image/Texture.h"
#include "math/ScalarMath.h"
#include "scene/Entity.h"

#include <algorithm>

namespace Vornek
{
    Widget::Widget() : color(Interface::DefaultScheme())
    {
    }

    Widget::~Widget()
    {
        // The children go first; the parent stays alive until they are gone.
        const auto keepparent = parent.lock();
        kids.clear();
    }

    void Widget::Place(const WString& newtext, int x, int y, int width, int height, int newstyle)
    {
        text = newtext;
        position = iVec2(x, y);
        size = iVec2(width, height);
        edgedistance[0] = x;
        edgedistance[2] = y;
        style = newstyle;
    }

    // Makes a top-level widget. The widget must already be owned by a shared pointer, because
    // SharedFromThis is used to register it. A null interface gives false and leaves the widget
    // unchanged.
    bool Widget::Initialize(const WString& newtext, int x, int y, int width, int height, std::shared_ptr<Interface> ui,
                            int newstyle)
    {
        if (!ui)
            return false;
        Place(newtext, x, y, width, height, newstyle);
        // Has to be set before the colours and the scale, which both look the interface up through
        // GetInterface.
        interface = ui;
        ui->AddTopLevel(std::static_pointer_cast<Widget>(SharedFromThis()));
        CopySchemeColors();
        SetLayout(1, 0, 1, 0);
        UpdateScale();
        UpdateClipRegion();
        return true;
    }

    bool Widget::Initialize(const WString& newtext, int x, int y, int width, int height,
                            std::shared_ptr<Widget> newparent, int newstyle)
    {
        // A parent that has not joined an interface is refused before anything is changed, so a
        // false result leaves no half-attached child.
        if (!newparent || !newparent->GetInterface())
            return false;
        Place(newtext, x, y, width, height, newstyle);
        parent = newparent;
        interface = newparent->interface;
        newparent->kids.push_back(std::static_pointer_cast<Widget>(SharedFromThis()));
        CopySchemeColors();
        SetLayout(1, 0, 1, 0);
        UpdateScale();
        UpdateClipRegion();
        return true;
    }

    void Widget::CopySchemeColors()
    {
        // Without an interface, the default scheme from the constructor stays.
        if (const auto ui = GetInterface())
            color = ui->scheme;
    }

    std::shared_ptr<Interface> Widget::GetInterface() const
    {
        return interface.lock();
    }

    std::shared_ptr<Widget> Widget::GetParent() const
    {
        return parent.lock();
    }

    void Widget::HideEntities(bool detach)
    {
        for (const auto& entity : entities)
        {
            if (!entity)
                continue;
            if (detach)
                entity->SetParent(nullptr, true);
            entity->SetHidden(true);
        }
    }

    void Widget::HideEntitiesAsBlocks()
    {
        // Block i and entity i belong together. The loop stops at the shorter list, so surplus
        // entities keep their state.
        for (std::size_t i = 0; i < blocks.size() && i < entities.size(); ++i)
        {
            if (entities[i])
                entities[i]->SetHidden(blocks[i].hidden);
        }
    }

    void Widget::ReleaseTree()
    {
        HideEntities(true);
        entities.clear();
        // The copy holds every child and keeps the loop valid even if kids changes during a
        // child's release.
        const auto children = kids;
        for (const auto& kid : children)
            kid->ReleaseTree();
        kids.clear();
    }

    void Widget::UpdateScale()
    {
        const auto ui = GetInterface();
        if (icon)
        {
            // The call with null replaces the icon and its settings, so all three are saved first
            // and then set again, which makes the icon anew for the current scale.
            const auto kept = icon;
            const PixmapAlignment keptalignment = pixmapalignment;
            const float keptscale = iconscale;
            SetIcon(nullptr, 0, 1.0f);
            SetIcon(kept, keptalignment, keptscale);
        }
        for (auto& block : blocks)
        {
            if (!block.icon)
                continue;
            block.SetIcon(ui, block.icon, block.iconscale, Vec4(1, 1, 1, 1));
            // The new pixmap may differ in size from the old one, so the block follows it.
            if (block.pixmap)
                block.size = block.pixmap->size;
        }
        const auto children = kids;
        for (const auto& kid : children)
            kid->UpdateScale();
    }

    // Calls nest: after two BeginUpdate calls the first EndUpdate only lowers the count to 1, and
    // the second redraws.
    void Widget::BeginUpdate()
    {
        ++updatelock;
    }

    void Widget::EndUpdate()
    {
        // A surplus call is ignored, so the count cannot fall below zero and upset a later pair.
        if (updatelock <= 0)
            return;
        if (--updatelock == 0 && !GetHidden(true))
            Redraw();
    }

    void Widget::QueueRebuild(bool recursive)
    {
        // Only an interface in a world rebuilds anything, and a widget's subtree shares its interface: elsewhere the
        // walk over the subtree would cost every SetShape of a large container its whole subtree for nothing.
        const auto ui = GetInterface();
        if (!ui || !ui->GetWorld())
            return;
        ui->QueueRebuild(std::static_pointer_cast<Widget>(SharedFromThis()));
        if (!recursive)
            return;
        for (const auto& kid : kids)
            kid->QueueRebuild(true);
    }

    void Widget::UpdateDepth(bool recursive)
    {
        if (const auto ui = GetInterface(); ui && ui->sprites)
            ui->sprites->UpdateDepth(*this);
        if (!recursive)
            return;
        for (const auto& kid : kids)
            kid->UpdateDepth(true);
    }

    void Widget::Build3D()
    {
        if (const auto ui = GetInterface(); ui && ui->sprites)
            return ui->sprites->Build(*this);
        // A widget of a window has no sprites: its pixels are all there is to make.
        if (cliprect.z == 0 || cliprect.w == 0)
            return;
        RasterizePendingIcon();
        Draw(0, 0, size.x, size.y);
    }

    void Widget::SetTexture(std::shared_ptr<Texture> newtexture, PixmapAlignment newalignment)
    {
        // Tested ahead of the window check, so repeating the current values causes neither a
        // redraw nor an error message.
        if (newtexture == texture && newalignment == pixmapalignment)
            return;
        const auto ui = GetInterface();
        if (ui && ui->GetWindow())
        {
            Print("Error: Widget::SetTexture can only be used with a 3D interface");
            return;
        }
        std::shared_ptr<Pixmap> proxy;
        if (newtexture)
        {
            proxy = std::make_shared<Pixmap>();
            proxy->size = iVec2(newtexture->size.x, newtexture->size.y);
            // At least 1, since the next line divides by it. A 256 by 128 texture with block size
            // 4 gives 64 by 32 blocks.
            proxy->blocksize = std::max(1, newtexture->blocksize);
            proxy->blocks = iVec2(proxy->size.x / proxy->blocksize, proxy->size.y / proxy->blocksize);
        }
        SetPixmap(proxy, newalignment, 1);
        texture = newtexture;
        Redraw();
    }

    bool Widget::AcceptsTabFocus() const
    {
        return false;
    }

    bool Widget::AcceptsShortcut() const
    {
        return !IsDisabled() && !GetHidden(true);
    }
}
