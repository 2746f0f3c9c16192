/*
 * Creates container panels and works out their five drawing blocks from the size, style, text and
 * picture. CreatePanel sets the starting padding and colours by style, and UpdateScale renews the
 * group padding for the current scale. Draw hides all blocks and then fills in what the panel
 * needs, leaving the picture to PlacePicture and the titled frame to DrawGroupFrame. Both helpers
 * lean on checks made in Draw: PlacePicture needs a pixmap, and DrawGroupFrame needs the five
 * blocks to exist.
 */
#include "gui/Panel.h"

#include "gui/Interface.h"
#include "image/Pixmap.h"
#include "math/ScalarMath.h"

namespace Vornek
{
    Panel::Panel()
    {
        color[WIDGETCOLOR_BACKGROUND] = Vec4(0.2f, 0.2f, 0.2f, 1.0f);
        color[WIDGETCOLOR_BORDER] = Vec4(0.0f, 0.0f, 0.0f, 1.0f);
        color[WIDGETCOLOR_FOREGROUND] = Vec4(1.0f, 1.0f, 1.0f, 1.0f);
        blocks.resize(5);
    }

    Panel::~Panel() = default;

    std::shared_ptr<Panel> CreatePanel(int x, int y, int width, int height, std::shared_ptr<Widget> parent, int style)
    {
        // A panel cannot be made without a parent; this and a failed Initialize both give null, so
        // callers should check the result.
        if (!parent)
            return nullptr;
        auto panel = std::make_shared<Panel>();
        if (!panel->Initialize(WString(), x, y, width, height, parent, style))
            return nullptr;
        if (style & PANEL_BORDER)
            panel->SetPadding(1, 1, 1, 1);
        // Runs after the border case, so with both styles set the group padding replaces the
        // padding of 1.
        if (style & PANEL_GROUP)
        {
            panel->SetPadding(Panel::GroupPadding, Panel::GroupPadding, Panel::GroupPadding, Panel::GroupPadding);
            panel->color[WIDGETCOLOR_BORDER] = Vec4(0.9f, 0.9f, 0.9f, 1.0f);
        }
        panel->QueueRebuild(false);
        panel->Redraw();
        if (const auto ui = panel->GetInterface())
        {
            const iVec2 at = panel->GetPosition(true);
            ui->Redraw(at.x, at.y, width, height);
        }
        return panel;
    }

    void Panel::UpdateScale()
    {
        if (style & PANEL_GROUP)
        {
            const auto ui = GetInterface();
            // Starts from the unscaled constant each time, so rounding errors do not add up over
            // repeated changes: at scale 1.25 the padding is 25. The border style's one pixel
            // padding is not scaled here.
            const int pad = Round(float(GroupPadding) * (ui ? ui->GetScale() : 1.0f));
            SetPadding(pad, pad, pad, pad);
        }
        Widget::UpdateScale();
    }

    void Panel::PlacePicture(WidgetBlock& block) const
    {
        const int W = size.x, H = size.y;
        const int pw = pixmap->size.x, ph = pixmap->size.y;
        // Both ratios are height over width, so the larger one belongs to the taller, narrower
        // shape.
        const float panelratio = float(H) / float(W), pictureratio = float(ph) / float(pw);
        int w = pw, h = ph;
        switch (pixmapalignment)
        {
        case 0:
            // Keeps the picture's own size. A picture 140 wide in a panel 100 wide gets x = -20
            // and hangs over both sides equally.
            block.position = iVec2(Round(float(W - pw) * 0.5f), Round(float(H - ph) * 0.5f));
            break;
        case 1:
            // Shrinks to fit but does not enlarge. Without padding, a 400x200 picture in a 200x200
            // panel has ratio 0.5 against 1, so w = 200, h = 100 and it sits at (0, 50); a 100x50
            // picture keeps its size.
            if (panelratio > pictureratio)
            {
                w = std::min(W, pw) - padding[0] - padding[1];
                h = Round(float(w) * pictureratio);
            }
            else
            {
                h = std::min(H, ph) - padding[2] - padding[3];
                w = Round(float(h) * float(pw) / float(ph));
            }
            block.position = iVec2(Round(float(W - w - padding[0]) * 0.5f), Round(float(H - h - padding[2]) * 0.5f));
            break;
        case 2:
        case 4:
        {
            // 2 covers the panel and is cut at its edges; 4 fits the whole picture inside.
            const bool fullwidth = pixmapalignment == 2 ? panelratio < pictureratio : panelratio > pictureratio;
            // For a 200x100 panel and a 100x100 picture the ratios are 0.5 and 1. Alignment 2
            // takes the full width, giving 200x200 at y = -50; alignment 4 takes the full height,
            // giving 100x100 at x = 50.
            if (fullwidth)
            {
                w = W;
                h = int(float(W) * pictureratio);
                block.position = iVec2(0, Round(float(H - h) * 0.5f));
            }
            else
            {
                h = H;
                w = int(float(H) * float(pw) / float(ph));
                block.position = iVec2(Round(float(W - w) * 0.5f), 0);
            }
            break;
        }
        case 3:
            // Stretches the picture over the whole panel without keeping its proportions.
            w = W;
            h = H;
            block.position = iVec2(0, 0);
            break;
        default:
            // Any other value uses the picture's size less the padding, placed at the padded top
            // left corner; the panel's size plays no part.
            w = pw - padding[0] - padding[1];
            h = ph - padding[2] - padding[3];
            block.position = iVec2(padding[0], padding[2]);
            break;
        }
        block.size = iVec2(w, h);
        block.hidden = false;
    }

    // Draws the frame 8 pixels inside the panel with the caption sitting on its top line. The
    // radius arrives already scaled by Draw.
    void Panel::DrawGroupFrame(int cornerradius)
    {
        const auto ui = GetInterface();
        auto& frame = blocks[2];
        frame.hidden = false;
        frame.wireframe = true;
        frame.color = color[WIDGETCOLOR_HIGHLIGHT];
        frame.position = iVec2(8, 8);
        frame.size = iVec2(size.x - 16, size.y - 16);
        frame.radius = cornerradius;
        auto& caption = blocks[4];
        caption.hidden = false;
        caption.color = color[WIDGETCOLOR_FOREGROUND];
        caption.SetText(text);
        caption.textalignment = TEXT_LEFT;
        const int tw = ui ? ui->GetTextWidth(font, fontscale, text, bold) : 0;
        const int th = ui ? ui->GetTextHeight(font, fontscale, bold) : 0;
        caption.size = iVec2(tw, th);
        // Centres the caption's height on the frame line at y = 8: a text 16 high runs from 0 to
        // 16.
        caption.position = iVec2(16, 8 - th / 2);
        // A strip in the background colour, two pixels wider than the caption on either side,
        // interrupts the frame line behind the text. It has to lie between the frame and caption
        // blocks.
        auto& patch = blocks[3];
        patch.hidden = false;
        patch.wireframe = false;
        patch.textblock = false;
        patch.color = color[WIDGETCOLOR_BACKGROUND];
        patch.position = caption.position - iVec2(2, 0);
        patch.size = caption.size + iVec2(4, 0);
    }

    void Panel::Draw(int, int, int, int)
    {
        if (blocks.size() < 5)
            blocks.resize(5);
        const auto ui = GetInterface();
        const int cornerradius = Round(float(radius) * (ui ? ui->GetScale() : 1.0f));
        // Blocks keep their state between draws, so one that the style, text or picture no longer
        // calls for must be hidden again.
        for (auto& block : blocks)
            block.hidden = true;
        auto& background = blocks[0];
        background.Cover(size, color[WIDGETCOLOR_BACKGROUND], false);
        background.radius = cornerradius;
        auto& picture = blocks[1];
        picture.texturefilter = pixmapfilter;
        picture.radius = cornerradius;
        if (pixmap)
            PlacePicture(picture);
        // Also runs without a pixmap, handing the block a null picture in place of an earlier one.
        picture.SetPixmap(pixmap, Vec4(1, 1, 1, 1));
        // The outline and the group frame share block 2; with both styles set the outline is the
        // one drawn.
        if (style & PANEL_BORDER)
        {
            auto& outline = blocks[2];
            outline.hidden = false;
            outline.wireframe = true;
            outline.color = color[WIDGETCOLOR_BORDER];
            outline.position = iVec2(0, 0);
            outline.size = size;
            outline.radius = cornerradius;
        }
        else if (style & PANEL_GROUP)
        {
            // The group caption uses block 4 as well, so the method returns before the centred
            // caption below would overwrite it.
            DrawGroupFrame(cornerradius);
            return;
        }
        if (text.empty())
            return;
        auto& caption = blocks[4];
        caption.hidden = false;
        caption.size = size;
        caption.SetText(text);
        caption.textalignment = TEXT_CENTER | TEXT_MIDDLE;
        caption.color = color[WIDGETCOLOR_FOREGROUND];
    }
}
