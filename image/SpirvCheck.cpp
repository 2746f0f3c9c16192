/*
 * Walks a SPIR-V module word by word and reports the first rule it breaks. The bytes are copied
 * into words of native order, the five header words are tested, and each instruction is then
 * stepped over by its own word count while a Layout gathers what has been seen. Whatever must
 * exist somewhere in the module is judged after the walk. SpirvSpecializationIds repeats the walk
 * without bounds tests, which it may do only because it runs the full check first.
 */
#include "image/SpirvCheck.h"

#include <cstring>
#include <vector>

namespace Vornek
{
    namespace
    {
        constexpr uint32_t Magic = 0x07230203;
        constexpr uint32_t HeaderWords = 5;
        constexpr uint32_t OpCapability = 17;
        constexpr uint32_t OpMemoryModel = 14;
        constexpr uint32_t OpEntryPoint = 15;
        constexpr uint32_t OpDecorate = 71;
        constexpr uint32_t DecorationSpecId = 1;

        // Reverses the four bytes: 0x07230203 becomes 0x03022307.
        uint32_t Swapped(uint32_t word)
        {
            return (word >> 24) | ((word >> 8) & 0xFF00) | ((word << 8) & 0xFF0000) | (word << 24);
        }

        // Copies instead of casting, so the code needs no particular alignment. A first word equal
        // to the reversed magic number means the whole module has the other byte order, and every
        // word is turned.
        std::vector<uint32_t> ReadWords(const void* code, uint64_t size)
        {
            std::vector<uint32_t> words(size / 4);
            std::memcpy(words.data(), code, words.size() * 4);
            if (!words.empty() && words[0] == Swapped(Magic))
                for (uint32_t& word : words)
                    word = Swapped(word);
            return words;
        }

        std::string CheckHeader(const std::vector<uint32_t>& words)
        {
            // Reads words 0 to 4 without a size test; the caller has already refused anything
            // shorter than the header.
            if (words[0] != Magic)
                return "wrong magic number";
            // Major and minor sit in the two middle bytes, and the outer two must be zero:
            // 0x00010300 is version 1.3.
            const uint32_t version = words[1];
            const uint32_t major = (version >> 16) & 0xFF;
            const uint32_t minor = (version >> 8) & 0xFF;
            if ((version & 0xFF0000FF) != 0 || major != 1 || minor > 6)
                return "unknown version";
            if (words[3] == 0)
                return "id bound is 0";
            if (words[4] != 0)
                return "schema is not 0";
            return {};
        }

        // The literal string that starts at word `first` of an instruction ending before word `end`; false when it
        // has no terminating zero inside the instruction.
        bool ReadLiteral(const std::vector<uint32_t>& words, size_t first, size_t end, std::string& text)
        {
            text.clear();
            for (size_t i = first; i < end; ++i)
                for (int byte = 0; byte < 4; ++byte)
                {
                    // Characters are packed from the lowest byte up: the word 0x6E69616D reads
                    // "main", and its terminating zero is then in the next word.
                    const char c = char((words[i] >> (8 * byte)) & 0xFF);
                    if (c == 0)
                        return true;
                    text += c;
                }
            return false;
        }

        // What the walk has met so far. It carries the order rules from one instruction to the
        // next.
        struct Layout
        {
            int memorymodels = 0;
            int capabilities = 0;
            bool mainentry = false;
        };

        std::string CheckInstruction(const std::vector<uint32_t>& words, size_t at, uint32_t count, int stage,
                                     Layout& layout)
        {
            const uint32_t opcode = words[at] & 0xFFFF;
            if (opcode == OpCapability)
            {
                if (layout.memorymodels > 0)
                    return "OpCapability after OpMemoryModel";
                ++layout.capabilities;
            }
            else if (opcode == OpMemoryModel)
            {
                if (++layout.memorymodels > 1)
                    return "more than one OpMemoryModel";
            }
            else if (opcode == OpEntryPoint)
            {
                if (layout.memorymodels == 0)
                    return "OpEntryPoint before OpMemoryModel";
                std::string name;
                // The execution model is at word 1, the function id at word 2 and the name from
                // word 3, so fewer than four words cannot hold a name.
                if (count < 4 || !ReadLiteral(words, at + 3, at + count, name))
                    return "malformed OpEntryPoint";
                const int model = int(words[at + 1]);
                // A module may have several entry points; one that matches is enough, and others
                // are not faults.
                if (name == "main" && (stage < 0 || model == stage))
                    layout.mainentry = true;
            }
            return {};
        }
    }

    std::string CheckSpirvModule(const void* code, uint64_t size, int stage)
    {
        if (size % 4 != 0)
            return "size is not a multiple of 4";
        if (size < HeaderWords * 4)
            return "shorter than the header";
        const std::vector<uint32_t> words = ReadWords(code, size);
        if (std::string fault = CheckHeader(words); !fault.empty())
            return fault;
        Layout layout;
        for (size_t at = HeaderWords; at < words.size();)
        {
            const uint32_t count = words[at] >> 16;
            // A count of 0 would leave the walk standing on the same word for ever.
            if (count == 0)
                return "instruction with word count 0";
            // Compared with the words left, so the instruction's operands can be read without
            // passing the end of the vector.
            if (count > words.size() - at)
                return "instruction runs past the end";
            if (std::string fault = CheckInstruction(words, at, count, stage, layout); !fault.empty())
                return fault;
            at += count;
        }
        if (layout.capabilities == 0)
            return "no OpCapability";
        if (layout.memorymodels == 0)
            return "no OpMemoryModel";
        if (!layout.mainentry)
            return "no entry point \"main\" for its stage";
        return {};
    }

    uint32_t SpirvSpecializationIds(const void* code, uint64_t size)
    {
        if (!CheckSpirvModule(code, size, -1).empty())
            return 0;
        const std::vector<uint32_t> words = ReadWords(code, size);
        uint32_t ids = 0;
        for (size_t at = HeaderWords; at < words.size(); at += words[at] >> 16)
        {
            const uint32_t count = words[at] >> 16;
            // Ids of 32 and above have no bit in the result and are passed over. A module
            // declaring SpecId 0 and 2 gives 1 + 4 = 5.
            if ((words[at] & 0xFFFF) == OpDecorate && count >= 4 && words[at + 2] == DecorationSpecId &&
                words[at + 3] < 32)
                ids |= 1u << words[at + 3];
        }
        return ids;
    }
}
