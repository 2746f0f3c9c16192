// Building a font size: the first characters a size starts with, a text's worth more, and the whole character map
// (what rasterising every character of the face at every size would cost) as the reference. Counters give the atlas
// side and the bytes a size keeps (atlas pixels plus glyph coverage).

#include "assets/GameEngine.h"
#include "image/Font.h"
#include "image/Texture.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "platform/FontFace.h"
#include "render/RenderingThreadManager.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Vornek;

namespace
{
    const char16_t* const DejaVuSans = u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const char16_t* const Sentence = u"Grüße aus Köln: naïve café, Ωμέγα and Привет, 12:45 €";

    // Render commands are dropped: the benchmark measures the main thread's work alone.
    class DroppingRenderThread : public Core::RenderingThreadManager
    {
    public:
        // Open runs of boxes are dropped with the commands.
        void AddCommand(Command) override { TakeRun(); }
        // Nothing was ever submitted, so there is no worker to wait for.
        void Finish() override {}
    };

    // Reads the font again from memory (Reload would print its loading line every time).
    void ReadAgain(Font& font, const std::shared_ptr<Buffer>& bytes)
    {
        font.Reset();
        font.Load(CreateBufferStream(bytes), LOAD_QUIET);
    }

    std::shared_ptr<Font> QuietFont()
    {
        static const bool installed = [] {
            Core::GetGameEngine()->renderingthread = std::make_shared<DroppingRenderThread>();
            return true;
        }();
        (void)installed;
        return LoadFont(DejaVuSans, LoadFlags(LOAD_UNMANAGED | LOAD_QUIET));
    }

    WString WholeCharacterMap(Font& font)
    {
        WString text;
        for (uint32_t code : font.face->CharacterCodes())
        {
            if (code == '\n')
                continue;
            if (code < 0x10000)
                text.push_back(char16_t(code));
            else
            {
                text.push_back(char16_t(0xD800 + ((code - 0x10000) >> 10)));
                text.push_back(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
            }
        }
        return text;
    }

    void Report(benchmark::State& state, Font& font, int size)
    {
        const auto& atlas = font.atlases[size];
        double bytes = double(atlas->size.x) * double(atlas->size.y) * 4.0;
        for (const auto& [code, glyph] : font.glyphs[size])
            bytes += double(glyph.pixels->GetSize());
        state.counters["glyphs"] = double(font.glyphs[size].size());
        state.counters["atlas side"] = double(atlas->size.x);
        state.counters["bytes kept"] = bytes;
    }

    // A size as it starts: printable ASCII and tab, packed and filled into its atlas.
    void FirstCharacters(benchmark::State& state)
    {
        const int size = int(state.range(0));
        auto font = QuietFont();
        const auto bytes = LoadBuffer(DejaVuSans);
        for (auto _ : state)
        {
            ReadAgain(*font, bytes);
            benchmark::DoNotOptimize(font->GetTexture(size));
        }
        Report(state, *font, size);
    }
    BENCHMARK(FirstCharacters)->Arg(12)->Arg(24)->Arg(48)->Unit(benchmark::kMillisecond);

    // The first characters plus those of a sentence in four scripts, with the atlas rebuilt once for them.
    void SentenceCharacters(benchmark::State& state)
    {
        const int size = int(state.range(0));
        auto font = QuietFont();
        const auto bytes = LoadBuffer(DejaVuSans);
        for (auto _ : state)
        {
            ReadAgain(*font, bytes);
            font->GetTextWidth(Sentence, size);
            benchmark::DoNotOptimize(font->GetTexture(size));
        }
        Report(state, *font, size);
    }
    BENCHMARK(SentenceCharacters)->Arg(12)->Arg(24)->Arg(48)->Unit(benchmark::kMillisecond);

    // The reference: every character of the face's character map in the atlas.
    void WholeCharacterMapAtlas(benchmark::State& state)
    {
        const int size = int(state.range(0));
        auto font = QuietFont();
        const auto bytes = LoadBuffer(DejaVuSans);
        const WString everything = WholeCharacterMap(*font);
        for (auto _ : state)
        {
            ReadAgain(*font, bytes);
            font->AddGlyphs(everything, size);
            benchmark::DoNotOptimize(font->GetTexture(size));
        }
        Report(state, *font, size);
    }
    BENCHMARK(WholeCharacterMapAtlas)->Arg(12)->Arg(24)->Arg(48)->Unit(benchmark::kMillisecond);
}
