/*
 * Loads small JSON files as audio filters and reads the resulting OpenAL effects and slots back to
 * see what was applied. The fixture writes the text to a temporary folder, loads it with standard
 * output captured, and queries properties through the EFX functions. The tests cover refused
 * files, the effect types, which reverb properties are taken, and how filters are shared and
 * released. OpenAL keeps an error until it is read, so checks that depend on one clear it first.
 */
#include "AudioTestSupport.h"

#include "audio/AudioFilter.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class AudioFilterTest : public AudioTest
    {
    protected:
        // The default name is the same for each call, so a later text replaces the earlier one at
        // the same path.
        std::string Write(const std::string& text, const std::string& name = "filter.json")
        {
            return WriteFile(folder, name, text);
        }

        // Replaces printed with what this load wrote, so a test must look at it before loading
        // again.
        std::shared_ptr<AudioFilter> Load(const std::string& path, LoadFlags flags = LOAD_DEFAULT)
        {
            testing::internal::CaptureStdout();
            auto filter = LoadAudioFilter(WString::FromUtf8Lossy(path), flags);
            printed = testing::internal::GetCapturedStdout();
            return filter;
        }

        std::shared_ptr<AudioFilter> LoadSettings(const std::string& settings)
        {
            // Unmanaged because the path repeats: while an earlier filter is held, a managed load
            // would give that one back instead of reading the new settings.
            return Load(Write(R"({"audioFilter": {)" + settings + "}}"), LOAD_UNMANAGED);
        }

        ALint EffectInteger(const AudioFilter& filter, ALenum property)
        {
            // A failed query leaves the value alone, so -1 shows up as a mismatch where 0 could
            // pass for a real answer.
            ALint value = -1;
            Core::SoundEffects().GetEffecti(filter.effect, property, &value);
            return value;
        }

        ALfloat EffectFloat(const AudioFilter& filter, ALenum property)
        {
            ALfloat value = -1;
            Core::SoundEffects().GetEffectf(filter.effect, property, &value);
            return value;
        }

        // Whether this OpenAL makes effects of the type.
        bool OpenAlMakes(int type)
        {
            const Core::EffectFunctions& efx = Core::SoundEffects();
            ALuint probe = 0;
            efx.GenEffects(1, &probe);
            // Clears any earlier error, so the one read after Effecti tells about the type and
            // nothing else.
            alGetError();
            efx.Effecti(probe, AL_EFFECT_TYPE, type);
            const bool made = alGetError() == AL_NO_ERROR;
            efx.DeleteEffects(1, &probe);
            return made;
        }

        void TearDown() override
        {
            printed.clear();
            AudioTest::TearDown();
        }

        std::string printed;
    };
}

TEST_F(AudioFilterTest, FilesThatAreNotFiltersGiveNothing)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"not JSON", "reverb please"},
        {"no filter object", R"({"filter": {"type": 1}})"},
        {"filter not an object", R"({"audioFilter": 1})"},
        {"no type", R"({"audioFilter": {"DecayTime": 1}})"},
        {"type with a fraction", R"({"audioFilter": {"type": 32768.5}})"},
        {"negative type", R"({"audioFilter": {"type": -1}})"},
        {"type as text", R"({"audioFilter": {"type": "32768"}})"},
        {"type 0", R"({"audioFilter": {"type": 0}})"},
        {"type 13", R"({"audioFilter": {"type": 13}})"},
        {"type beyond 32 bits", R"({"audioFilter": {"type": 4294999296}})"},
        {"empty file", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(Write(c.text)), nullptr);
        // A file that exists is announced even when its content is then refused, whereas the
        // missing file below prints nothing.
        EXPECT_NE(printed.find("Loading audio filter \""), std::string::npos);
    }
    EXPECT_EQ(Load(folder.Path("missing.json")), nullptr);
    EXPECT_EQ(printed, "");
}

// Whole numbers written as 32768.0 are the integers they stand for: the type and the reverb's integer property.
TEST_F(AudioFilterTest, IntegersWrittenWithAZeroFractionAreThoseIntegers)
{
    // 3.2768e4 is 32768, the EAX reverb. The limit is on by default, so reading 0 back proves that
    // the written 0.0 was applied.
    auto eax = LoadSettings(R"("type": 3.2768e4, "DecayHFLimit": 0.0)");
    ASSERT_NE(eax, nullptr);
    EXPECT_EQ(EffectInteger(*eax, AL_EFFECT_TYPE), AL_EFFECT_EAXREVERB);
    EXPECT_EQ(EffectInteger(*eax, AL_EAXREVERB_DECAY_HFLIMIT), 0);
    auto fraction = LoadSettings(R"("type": 32768.0, "DecayHFLimit": 0.5)");
    ASSERT_NE(fraction, nullptr);
    EXPECT_EQ(EffectInteger(*fraction, AL_EAXREVERB_DECAY_HFLIMIT), AL_EAXREVERB_DEFAULT_DECAY_HFLIMIT)
        << "0.5 is no integer and is skipped";
}

TEST_F(AudioFilterTest, EveryStandardTypeMakesAnEffectInASlot)
{
    // Runs through the standard types 1 to 12, which is why type 13 stands among the refused files
    // above.
    for (int type = AL_EFFECT_REVERB; type <= AL_EFFECT_EQUALIZER; ++type)
    {
        SCOPED_TRACE(type);
        auto filter = LoadSettings(R"("type": )" + std::to_string(type));
        if (!OpenAlMakes(type))
        {
            EXPECT_EQ(filter, nullptr) << "a type this OpenAL refuses is no filter";
            continue;
        }
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(EffectInteger(*filter, AL_EFFECT_TYPE), type);
        EXPECT_EQ(filter->GetHandle(), filter->effect);
        // With the error cleared, the slot query below fails with an error if the slot name is not
        // valid.
        alGetError();
        ALint automatic = 0;
        Core::SoundEffects().GetAuxiliaryEffectSloti(filter->slot, AL_EFFECTSLOT_AUXILIARY_SEND_AUTO, &automatic);
        EXPECT_EQ(alGetError(), AL_NO_ERROR) << "the slot exists";
    }
}

TEST_F(AudioFilterTest, ReverbPropertiesApplyOnlyToTheEaxReverbAndOnlyAsNumbers)
{
    // Mixes usable values with a text and a single number where a pan needs three. The zeros
    // matter: they must count as given values, not as absent ones.
    auto eax = LoadSettings(R"("type": 32768, "DecayTime": 4.5, "Density": 0, "GainHF": "loud", "DecayHFLimit": 0,
                               "ReflectionsPan": [0.5, 0, -0.5], "LateReverbPan": 0.3)");
    ASSERT_NE(eax, nullptr);
    EXPECT_FLOAT_EQ(EffectFloat(*eax, AL_EAXREVERB_DECAY_TIME), 4.5f);
    EXPECT_FLOAT_EQ(EffectFloat(*eax, AL_EAXREVERB_DENSITY), 0.0f);
    EXPECT_FLOAT_EQ(EffectFloat(*eax, AL_EAXREVERB_GAINHF), AL_EAXREVERB_DEFAULT_GAINHF) << "text is skipped";
    EXPECT_EQ(EffectInteger(*eax, AL_EAXREVERB_DECAY_HFLIMIT), 0);
    // Starts at 9, which no assertion expects, so a query that writes nothing can't pass.
    ALfloat pan[3] = {9, 9, 9};
    Core::SoundEffects().GetEffectfv(eax->effect, AL_EAXREVERB_REFLECTIONS_PAN, pan);
    EXPECT_FLOAT_EQ(pan[0], 0.5f);
    EXPECT_FLOAT_EQ(pan[2], -0.5f);
    Core::SoundEffects().GetEffectfv(eax->effect, AL_EAXREVERB_LATE_REVERB_PAN, pan);
    EXPECT_FLOAT_EQ(pan[0], 0.0f) << "a single number is no pan";

    // None of these is accepted as an integer 0 or 1, and the rest of the filter still loads with
    // the default limit.
    for (const char* limit : {"true", "-1", "0.5"})
    {
        SCOPED_TRACE(limit);
        auto skipped = LoadSettings(std::string(R"("type": 32768, "DecayHFLimit": )") + limit);
        ASSERT_NE(skipped, nullptr);
        EXPECT_EQ(EffectInteger(*skipped, AL_EAXREVERB_DECAY_HFLIMIT), AL_EAXREVERB_DEFAULT_DECAY_HFLIMIT);
    }

    // The same DecayTime as above, but on the standard reverb, which must keep its own default.
    auto standard = LoadSettings(R"("type": 1, "DecayTime": 4.5)");
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(EffectInteger(*standard, AL_EFFECT_TYPE), AL_EFFECT_REVERB);
    EXPECT_FLOAT_EQ(EffectFloat(*standard, AL_REVERB_DECAY_TIME), AL_REVERB_DEFAULT_DECAY_TIME);
}

TEST_F(AudioFilterTest, OneFileIsOneFilterUnlessUnmanaged)
{
    const auto path = Write(R"({"audioFilter": {"type": 32768}})");
    // first stays held through the test, so the second load finds it; the unmanaged loads get an
    // effect and a slot of their own each time.
    auto first = Load(path);
    auto second = Load(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    auto own = Load(path, LOAD_UNMANAGED);
    auto other = Load(path, LOAD_UNMANAGED);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, first);
    EXPECT_NE(own->slot, other->slot);
    EXPECT_NE(own->effect, other->effect);

    // Reload and Copy both decline, and a declined reload must leave the existing effect in place.
    EXPECT_FALSE(first->Reload(LOAD_DEFAULT));
    EXPECT_NE(first->effect, 0u);
    EXPECT_EQ(first->Copy(), nullptr);

    // Remembered before Reset zeroes the field, since the old name is needed to ask OpenAL whether
    // the slot is gone.
    const uint32_t slot = first->slot;
    first->Reset();
    EXPECT_EQ(first->slot, 0u);
    alGetError();
    ALint held = 0;
    Core::SoundEffects().GetAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_AUXILIARY_SEND_AUTO, &held);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME) << "the slot is deleted";
}
