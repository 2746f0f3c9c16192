/*
 * Makes Ogg Vorbis data in memory for the sound tests. One function drives libvorbis and libogg
 * from a sine formula to a finished byte string: samples become blocks, blocks become packets and
 * packets become pages. The other takes such a string and rewrites the header of its last page,
 * which gives a stream whose declared length disagrees with its contents. Both abort the process
 * when their first check fails.
 */
#pragma once

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace Vornek::Testing
{
    // The bytes of an Ogg Vorbis file of a sine tone (every channel the same) encoded at the given quality.
    inline std::string OggTone(int channels, long rate, double frequency, double seconds, double amplitude = 0.5)
    {
        vorbis_info info;
        vorbis_info_init(&info);
        if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0)
            std::abort();
        vorbis_comment comment;
        vorbis_comment_init(&comment);
        vorbis_dsp_state dsp;
        vorbis_analysis_init(&dsp, &info);
        vorbis_block block;
        vorbis_block_init(&dsp, &block);
        ogg_stream_state stream;
        ogg_stream_init(&stream, 7);
        std::string out;
        ogg_page page;
        // With all set, pages are forced out even when part full; otherwise only the pages libogg
        // holds to be full are taken. The page points into the stream's own memory, so its bytes
        // are copied out before the next call.
        const auto flush = [&](bool all) {
            while (all ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page))
            {
                out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
                out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
            }
        };
        ogg_packet header, commentheader, codeheader;
        vorbis_analysis_headerout(&dsp, &comment, &header, &commentheader, &codeheader);
        ogg_stream_packetin(&stream, &header);
        ogg_stream_packetin(&stream, &commentheader);
        ogg_stream_packetin(&stream, &codeheader);
        // Vorbis wants the first audio packet to begin a fresh page, so the headers are forced out
        // here.
        flush(true);

        const long frames = long(seconds * double(rate));
        long done = 0;
        ogg_packet packet;
        for (;;)
        {
            // The last turn has a count of 0, and writing 0 frames tells libvorbis that the stream
            // ends. At 22050 Hz, 0.75 seconds are 16537 frames: sixteen turns of 1024, one of 153,
            // then the empty one.
            const long count = std::min(1024L, frames - done);
            float** buffer = vorbis_analysis_buffer(&dsp, int(std::max(count, 1L)));
            for (long i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = float(amplitude * std::sin(2 * M_PI * frequency * double(done + i) / double(rate)));
            vorbis_analysis_wrote(&dsp, int(count));
            done += count;
            while (vorbis_analysis_blockout(&dsp, &block) == 1)
            {
                vorbis_analysis(&block, nullptr);
                vorbis_bitrate_addblock(&block);
                while (vorbis_bitrate_flushpacket(&dsp, &packet))
                {
                    ogg_stream_packetin(&stream, &packet);
                    flush(false);
                }
            }
            if (count == 0)
                break;
        }
        flush(true);
        ogg_stream_clear(&stream);
        // The block refers to the dsp state and the dsp state to the info, so they are cleared in
        // this order.
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
        return out;
    }

    // The Ogg file with its last page's granule position (the length the stream declares) replaced and its
    // end-of-stream flag set or cleared; the page's checksum is made again so that the page still reads.
    inline std::string WithLastPageDeclaring(std::string file, int64_t granule, bool end)
    {
        size_t last = file.rfind("OggS");
        if (last == std::string::npos || last + 27 > file.size())
            std::abort();
        auto* header = reinterpret_cast<unsigned char*>(file.data() + last);
        header[5] = (unsigned char)(end ? header[5] | 4 : header[5] & ~4);
        // The position is stored low byte first: 5000 is 0x1388, so the bytes become 0x88, 0x13
        // and six zeros.
        for (int i = 0; i < 8; ++i)
            header[6 + i] = (unsigned char)(uint64_t(granule) >> (8 * i));
        // A page header is 27 fixed bytes and a segment table; byte 26 counts the table's entries,
        // and their sum is the body's length.
        const long headerlength = 27 + header[26];
        long bodylength = 0;
        for (int i = 0; i < header[26]; ++i)
            bodylength += header[27 + i];
        ogg_page page{header, headerlength, header + headerlength, bodylength};
        ogg_page_checksum_set(&page);
        return file;
    }
}
