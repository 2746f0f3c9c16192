#pragma once

// Memory handed out from the top of a block down, so every object made from it lies below the ones made before:
// for tests that must show an order follows creation, not addresses. Nothing is given back one by one; the block
// lives until the arena and every object made from it (through its control block) are gone.

#include <cstddef>
#include <memory>
#include <new>

namespace Vornek::Testing
{
    class DownwardArena
    {
        struct Block
        {
            std::unique_ptr<std::byte[]> bytes;
            std::ptrdiff_t top;
        };

    public:
        explicit DownwardArena(std::ptrdiff_t size = 1 << 20)
            : block(std::make_shared<Block>(Block{std::make_unique<std::byte[]>(size_t(size)), size}))
        {
        }

        // An allocator for std::allocate_shared.
        template <typename T>
        struct Allocator
        {
            using value_type = T;
            std::shared_ptr<Block> block;

            explicit Allocator(std::shared_ptr<Block> from) : block(std::move(from)) {}
            template <typename U>
            Allocator(const Allocator<U>& other) : block(other.block)
            {
            }
            T* allocate(size_t count)
            {
                constexpr size_t Align = alignof(std::max_align_t);
                block->top -= std::ptrdiff_t((count * sizeof(T) + Align - 1) / Align * Align);
                if (block->top < 0)
                    throw std::bad_alloc();
                return reinterpret_cast<T*>(block->bytes.get() + block->top);
            }
            void deallocate(T*, size_t) {}
            bool operator==(const Allocator& other) const { return block == other.block; }
        };

        template <typename T>
        std::shared_ptr<T> Make()
        {
            return std::allocate_shared<T>(Allocator<T>(block));
        }

    private:
        std::shared_ptr<Block> block;
    };
}
