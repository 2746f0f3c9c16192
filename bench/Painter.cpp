// A full repaint of a 960 x 600 back buffer: 200 rectangles (plain, outlined, rounded, gradient) and 100 text runs,
// drawn by the window's painter and, side by side, by the same cairo calls made directly.

#include "gui/Window.h"
#include "platform/TextFont.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Vornek;

namespace
{
    // Both back buffers have this size, and the generated positions are wrapped by it so that
    // shapes and text boxes stay inside.
    constexpr int Width = 960;
    constexpr int Height = 600;

    struct Shape
    {
        int x, y, w, h;
        int kind; // 0 plain, 1 outline, 2 rounded, 3 gradient
        uint8_t r, g, b;
    };

    struct TextRun
    {
        int x, y, w, h;
        std::string text;
        int flags;
    };

    // Built once and shared by both painters, so they draw the same list in the same order.
    const std::vector<Shape>& Shapes()
    {
        static const std::vector<Shape> shapes = [] {
            std::vector<Shape> made;
            for (int i = 0; i < 200; ++i)
            {
                // With these remainders x + w is at most 839 + 119 = 958 and y + h at most 559 +
                // 39 = 598, inside the buffer. The four kinds take turns, 50 each, and colours
                // wrap at 256: shape 10 is rounded, at (130, 530), 110 x 22, with colour (110, 34,
                // 214).
                made.push_back({(i * 97) % (Width - 120), (i * 53) % (Height - 40), 40 + (i * 7) % 80,
                                16 + (i * 3) % 24, i % 4, uint8_t(i * 11), uint8_t(i * 29), uint8_t(i * 47)});
            }
            return made;
        }();
        return shapes;
    }

    const std::vector<TextRun>& Texts()
    {
        static const std::vector<TextRun> texts = [] {
            std::vector<TextRun> made;
            for (int i = 0; i < 100; ++i)
            {
                // Every third run has bit 1 set in its flags, which PaintWithCairo reads as
                // centred; the others start at the left edge.
                made.push_back({(i * 89) % (Width - 160), (i * 37) % (Height - 24), 150, 20,
                                "Item " + std::to_string(i) + " of the list", (i % 3 == 0) ? 5 : 4});
            }
            return made;
        }();
        return texts;
    }

    // Background, shapes and text must come in the same order here and in PaintWithCairo, since
    // later drawing covers earlier. A change to one painter needs its counterpart in the other, or
    // the two rows no longer measure the same picture.
    void PaintWithWindow(Window& window)
    {
        window.SetColor(240);
        window.DrawRect(0, 0, Width, Height, 0, 0);
        for (const auto& shape : Shapes())
        {
            window.SetColor(shape.r, shape.g, shape.b);
            switch (shape.kind)
            {
            case 0:
                window.DrawRect(shape.x, shape.y, shape.w, shape.h, 0, 0);
                break;
            case 1:
                window.DrawRect(shape.x, shape.y, shape.w, shape.h, 1, 0);
                break;
            case 2:
                window.DrawRect(shape.x, shape.y, shape.w, shape.h, 0, 4);
                break;
            default:
                // The gradient's second colour, halved in whole numbers (255 gives 127) just as
                // the cairo side halves it for its stop at 1.
                window.SetColor(shape.r / 2, shape.g / 2, shape.b / 2, 1);
                window.DrawRect(shape.x, shape.y, shape.w, shape.h, 2, 0);
                break;
            }
        }
        window.SetColor(0);
        window.SelectFont(1.0f, 0);
        for (const auto& run : Texts())
            window.DrawText(run.text, run.x, run.y, run.w, run.h, run.flags);
    }

    // Four quarter circles, clockwise from the top right corner; cairo_arc itself adds the
    // straight edge from the end of one arc to the start of the next. The new sub-path keeps a
    // line from being drawn from an earlier current point to the first arc. The radius must not
    // exceed half the shorter side.
    void RoundedPath(cairo_t* cr, double x, double y, double w, double h, double r)
    {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
        cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
        cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
        cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    }

    void PaintWithCairo(cairo_t* cr, cairo_scaled_font_t* font)
    {
        // The context is reused for each frame and a clip can only shrink, so the frame starts by
        // dropping the old one.
        cairo_reset_clip(cr);
        cairo_rectangle(cr, 0, 0, Width, Height);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 240 / 255.0, 240 / 255.0, 240 / 255.0);
        // cairo_clip consumed the path, so the rectangle has to be added again for the fill.
        cairo_rectangle(cr, 0, 0, Width, Height);
        cairo_fill(cr);
        for (const auto& s : Shapes())
        {
            const double r = s.r / 255.0, g = s.g / 255.0, b = s.b / 255.0;
            switch (s.kind)
            {
            case 0:
                cairo_set_source_rgb(cr, r, g, b);
                cairo_rectangle(cr, s.x, s.y, s.w, s.h);
                cairo_fill(cr);
                break;
            case 1:
                cairo_set_source_rgb(cr, r, g, b);
                cairo_set_line_width(cr, 1);
                cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
                // A stroke lies half on each side of its path, so the half-pixel inset makes the
                // 1-wide line cover whole pixels: x = 10 and w = 50 put the edges at 10.5 and
                // 59.5, filling columns 10 and 59.
                cairo_rectangle(cr, s.x + 0.5, s.y + 0.5, s.w - 1, s.h - 1);
                cairo_stroke(cr);
                // Antialiasing is state of the context; left off, it would also roughen the
                // rounded shapes that follow.
                cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
                break;
            case 2:
                cairo_set_source_rgb(cr, r, g, b);
                RoundedPath(cr, s.x + 0.5, s.y + 0.5, s.w - 1, s.h - 1, 4);
                cairo_fill(cr);
                break;
            default:
            {
                // Both ends have x = 0, so the colour changes only downwards, from the centre of
                // the first pixel row to that of the last: y = 20 and h = 16 give 20.5 to 35.5.
                cairo_pattern_t* pattern = cairo_pattern_create_linear(0, s.y + 0.5, 0, s.y + s.h - 0.5);
                cairo_pattern_add_color_stop_rgb(pattern, 0, r, g, b);
                cairo_pattern_add_color_stop_rgb(pattern, 1, (s.r / 2) / 255.0, (s.g / 2) / 255.0,
                                                 (s.b / 2) / 255.0);
                cairo_set_source(cr, pattern);
                // The context holds its own reference to the pattern, so ours can go before the
                // fill.
                cairo_pattern_destroy(pattern);
                cairo_rectangle(cr, s.x, s.y, s.w, s.h);
                cairo_fill(cr);
                break;
            }
            }
        }
        cairo_set_scaled_font(cr, font);
        cairo_font_extents_t metrics;
        cairo_scaled_font_extents(font, &metrics);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (const auto& run : Texts())
        {
            // The same layout work: measure, align, clip to the rectangle.
            cairo_text_extents_t extents;
            cairo_scaled_font_text_extents(font, run.text.c_str(), &extents);
            const int lineheight = int(std::ceil(metrics.ascent) + std::ceil(metrics.descent));
            // The advance is rounded and the halving is in whole numbers, so text starts on a
            // whole pixel: an advance of 81.4 in a 150-wide box gives (150 - 81) / 2 = 34. Text
            // wider than its box starts left of it and is cut by the clip.
            const double left = (run.flags & 1) ? run.x + (run.w - std::lround(extents.x_advance)) / 2 : run.x;
            const double top = run.y + (run.h - lineheight) / 2;
            // Without the save and restore, each run's clip would be intersected with those before
            // it, and text elsewhere would vanish.
            cairo_save(cr);
            cairo_rectangle(cr, run.x, run.y, run.w, run.h);
            cairo_clip(cr);
            // cairo_show_text places text by its baseline, hence the ascent added to the top.
            cairo_move_to(cr, left, top + std::ceil(metrics.ascent));
            cairo_show_text(cr, run.text.c_str());
            cairo_restore(cr);
        }
    }

    // The buffer gets its size before timing starts. The flush is inside the loop so that drawing
    // cairo may still have pending counts towards the frame; one item is one frame.
    void PainterFrame(benchmark::State& state)
    {
        Window window;
        window.GetBackBuffer().Reserve(Width, Height);
        for (auto _ : state)
        {
            PaintWithWindow(window);
            cairo_surface_flush(window.GetBackBuffer().Surface());
        }
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(PainterFrame)->Unit(benchmark::kMillisecond);

    // Surface, context and font are made once, so a frame is timed for its drawing calls alone, as
    // in PainterFrame.
    void DirectCairoFrame(benchmark::State& state)
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height);
        cairo_t* cr = cairo_create(surface);
        const auto font = Platform::TextFont::Interface(12, false);
        for (auto _ : state)
        {
            PaintWithCairo(cr, font->Scaled());
            cairo_surface_flush(surface);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(DirectCairoFrame)->Unit(benchmark::kMillisecond);
}
