/*
 * Runs CheckSpirvModule over compiled shaders and compares the text it returns: empty for an
 * accepted module, otherwise a description of the fault. ReadModule loads the bytes from disk, and
 * the tests alter copies of them by 32-bit word. FindInstruction walks the instruction stream to
 * locate the word to alter, so it must run on a module whose word counts are still intact.
 */
#include "image/SpirvCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Vornek;

namespace
{
    // A file that cannot be opened gives an empty vector rather than an error, so a test that
    // indexes into the result has to check its size first.
    std::vector<uint8_t> ReadModule(const std::string& name)
    {
        std::ifstream file(std::string(VORNEK_IMAGE_SHADER_DIR) + "/" + name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
    }

    std::string Check(const std::vector<uint8_t>& code, int stage)
    {
        return CheckSpirvModule(code.data(), code.size(), stage);
    }

    // The index counts 32-bit words, not bytes, and is not range-checked. Copying the four bytes
    // avoids any alignment demand on the vector's data.
    uint32_t Word(const std::vector<uint8_t>& code, size_t index)
    {
        uint32_t word;
        std::memcpy(&word, code.data() + index * 4, 4);
        return word;
    }

    void SetWord(std::vector<uint8_t>& code, size_t index, uint32_t word)
    {
        std::memcpy(code.data() + index * 4, &word, 4);
    }

    // Word index of the first instruction with this opcode.
    size_t FindInstruction(const std::vector<uint8_t>& code, uint32_t opcode)
    {
        // Five header words come first, then each instruction starts with its word count in the
        // high half and its opcode in the low half. A count of 0 would keep this loop on the same
        // word for ever.
        for (size_t at = 5; at < code.size() / 4; at += Word(code, at) >> 16)
            if ((Word(code, at) & 0xFFFF) == opcode)
                return at;
        // Index 0 is the magic number, so it can stand for "not found" without clashing with a
        // real instruction.
        return 0;
    }
}

TEST(ShaderSpirvCheck, AcceptsCompiledModulesAtTheirOwnStage)
{
    EXPECT_EQ(Check(ReadModule("Plain.vert.spv"), 0), "");
    EXPECT_EQ(Check(ReadModule("Plain.frag.spv"), 4), "");
    EXPECT_EQ(Check(ReadModule("Plain.comp.spv"), 5), "");
    // With stage -1 the fragment module passes although no stage is named.
    EXPECT_EQ(Check(ReadModule("Plain.frag.spv"), -1), "");
}

TEST(ShaderSpirvCheck, RefusesAModuleWithoutAMainEntryPointOfItsStage)
{
    EXPECT_NE(Check(ReadModule("Plain.frag.spv"), 0), "");
    EXPECT_NE(Check(ReadModule("Plain.vert.spv"), 5), "");

    std::vector<uint8_t> renamed = ReadModule("Plain.frag.spv");
    const size_t entry = FindInstruction(renamed, 15);
    ASSERT_NE(entry, 0u);
    // An OpEntryPoint holds its first word, the execution model and the function id before the
    // name, so word entry + 3 begins the name and "main" becomes "Main".
    renamed[(entry + 3) * 4] = 'M';
    EXPECT_EQ(Check(renamed, 4), "no entry point \"main\" for its stage");
}

TEST(ShaderSpirvCheck, AcceptsTheOtherByteOrder)
{
    std::vector<uint8_t> swapped = ReadModule("Plain.vert.spv");
    // Reversing each word byte by byte turns the magic number's bytes 03 02 23 07 into 07 23 02
    // 03.
    for (size_t i = 0; i + 4 <= swapped.size(); i += 4)
        std::swap(swapped[i], swapped[i + 3]), std::swap(swapped[i + 1], swapped[i + 2]);
    EXPECT_EQ(Check(swapped, 0), "");
}

TEST(ShaderSpirvCheck, RefusesBrokenModules)
{
    const std::vector<uint8_t> good = ReadModule("Plain.vert.spv");
    ASSERT_GT(good.size(), 40u);
    struct Case
    {
        const char* fault;
        std::vector<uint8_t> code;
    };
    // Each case starts from its own copy of the good module and changes it through cases.back(),
    // so one fault does not leak into the next.
    std::vector<Case> cases;
    cases.push_back({"size is not a multiple of 4", {good.begin(), good.end() - 1}});
    // Sixteen bytes are four whole words, so the size check passes and the five-word header is
    // what falls short.
    cases.push_back({"shorter than the header", {good.begin(), good.begin() + 16}});
    cases.push_back({"wrong magic number", good});
    SetWord(cases.back().code, 0, 0x12345678);
    cases.push_back({"unknown version", good});
    // The version word carries the major number in its third byte and the minor in its second, so
    // this reads as 2.0.
    SetWord(cases.back().code, 1, 0x00020000);
    cases.push_back({"id bound is 0", good});
    SetWord(cases.back().code, 3, 0);
    cases.push_back({"schema is not 0", good});
    SetWord(cases.back().code, 4, 1);
    cases.push_back({"instruction with word count 0", good});
    // Keeps the opcode of the first instruction and clears its word count.
    SetWord(cases.back().code, 5, Word(good, 5) & 0xFFFF);
    const long entry = long(FindInstruction(good, 15));
    // Cuts the module two words into its entry point, whose own word count still reaches further.
    cases.push_back({"instruction runs past the end", {good.begin(), good.begin() + (entry + 2) * 4}});
    cases.push_back({"no OpCapability", good});
    SetWord(cases.back().code, 5, (Word(good, 5) & 0xFFFF0000) | 0); // OpCapability becomes OpNop
    cases.push_back({"more than one OpMemoryModel", good});
    {
        std::vector<uint8_t>& code = cases.back().code;
        const size_t model = FindInstruction(code, 14);
        code.insert(code.begin() + long(model) * 4, code.begin() + long(model) * 4, code.begin() + long(model) * 4 + 12);
    }
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.code, 0), c.fault);
}
