/*
 * Encodes a PngPicture held in memory as the bytes of a PNG file, using libpng's write API.
 * WritePng lays the samples out as rows of file-order bytes, gathers one pointer per row and
 * passes them to Write, which sets the header and optional chunks before the pixels. While it
 * writes, libpng hands the encoded bytes to Append, which grows a single string. A libpng error
 * ends Write with false, and WritePng turns that into an exception after releasing libpng's
 * structures.
 */
#include "tests/image/PngFileWriter.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>

namespace Vornek::PixmapTest
{
    namespace
    {
        // The io pointer is the string that Write gave to png_set_write_fn. One file arrives over
        // several calls, so the bytes are added to the end.
        void Append(png_structp png, png_bytep data, png_size_t length)
        {
            static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
        }

        // Nothing is buffered here, but a null flush callback would make libpng fall back to its
        // own, which treats the io pointer as a FILE.
        void Flush(png_structp) {}

        // Rows of big-endian samples, as the file stores them.
        std::vector<std::vector<png_byte>> RowsOf(const PngPicture& picture)
        {
            const int channels = ChannelsOf(picture.colourtype);
            const int bytes = picture.depth / 8;
            std::vector<std::vector<png_byte>> rows(size_t(picture.height),
                                                    std::vector<png_byte>(size_t(picture.width * channels * bytes)));
            for (size_t i = 0; i < picture.samples.size(); ++i)
            {
                // For a picture 2 pixels wide in RGB a row has 6 samples, so sample 8 goes to row
                // 1 at position 2. The picture must not hold more than width * channels * height
                // samples, since row is used as an index unchecked.
                const size_t row = i / size_t(picture.width * channels), at = i % size_t(picture.width * channels);
                const uint16_t value = picture.samples[i];
                if (bytes == 2)
                {
                    // 0x1234 is stored as 0x12, then 0x34.
                    rows[row][2 * at] = png_byte(value >> 8);
                    rows[row][2 * at + 1] = png_byte(value & 0xFF);
                }
                else
                    rows[row][at] = png_byte(value);
            }
            return rows;
        }

        bool Write(png_structp png, png_infop info, const PngPicture& picture, std::vector<png_bytep>& rows,
                   std::string& file)
        {
            // libpng reports an error by jumping back here with a non-zero value, so this has to
            // come before the calls below.
            if (setjmp(png_jmpbuf(png)) != 0)
                return false;
            png_set_write_fn(png, &file, Append, Flush);
            png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), picture.depth,
                         picture.colourtype, picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            if (picture.gamma)
                png_set_gAMA(png, info, *picture.gamma);
            std::vector<png_color> entries;
            // Bytes that do not fill a whole entry are left out: 7 bytes give two entries.
            for (size_t i = 0; i + 2 < picture.palette.size(); i += 3)
                entries.push_back(png_color{picture.palette[i], picture.palette[i + 1], picture.palette[i + 2]});
            if (!entries.empty())
                png_set_PLTE(png, info, entries.data(), int(entries.size()));
            // Writes the header and the chunks set so far, so gamma and palette must be set before
            // it.
            png_write_info(png, info);
            png_write_image(png, rows.data());
            png_write_end(png, nullptr);
            return true;
        }
    }

    int ChannelsOf(int colourtype)
    {
        switch (colourtype)
        {
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return 4;
        default:
            return 1;
        }
    }

    std::string WritePng(const PngPicture& picture)
    {
        std::vector<std::vector<png_byte>> rows = RowsOf(picture);
        std::vector<png_bytep> pointers;
        for (auto& row : rows)
            pointers.push_back(row.data());
        std::string file;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        const bool written = info && Write(png, info, picture, pointers, file);
        // Comes before the throw so that both outcomes release the structures; libpng skips
        // pointers that are still null.
        png_destroy_write_struct(&png, &info);
        if (!written)
            throw std::runtime_error("libpng could not write the test picture");
        return file;
    }
}
