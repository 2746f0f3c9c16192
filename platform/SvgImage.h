#pragma once

#include <cstdint>
#include <memory>

namespace Vornek::Platform
{
    // A parsed SVG document (librsvg), drawn on demand at any scale. Lengths resolve at 96 dots per inch. The
    // document may load nothing from outside: it is parsed from memory without a base location.
    class SvgImage
    {
    public:
        // The document in `size` bytes at `data`; empty when it cannot be parsed.
        static std::shared_ptr<SvgImage> Parse(const void* data, uint64_t size);
        // Starts opening the SVG library (opened by the first document otherwise) on a worker of its own, for a
        // program that has other work before its first document; that document waits for the worker. Does nothing
        // after the first call.
        static void StartLoadingLibrary();
        SvgImage(const SvgImage&) = delete;
        SvgImage& operator=(const SvgImage&) = delete;
        ~SvgImage();

        // The size at scale 1 in pixels: the document's width and height, else its view box, else the extent of
        // what it draws.
        double Width() const { return width; }
        double Height() const { return height; }
        // Draws the document scaled by `scale` at (0, 0) into width x height pixels of 4 bytes (red, green, blue,
        // alpha, not premultiplied), rows `width` x 4 bytes apart, over a transparent background. False when it
        // cannot be drawn.
        bool Render(float scale, int width, int height, uint8_t* rgba) const;

    private:
        SvgImage(void* handle, double width, double height) : handle(handle), width(width), height(height) {}

        void* handle; // RsvgHandle
        double width;
        double height;
    };
}
