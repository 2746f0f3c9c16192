/*
 * Rewrites an interlaced PNG held in memory as the same image with its rows in plain order.
 * WithoutInterlacing prepares a Copy, Rewrite creates and destroys libpng's read and write
 * structures, and Transfer moves the image from one to the other through byte callbacks that work
 * on that Copy. A libpng error stores its message in the Copy and jumps back into Transfer, which
 * returns false, so the structures are still destroyed by Rewrite.
 */
#include "plugins/FITextureLoader/PngInterlace.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

namespace FITextureLoader
{
    namespace
    {
        // Offsets in the file of the header's bit depth and interlace method (signature, length, type, then the
        // header's width, height, depth, colour type, compression, filter and interlace fields).
        constexpr uint64_t DepthOffset = 24;
        // Counted from the start of the file: 8 signature bytes, 4 of length, 4 of type, 4 of
        // width and 4 of height put the depth at 24; colour type, compression and filter take 25
        // to 27.
        constexpr uint64_t InterlaceOffset = 28;

        // Everything the libpng calls touch lives here, outside the frames that libpng's errors jump out of.
        struct Copy
        {
            const uint8_t* bytes = nullptr;
            std::size_t size = 0;
            // How far ReadBytes has got; it stays at or below `size`.
            std::size_t at = 0;
            std::vector<uint8_t> samples;
            std::vector<png_bytep> rows;
            std::vector<uint8_t> file;
            std::string error;
        };

        // libpng requires that its error handler does not return. The message is copied into the
        // Copy before the jump, because the jump abandons the frames between here and Transfer.
        void Fail(png_structp png, png_const_charp message)
        {
            static_cast<Copy*>(png_get_error_ptr(png))->error = message;
            png_longjmp(png, 1);
        }

        // Takes warnings silently; without a handler libpng would print them to stderr.
        void Ignore(png_structp, png_const_charp) {}

        void ReadBytes(png_structp png, png_bytep out, png_size_t length)
        {
            Copy& copy = *static_cast<Copy*>(png_get_io_ptr(png));
            // Compares with what is left instead of adding to `at`, so a huge length cannot wrap
            // round. With 10 of 12 bytes read, a request for 4 is more than the 2 left and fails.
            if (length > copy.size - copy.at)
                png_error(png, "unexpected end of data");
            std::memcpy(out, copy.bytes + copy.at, length);
            copy.at += length;
        }

        void WriteBytes(png_structp png, png_bytep data, png_size_t length)
        {
            Copy& copy = *static_cast<Copy*>(png_get_io_ptr(png));
            // A C++ exception must not unwind through libpng's C frames, so running out of memory
            // is passed on as a libpng error.
            try
            {
                copy.file.insert(copy.file.end(), data, data + length);
            }
            catch (const std::bad_alloc&)
            {
                png_error(png, "out of memory");
            }
        }

        // There is nothing to flush in memory, yet a function is still needed: libpng's default
        // one would treat the Copy as a FILE.
        void Flush(png_structp) {}

        // The chunks that decide how the simplified reader turns samples into colours.
        void CopyColourChunks(png_structp in, png_infop from, png_structp out, png_infop to)
        {
            // Each getter reports whether its chunk was present, so a chunk the source lacks is
            // not added to the copy. The pointers fetched here belong to the read structure, which
            // must still exist at this point.
            png_fixed_point gamma = 0;
            if (png_get_gAMA_fixed(in, from, &gamma))
                png_set_gAMA_fixed(out, to, gamma);
            int intent = 0;
            if (png_get_sRGB(in, from, &intent))
                png_set_sRGB(out, to, intent);
            png_fixed_point wx, wy, rx, ry, gx, gy, bx, by;
            if (png_get_cHRM_fixed(in, from, &wx, &wy, &rx, &ry, &gx, &gy, &bx, &by))
                png_set_cHRM_fixed(out, to, wx, wy, rx, ry, gx, gy, bx, by);
            png_charp name = nullptr;
            int compression = 0;
            png_bytep profile = nullptr;
            png_uint_32 length = 0;
            if (png_get_iCCP(in, from, &name, &compression, &profile, &length))
                png_set_iCCP(out, to, name, compression, profile, length);
            png_color_8p significant = nullptr;
            if (png_get_sBIT(in, from, &significant))
                png_set_sBIT(out, to, significant);
            png_bytep alphas = nullptr;
            int count = 0;
            png_color_16p key = nullptr;
            if (png_get_tRNS(in, from, &alphas, &count, &key))
                png_set_tRNS(out, to, alphas, count, key);
            png_color_16p background = nullptr;
            if (png_get_bKGD(in, from, &background))
                png_set_bKGD(out, to, background);
        }

        // Room for the samples and a pointer to each row; false when the memory is not there.
        bool MakeRows(Copy& copy, std::size_t rowbytes, png_uint_32 height) noexcept
        {
            try
            {
                // Asks for the whole image at once, because Adam7 spreads a row's pixels over
                // several passes.
                copy.samples.resize(rowbytes * height);
                copy.rows.resize(height);
            }
            catch (const std::bad_alloc&)
            {
                return false;
            }
            // Row pointers are set only after `samples` has its final size, since a later resize
            // could move it.
            for (png_uint_32 y = 0; y < height; ++y)
                copy.rows[y] = copy.samples.data() + rowbytes * y;
            return true;
        }

        // Reads the file's samples in their final order and writes them again, row after row. Holds nothing that
        // a jump out of libpng would have to destroy.
        bool Transfer(png_structp in, png_infop from, png_structp out, png_infop to, Copy& copy)
        {
            // Each structure has its own jump buffer, and both must be set before the first call
            // that can fail. An error later on comes back to one of these lines with a non-zero
            // value.
            if (setjmp(png_jmpbuf(in)) != 0)
                return false;
            if (setjmp(png_jmpbuf(out)) != 0)
                return false;
            png_set_read_fn(in, &copy, ReadBytes);
            png_read_info(in, from);
            png_uint_32 width = 0, height = 0;
            int depth = 0, colour = 0, interlace = 0, compression = 0, filter = 0;
            png_get_IHDR(in, from, &width, &height, &depth, &colour, &interlace, &compression, &filter);
            // Makes png_read_image run all the passes and put the rows together. It has to come
            // before png_read_update_info, which settles the row size that MakeRows is given: 100
            // pixels of 16-bit RGBA make 800 bytes.
            png_set_interlace_handling(in);
            png_read_update_info(in, from);
            if (!MakeRows(copy, png_get_rowbytes(in, from), height))
                png_error(in, "out of memory");
            png_read_image(in, copy.rows.data());
            // Reads on to the end of the file, so damage after the pixel data is noticed as well.
            png_read_end(in, nullptr);

            png_set_write_fn(out, &copy, WriteBytes, Flush);
            // Depth and colour type are passed on as read, and no sample conversion is asked for
            // on either side, so the sample values stay the same.
            png_set_IHDR(out, to, width, height, depth, colour, PNG_INTERLACE_NONE, compression, filter);
            // The chunks must be set before png_write_info, which writes them out ahead of the
            // pixels.
            CopyColourChunks(in, from, out, to);
            // The copy is read once, at once: speed over size.
            png_set_compression_level(out, 1);
            png_set_filter(out, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
            png_write_info(out, to);
            png_write_image(out, copy.rows.data());
            png_write_end(out, nullptr);
            return true;
        }

        bool Rewrite(Copy& copy)
        {
            // The Copy goes in as the error pointer, which is how Fail finds it. A create call
            // that fails gives null, and the steps after it check for that.
            png_structp in = png_create_read_struct(PNG_LIBPNG_VER_STRING, &copy, Fail, Ignore);
            png_infop from = in ? png_create_info_struct(in) : nullptr;
            png_structp out = png_create_write_struct(PNG_LIBPNG_VER_STRING, &copy, Fail, Ignore);
            png_infop to = out ? png_create_info_struct(out) : nullptr;
            const bool done = from && to && Transfer(in, from, out, to, copy);
            if (!from || !to)
                copy.error = "out of memory";
            // Reached after success, after an error and after a failed creation alike; both
            // destroy calls accept structures that are null.
            png_destroy_read_struct(&in, &from, nullptr);
            png_destroy_write_struct(&out, &to);
            return done;
        }
    }

    // The offsets can be fixed because the header is the first chunk of a PNG. Having more than 28
    // bytes covers both reads.
    bool IsInterlacedSixteenBitPng(const uint8_t* bytes, uint64_t size)
    {
        return size > InterlaceOffset && bytes[DepthOffset] == 16 && bytes[InterlaceOffset] == PNG_INTERLACE_ADAM7;
    }

    std::vector<uint8_t> WithoutInterlacing(const uint8_t* bytes, uint64_t size, std::string& error)
    {
        Copy copy;
        copy.bytes = bytes;
        copy.size = std::size_t(size);
        bool done = false;
        try
        {
            done = Rewrite(copy);
        }
        catch (const std::bad_alloc&)
        {
            copy.error = "out of memory";
        }
        if (!done)
        {
            error = std::string("corrupt image (") + copy.error + ")";
            return {};
        }
        // Moved by hand because returning a member of a local object would otherwise copy the
        // whole file.
        return std::move(copy.file);
    }
}
