#pragma once

#include <cstdint>
#include <string>

namespace Vornek
{
    // Checks a SPIR-V module before it may reach the driver: whole 32-bit words, the magic number (in either byte
    // order), a version of 1.0 to 1.6, a non-zero id bound and schema 0; every instruction's word count non-zero
    // and inside the module; capabilities before the single OpMemoryModel, which comes before the entry points;
    // and an entry point named "main" of the given stage's execution model (0 vertex ... 5 compute; -1 accepts any).
    // Returns why the module is refused, or empty text when it passes.
    std::string CheckSpirvModule(const void* code, uint64_t size, int stage);

    // The specialization constant ids 0 to 31 the module declares (bit n for SpecId n), read from its OpDecorate
    // instructions; 0 for code CheckSpirvModule would refuse.
    uint32_t SpirvSpecializationIds(const void* code, uint64_t size);
}
