/*
 * Draws shapes, images and text with cairo into a 32-bit image surface that the canvas owns.
 * Reserve makes the surface and its context together; without them the public drawing calls return
 * at once, while the private helpers SetColour, GradientSource and RoundedPath leave that test to
 * their callers. A shape call sets the source, lays a path and fills or strokes it, which also
 * empties the path. The context keeps its settings between calls, so methods that change the
 * antialiasing put it back and those that stroke set their own line width.
 */
#include "platform/Canvas.h"

#include "platform/NativeImage.h"
#include "platform/TextFont.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace Vornek::Platform
{
    namespace
    {
        constexpr int TabStopSpaces = 8;

        struct TextLine
        {
            std::string text;
            int width = 0;
        };

        // Replaces tabs by blanks up to the next tab stop (eight blanks wide).
        std::string ExpandTabs(const std::string& line)
        {
            if (line.find('\t') == std::string::npos)
                return line;
            std::string out;
            int column = 0;
            for (char c : line)
            {
                if (c == '\t')
                {
                    // Blanks up to the next multiple of 8: after "ab" the column is 2 and a tab
                    // adds 6; at column 8 it adds a full 8.
                    const int blanks = TabStopSpaces - column % TabStopSpaces;
                    out.append(blanks, ' ');
                    column += blanks;
                    continue;
                }
                out += c;
                // UTF-8 continuation bytes (10xxxxxx) take no column, so a two-byte letter counts
                // once.
                if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
                    ++column;
            }
            return out;
        }

        // Breaks one line at blanks so that each piece fits `limit` pixels; a single word wider than that stays
        // whole.
        void WrapLine(const std::string& line, const TextFont& font, int limit, std::vector<TextLine>& out)
        {
            std::string current;
            size_t start = 0;
            // Start may equal the length, so an empty line still gives one empty piece and keeps
            // its height.
            while (start <= line.size())
            {
                size_t end = line.find(' ', start);
                if (end == std::string::npos)
                    end = line.size();
                const std::string word = line.substr(start, end - start);
                const std::string candidate = current.empty() ? word : current + " " + word;
                // The first test lets a word wider than the limit stand alone without an empty
                // piece before it. If "one two" measures 60 against a limit of 50, "one" goes out
                // and "two" starts the next piece.
                if (!current.empty() && font.Advance(candidate) > limit)
                {
                    out.push_back({current, font.Advance(current)});
                    current = word;
                }
                else
                {
                    current = candidate;
                }
                start = end + 1;
            }
            out.push_back({current, font.Advance(current)});
        }

        // Splits at line feeds and gives at least one line, even for empty text; a line feed at
        // the end adds an empty last line. The limit matters only when wrap is set.
        std::vector<TextLine> LayOut(const std::string& utf8, const TextFont& font, int limit, bool wrap)
        {
            std::vector<TextLine> lines;
            size_t start = 0;
            while (true)
            {
                size_t end = utf8.find('\n', start);
                std::string line = ExpandTabs(utf8.substr(start, end == std::string::npos ? end : end - start));
                // Text with CR LF endings would otherwise carry the CR into the measured and drawn
                // line.
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (wrap)
                    WrapLine(line, font, limit, lines);
                else
                    lines.push_back({line, font.Advance(line)});
                if (end == std::string::npos)
                    break;
                start = end + 1;
            }
            return lines;
        }

        double Channel(uint8_t value)
        {
            return value / 255.0;
        }
    }

    Canvas::Canvas(int width, int height)
    {
        Reserve(width, height);
    }

    Canvas::~Canvas()
    {
        Release();
    }

    void Canvas::Release()
    {
        // The context draws on the surface, so it goes first. Clearing the members allows a second
        // Release and makes later drawing calls return early.
        if (context)
            cairo_destroy(context);
        if (surface)
            cairo_surface_destroy(surface);
        context = nullptr;
        surface = nullptr;
        width = height = 0;
    }

    bool Canvas::Reserve(int newwidth, int newheight)
    {
        // A canvas large enough both ways is kept with its pixels and clip: 800 x 600 serves 640 x
        // 480, but a request for 900 x 500 replaces it by exactly 900 x 500.
        if (context && width >= newwidth && height >= newheight)
            return true;
        // The old surface goes before the new one is made, so a failure leaves an empty canvas,
        // not the old one.
        Release();
        if (newwidth < 1 || newheight < 1)
            return false;
        cairo_surface_t* made = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, newwidth, newheight);
        // cairo reports failure through the status of an error surface, not through a null
        // pointer.
        if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS)
        {
            cairo_surface_destroy(made);
            return false;
        }
        surface = made;
        context = cairo_create(surface);
        width = newwidth;
        height = newheight;
        return true;
    }

    void Canvas::SetColour(Rgba colour)
    {
        cairo_set_source_rgba(context, Channel(colour.r), Channel(colour.g), Channel(colour.b), Channel(colour.a));
    }

    void Canvas::SetClip(int x, int y, int clipwidth, int clipheight)
    {
        if (!context)
            return;
        // cairo_clip can only narrow, so replacing the clip means resetting it first. A negative
        // size becomes 0 and shuts out all drawing; cairo would take it as a rectangle reaching
        // the other way.
        cairo_reset_clip(context);
        cairo_rectangle(context, x, y, std::max(0, clipwidth), std::max(0, clipheight));
        cairo_clip(context);
    }

    void Canvas::IntersectRoundedClip(int x, int y, int clipwidth, int clipheight, int radius)
    {
        if (!context)
            return;
        // Narrows the clip in force, so an earlier SetClip still holds. The path runs through
        // pixel centres, so the border pixels are clipped softly.
        RoundedPath(x, y, clipwidth, clipheight, radius);
        cairo_clip(context);
    }

    void Canvas::ResetClip()
    {
        if (context)
            cairo_reset_clip(context);
    }

    void Canvas::Clear(Rgba colour)
    {
        if (!context)
            return;
        cairo_save(context);
        // The source operator overwrites the pixels instead of blending, and alpha is forced to
        // 255, so the cleared area ends up opaque. The restore brings blending back.
        cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
        colour.a = 255;
        SetColour(colour);
        cairo_paint(context);
        cairo_restore(context);
    }

    void Canvas::FillRect(int x, int y, int w, int h, Rgba colour)
    {
        if (!context || w <= 0 || h <= 0)
            return;
        SetColour(colour);
        cairo_rectangle(context, x, y, w, h);
        cairo_fill(context);
    }

    void Canvas::OutlineRect(int x, int y, int w, int h, Rgba colour)
    {
        if (!context || w <= 0 || h <= 0)
            return;
        SetColour(colour);
        cairo_set_line_width(context, 1.0);
        cairo_set_antialias(context, CAIRO_ANTIALIAS_NONE);
        if (w == 1 || h == 1)
        {
            // A degenerate outline is the row or column itself.
            cairo_rectangle(context, x, y, w, h);
            cairo_fill(context);
        }
        else
        {
            // The path runs through the centres of the border pixels, so a one-pixel pen covers
            // just those: w 10 at x 0 runs from 0.5 to 9.5 and marks columns 0 and 9.
            cairo_rectangle(context, x + 0.5, y + 0.5, w - 1, h - 1);
            cairo_stroke(context);
        }
        // The setting outlives the call, and the rounded shapes and polygons rely on the default.
        cairo_set_antialias(context, CAIRO_ANTIALIAS_DEFAULT);
    }

    void Canvas::GradientSource(int y, int h, Rgba top, Rgba bottom)
    {
        // Stops at the centres of the first and last rows: those rows take the two colours exactly.
        cairo_pattern_t* pattern = cairo_pattern_create_linear(0, y + 0.5, 0, y + std::max(h, 1) - 0.5);
        cairo_pattern_add_color_stop_rgba(pattern, 0, Channel(top.r), Channel(top.g), Channel(top.b),
                                          Channel(top.a));
        cairo_pattern_add_color_stop_rgba(pattern, 1, Channel(bottom.r), Channel(bottom.g), Channel(bottom.b),
                                          Channel(bottom.a));
        // Padding holds the end colours beyond the stops, over the outer half rows. With y 10 and
        // h 5 the stops sit at 10.5 and 14.5, and row 12 is the even mix.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_set_source(context, pattern);
        // The context holds its own reference, so this drops only ours.
        cairo_pattern_destroy(pattern);
    }

    void Canvas::FillGradient(int x, int y, int w, int h, Rgba top, Rgba bottom)
    {
        if (!context || w <= 0 || h <= 0)
            return;
        GradientSource(y, h, top, bottom);
        cairo_rectangle(context, x, y, w, h);
        cairo_fill(context);
    }

    void Canvas::RoundedPath(int x, int y, int w, int h, int radius)
    {
        // Arc boxes of diameter d at the corners of (x, y, w - 1, h - 1), measured between pixel centres.
        const double d = 2.0 * radius;
        const double left = x + 0.5, top = y + 0.5;
        const double right = x + w - 0.5, bottom = y + h - 0.5;
        const double r = radius;
        cairo_new_sub_path(context);
        // y points down, so growing angles turn clockwise from the top right corner, and cairo
        // joins the arcs by straight lines. Width 20 at x 0 with radius 4 puts the right arcs'
        // centres at 15.5. A radius of 0 leaves square corners.
        cairo_arc(context, right - r, top + r, r, -M_PI / 2, 0);
        cairo_arc(context, right - r, bottom - r, r, 0, M_PI / 2);
        cairo_arc(context, left + r, bottom - r, r, M_PI / 2, M_PI);
        cairo_arc(context, left + r, top + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(context);
        (void)d;
    }

    void Canvas::FillRoundedRect(int x, int y, int w, int h, int radius, Rgba colour)
    {
        if (!context || w <= 0 || h <= 0)
            return;
        SetColour(colour);
        // The fill stops at the centres of the border pixels, so these come out half covered.
        RoundedPath(x, y, w, h, radius);
        cairo_fill(context);
    }

    void Canvas::OutlineRoundedRect(int x, int y, int w, int h, int radius, Rgba colour)
    {
        if (!context || w <= 0 || h <= 0)
            return;
        SetColour(colour);
        cairo_set_line_width(context, 1.0);
        // Here the pen straddles the path and covers the border pixels whole along the straight
        // sides.
        RoundedPath(x, y, w, h, radius);
        cairo_stroke(context);
    }

    void Canvas::FillRoundedGradient(int x, int y, int w, int h, int radius, Rgba top, Rgba bottom)
    {
        if (!context || w <= 0 || h <= 0)
            return;
        GradientSource(y, h, top, bottom);
        RoundedPath(x, y, w, h, radius);
        cairo_fill(context);
    }

    void Canvas::DrawLine(int x1, int y1, int x2, int y2, Rgba colour)
    {
        if (!context)
            return;
        // Level and upright lines become filled rectangles without antialiasing: (3, 5) to (7, 5)
        // is 5 wide and 1 high, whichever end comes first.
        const bool straight = x1 == x2 || y1 == y2;
        SetColour(colour);
        cairo_set_line_width(context, 1.0);
        cairo_set_antialias(context, straight ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
        if (straight)
        {
            // The pixels from one end to the other, both ends included.
            cairo_rectangle(context, std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1);
            cairo_fill(context);
        }
        else
        {
            cairo_move_to(context, x1 + 0.5, y1 + 0.5);
            cairo_line_to(context, x2 + 0.5, y2 + 0.5);
            cairo_stroke(context);
        }
        cairo_set_antialias(context, CAIRO_ANTIALIAS_DEFAULT);
    }

    void Canvas::DrawPolygon(const std::vector<CanvasPoint>& points, Rgba colour, bool outline)
    {
        if (!context || points.size() < 2)
            return;
        SetColour(colour);
        cairo_move_to(context, points[0].x, points[0].y);
        for (size_t i = 1; i < points.size(); ++i)
            cairo_line_to(context, points[i].x, points[i].y);
        cairo_close_path(context);
        if (outline)
        {
            cairo_set_line_width(context, 1.0);
            cairo_stroke(context);
        }
        else
        {
            cairo_fill(context);
        }
    }

    void Canvas::DrawPolyline(const std::vector<CanvasPoint>& points, Rgba colour, double linewidth)
    {
        if (!context || points.size() < 2)
            return;
        SetColour(colour);
        cairo_set_line_width(context, linewidth);
        // The half pixel moves the points to pixel centres, which DrawPolygon does not do.
        cairo_move_to(context, points[0].x + 0.5, points[0].y + 0.5);
        for (size_t i = 1; i < points.size(); ++i)
            cairo_line_to(context, points[i].x + 0.5, points[i].y + 0.5);
        cairo_stroke(context);
    }

    void Canvas::DrawImage(const NativeImage& image, int x, int y, int w, int h, const float multiply[4], bool nearest)
    {
        if (!context || w <= 0 || h <= 0 || !image.Surface())
            return;
        cairo_surface_t* source = image.Surface();
        cairo_surface_t* tinted = nullptr;
        // Without darkening the image is used directly and no copy is made; the fourth factor,
        // alpha, is applied by the paint call below.
        const bool plain = multiply[0] >= 1 && multiply[1] >= 1 && multiply[2] >= 1;
        if (!plain)
        {
            // Colour multiplication of the premultiplied pixels, channel by channel.
            tinted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.Width(), image.Height());
            // Pending drawing must reach the memory before it is read; in the same way cairo has
            // to be told below that the copy was written directly.
            cairo_surface_flush(source);
            const uint8_t* from = cairo_image_surface_get_data(source);
            uint8_t* to = cairo_image_surface_get_data(tinted);
            const int fromstride = cairo_image_surface_get_stride(source);
            const int tostride = cairo_image_surface_get_stride(tinted);
            const float factor[3] = {multiply[2], multiply[1], multiply[0]}; // B, G, R in memory order
            for (int row = 0; row < image.Height(); ++row)
            {
                const uint32_t* in = reinterpret_cast<const uint32_t*>(from + row * fromstride);
                uint32_t* out = reinterpret_cast<uint32_t*>(to + row * tostride);
                for (int column = 0; column < image.Width(); ++column)
                {
                    const uint32_t p = in[column];
                    uint32_t result = p & 0xFF000000u;
                    for (int c = 0; c < 3; ++c)
                    {
                        // Factors are held to 0..1, so a channel cannot spill into the next byte
                        // or rise above the pixel's alpha, as premultiplied colour must not. 200
                        // at 0.5 gives 100.
                        const float value = float((p >> (8 * c)) & 0xFF) * std::clamp(factor[c], 0.0f, 1.0f);
                        result |= uint32_t(std::lround(value)) << (8 * c);
                    }
                    out[column] = result;
                }
            }
            cairo_surface_mark_dirty(tinted);
            source = tinted;
        }
        cairo_save(context);
        cairo_rectangle(context, x, y, w, h);
        cairo_clip(context);
        // Moving before scaling puts the image's corner on (x, y). A 32-pixel image drawn 64 wide
        // is scaled by 2.
        cairo_translate(context, x, y);
        cairo_scale(context, double(w) / image.Width(), double(h) / image.Height());
        cairo_set_source_surface(context, source, 0, 0);
        // Filter and extend belong to the pattern that cairo_set_source_surface has just made, so
        // they come after it. Without the padding, bilinear sampling would mix transparency into
        // the edges.
        cairo_pattern_t* pattern = cairo_get_source(context);
        cairo_pattern_set_filter(pattern, nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_paint_with_alpha(context, std::clamp(double(multiply[3]), 0.0, 1.0));
        cairo_restore(context);
        if (tinted)
            cairo_surface_destroy(tinted);
    }

    void Canvas::DrawText(const std::string& utf8, int x, int y, int w, int h, int layout, const TextFont& font,
                          Rgba colour)
    {
        if (!context || w < 1 || h < 1 || utf8.empty())
            return;
        const auto lines = LayOut(utf8, font, w, (layout & TEXTLAYOUT_WORDBREAK) != 0);
        const int lineheight = font.Height();
        const int total = lineheight * int(lines.size());
        int top = y;
        // MIDDLE wins over BOTTOM, as CENTER does over RIGHT below. Three lines of 20 in a height
        // of 100 start 20 down; in a height of 40 they start 10 above y.
        if (layout & TEXTLAYOUT_MIDDLE)
            top = y + (h - total) / 2;
        else if (layout & TEXTLAYOUT_BOTTOM)
            top = y + h - total;
        cairo_set_scaled_font(context, font.Scaled());
        SetColour(colour);
        for (const auto& line : lines)
        {
            int left = x;
            if (layout & TEXTLAYOUT_CENTER)
                left = x + (w - line.width) / 2;
            else if (layout & TEXTLAYOUT_RIGHT)
                left = x + w - line.width;
            // cairo places text by its baseline, hence the ascent. An empty line draws nothing but
            // still moves the next one down.
            if (!line.text.empty())
            {
                cairo_move_to(context, left, top + font.Ascent());
                cairo_show_text(context, line.text.c_str());
            }
            top += lineheight;
        }
        // cairo_show_text leaves a current point behind the last glyph; this gives the next shape
        // an empty path.
        cairo_new_path(context);
    }

    void Canvas::MeasureText(const std::string& utf8, const TextFont& font, int& textwidth, int& textheight) const
    {
        const auto lines = LayOut(utf8, font, 0, false);
        textwidth = 0;
        for (const auto& line : lines)
            textwidth = std::max(textwidth, line.width);
        // LayOut gives one line even for empty text, which has to measure 0 high here.
        textheight = utf8.empty() ? 0 : font.Height() * int(lines.size());
    }

    uint32_t Canvas::Pixel(int x, int y) const
    {
        if (!surface || x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        // Pending drawing has to be flushed before the memory is read. The stride counts bytes and
        // may exceed width x 4, so the row is found in bytes first.
        cairo_surface_flush(surface);
        const uint8_t* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const uint32_t*>(data + y * stride)[x];
    }

    bool Canvas::SavePng(const std::string& path) const
    {
        return surface && cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    }
}
