/*
 * Exposes pixmaps to Lua scripts through the sol library. BindClass is the entry point: it
 * registers the class table with its properties and methods, then the global functions that
 * create, load and cast pixmaps and handle packed colours. Many entries are small lambdas, since
 * overloaded C++ functions need one exact signature for each form, and scripts pass enum values as
 * plain integers that have to be cast first.
 */
#include "image/PackedColor.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
        // The base list lets a script hand a pixmap to a binding that expects an Asset or an
        // Object, so it has to follow the C++ inheritance. The table is called PixmapClass and
        // leaves the global name Pixmap to the cast function; under one shared name the later
        // registration would replace the earlier.
        void BindPixmapClass(sol::state& lua)
        {
            // Overloads are picked by the number and types of the arguments: Fill(1, 0, 0) gets
            // alpha 1, while Fill with a single number takes it as a packed value. Sample passes
            // filter 1 and so blends, except with an iVec2, which reads one pixel. A script that
            // keeps the result of pixels shares ownership of the buffer.
            lua.new_usertype<Pixmap>(
                "PixmapClass", sol::base_classes, sol::bases<Asset, Object>(),
                "format", sol::readonly_property([](const Pixmap& pixmap) { return int(pixmap.format); }),
                "blocksize", sol::readonly_property([](const Pixmap& pixmap) { return pixmap.blocksize; }),
                "size", sol::readonly_property([](const Pixmap& pixmap) { return pixmap.size; }),
                "pixels", sol::readonly_property([](const Pixmap& pixmap) { return pixmap.pixels; }),
                "Fill",
                sol::overload([](Pixmap& pixmap, uint32_t value) { pixmap.Fill(value); },
                              [](Pixmap& pixmap, const Vec4& colour) { pixmap.Fill(colour); },
                              [](Pixmap& pixmap, float r, float g, float b) { pixmap.Fill(Vec4(r, g, b, 1)); },
                              [](Pixmap& pixmap, float r, float g, float b, float a) { pixmap.Fill(Vec4(r, g, b, a)); }),
                "Sample",
                sol::overload([](const Pixmap& pixmap, const Vec2& uv) { return pixmap.Sample(uv, 1); },
                              [](const Pixmap& pixmap, const iVec2& position) { return pixmap.Sample(position); },
                              [](const Pixmap& pixmap, float u, float v) { return pixmap.Sample(u, v, 1); }),
                "Extract", &Pixmap::Extract,
                "CopyRect", &Pixmap::CopyRect,
                "Convert",
                sol::overload([](const Pixmap& pixmap, int format) { return pixmap.Convert(TextureFormat(format)); },
                              [](const Pixmap& pixmap, int format, std::shared_ptr<Pixmap> dst) {
                                  return pixmap.Convert(TextureFormat(format), std::move(dst));
                              }),
                "ReadPixel", &Pixmap::ReadPixel,
                "WritePixel",
                sol::overload([](Pixmap& pixmap, int x, int y, uint32_t value) { pixmap.WritePixel(x, y, value); },
                              [](Pixmap& pixmap, int x, int y, const Vec4& colour) { pixmap.WritePixel(x, y, colour); }),
                "Resize",
                sol::overload([](Pixmap& pixmap, int width, int height) { return pixmap.Resize(width, height, 1); },
                              [](Pixmap& pixmap, int width, int height, int filter) {
                                  return pixmap.Resize(width, height, filter);
                              }),
                "Blit",
                sol::overload(
                    [](Pixmap& pixmap, int x, int y, int width, int height, std::shared_ptr<Pixmap> dst, int dx, int dy,
                       int dwidth, int dheight) {
                        return pixmap.Blit(x, y, width, height, std::move(dst), dx, dy, dwidth, dheight, 1);
                    },
                    &Pixmap::Blit),
                "Save",
                sol::overload([](Pixmap& pixmap, const std::string& path) { return pixmap.Save(WString(path), SAVE_DEFAULT); },
                              [](Pixmap& pixmap, const std::string& path, int flags) {
                                  return pixmap.Save(WString(path), SaveFlags(flags));
                              }),
                "debug", &Pixmap::debug);
        }

        void BindPixmapFunctions(sol::state& lua)
        {
            // A checked cast: a value that holds a pixmap comes back as the same shared object,
            // anything else as null, which Lua sees as nil. The type is tested first because as()
            // needs a matching value.
            lua.set_function("Pixmap", [](const sol::object& value) -> std::shared_ptr<Pixmap> {
                return value.is<std::shared_ptr<Pixmap>>() ? value.as<std::shared_ptr<Pixmap>>() : nullptr;
            });
            // Where two arguments are given, the type of the first decides: CreatePixmap(64, 64)
            // is a width and a height, an iVec2 and a number are a size and a format.
            lua.set_function(
                "CreatePixmap",
                sol::overload([](int width, int height) { return CreatePixmap(width, height); },
                              [](int width, int height, int format) {
                                  return CreatePixmap(width, height, TextureFormat(format));
                              },
                              [](int width, int height, int format, std::shared_ptr<Buffer> data) {
                                  return CreatePixmap(width, height, TextureFormat(format), std::move(data));
                              },
                              [](const iVec2& size) { return CreatePixmap(size); },
                              [](const iVec2& size, int format) { return CreatePixmap(size, TextureFormat(format)); }));
            lua.set_function("LoadPixmap",
                             sol::overload([](const std::string& path) { return LoadPixmap(WString(path)); },
                                           [](const std::string& path, int flags) {
                                               return LoadPixmap(WString(path), LoadFlags(flags));
                                           }));
            lua.set_function("Rgba", [](int r, int g, int b, int a) { return Rgba(r, g, b, a); });
            lua.set_function("Red", [](uint32_t color) { return Red(color); });
            lua.set_function("Green", [](uint32_t color) { return Green(color); });
            lua.set_function("Blue", [](uint32_t color) { return Blue(color); });
            lua.set_function("Alpha", [](uint32_t color) { return Alpha(color); });
        }
    }

    // The pointer is dereferenced without a test, so lua must not be null.
    void Pixmap::BindClass(sol::state* lua)
    {
        BindPixmapClass(*lua);
        BindPixmapFunctions(*lua);
    }
}
