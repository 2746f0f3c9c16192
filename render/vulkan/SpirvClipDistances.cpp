/*
 * Edits a compiled SPIR-V module word by word so that it no longer writes clip distances. A shared
 * walker steps through the instructions, and each pass over the module is a callback given to it.
 * The strip first finds the block members decorated as ClipDistance, then gathers the pointer
 * types, constants and variables needed to recognise an access to them, and finally copies the
 * module without the matching instructions. Modules without the capability skip all of that and
 * are returned as they are.
 */
#include "render/vulkan/SpirvClipDistances.h"

#include <cstddef>
#include <map>
#include <set>

namespace Vornek::Render
{
    namespace
    {
        constexpr std::size_t HeaderWords = 5;
        constexpr uint32_t OpCapability = 17;
        constexpr uint32_t OpVariable = 59;
        constexpr uint32_t OpTypePointer = 32;
        constexpr uint32_t OpConstant = 43;
        constexpr uint32_t OpAccessChain = 65;
        constexpr uint32_t OpInBoundsAccessChain = 66;
        constexpr uint32_t OpStore = 62;
        constexpr uint32_t OpMemberDecorate = 72;
        constexpr uint32_t DecorationBuiltIn = 11;
        constexpr uint32_t BuiltInClipDistance = 3;
        constexpr uint32_t CapabilityClipDistance = 32;

        // An instruction's first word holds the opcode in its low half and the length in words,
        // itself included, in its high half: 0x00020011 is opcode 17 (OpCapability), two words
        // long.
        uint32_t Opcode(uint32_t word) { return word & 0xffffu; }
        uint32_t Count(uint32_t word) { return word >> 16; }

        // Calls `visit(at, opcode, count)` for each instruction; stops at a malformed length.
        template <typename Visit> void EachInstruction(const std::vector<uint32_t>& words, Visit visit)
        {
            for (std::size_t at = HeaderWords; at < words.size();)
            {
                const uint32_t count = Count(words[at]);
                // A zero length would loop forever and one past the end would read outside the
                // vector. Visitors may therefore read every word below `count` without a bounds
                // check.
                if (count == 0 || at + count > words.size())
                    return;
                visit(at, Opcode(words[at]), count);
                at += count;
            }
        }
    }

    bool WritesClipDistances(const std::vector<uint32_t>& words)
    {
        bool found = false;
        EachInstruction(words, [&](std::size_t at, uint32_t opcode, uint32_t count) {
            if (opcode == OpCapability && count == 2 && words[at + 1] == CapabilityClipDistance)
                found = true;
        });
        return found;
    }

    std::vector<uint32_t> StripClipDistances(const std::vector<uint32_t>& words)
    {
        if (words.size() <= HeaderWords || !WritesClipDistances(words))
            return words;
        // The block types whose member carries the clip distances, and which member.
        std::set<std::pair<uint32_t, uint32_t>> members;
        EachInstruction(words, [&](std::size_t at, uint32_t opcode, uint32_t count) {
            if (opcode == OpMemberDecorate && count >= 5 && words[at + 3] == DecorationBuiltIn &&
                words[at + 4] == BuiltInClipDistance)
                members.insert({words[at + 1], words[at + 2]});
        });
        std::map<uint32_t, uint32_t> pointees; // pointer type -> pointed-to type
        std::map<uint32_t, uint32_t> constants; // 32-bit integer constant id -> value
        std::map<uint32_t, uint32_t> variables; // variable id -> its block type
        // One pass is enough because SPIR-V declares a pointer type before the variables that use
        // it. A constant of four words has a single value word, so 64-bit constants are left out.
        EachInstruction(words, [&](std::size_t at, uint32_t opcode, uint32_t count) {
            if (opcode == OpTypePointer && count == 4)
                pointees[words[at + 1]] = words[at + 3];
            else if (opcode == OpConstant && count == 4)
                constants[words[at + 2]] = words[at + 3];
            else if (opcode == OpVariable && count >= 4)
                if (const auto type = pointees.find(words[at + 1]); type != pointees.end())
                    variables[words[at + 2]] = type->second;
        });
        // Access chains that start in the clip-distance member, and the stores through them, go.
        std::set<uint32_t> chains;
        std::vector<uint32_t> stripped(words.begin(), words.begin() + HeaderWords);
        EachInstruction(words, [&](std::size_t at, uint32_t opcode, uint32_t count) {
            if (opcode == OpCapability && count == 2 && words[at + 1] == CapabilityClipDistance)
                return;
            // Five words means at least one index: result type, result id, base, first index. With
            // member 2 of block 20 decorated, variable 30 of that block and constant 12 equal to
            // 2, a chain 40 from base 30 with index 12 looks up {20, 2}, so 40 is recorded and the
            // chain dropped.
            if ((opcode == OpAccessChain || opcode == OpInBoundsAccessChain) && count >= 5)
            {
                const auto variable = variables.find(words[at + 3]);
                const auto index = constants.find(words[at + 4]);
                if (variable != variables.end() && index != constants.end() &&
                    members.contains({variable->second, index->second}))
                {
                    chains.insert(words[at + 2]);
                    return;
                }
            }
            // The chain's id is already in the set here, since a pointer is defined ahead of its
            // use in the module. Only the store goes; the instructions that computed the value
            // stay.
            if (opcode == OpStore && count >= 3 && chains.contains(words[at + 1]))
                return;
            // What remains is copied whole and in order. Ids are not renumbered and the block
            // keeps its member, so the other member indices and the id bound in the header still
            // hold.
            stripped.insert(stripped.end(), words.begin() + std::ptrdiff_t(at),
                            words.begin() + std::ptrdiff_t(at + count));
        });
        return stripped;
    }
}
