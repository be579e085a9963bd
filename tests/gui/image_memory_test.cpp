#include "ui/shell/image_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavri {
namespace {

// A byte pattern that differs from one position to the next, to see blocks kept apart and copied
// whole.
unsigned char pattern(std::size_t i, unsigned salt) {
    return static_cast<unsigned char>((i * 131u + salt) >> 3);
}

// Blocks of the sizes the decoder asks for (a row, the compressed data, whole images) and around
// the size from which a block is mapped on its own: each holds its bytes, is aligned like
// malloc's, and keeps its bytes when it grows or shrinks.
TEST(ImageMemoryTest, BlocksHoldTheirBytesAcrossReallocation) {
    const std::size_t sizes[] = {
        1, 64, 3763, (1u << 20) - 1, 1u << 20, (2u << 20) + 1, 6'290'064, 4'717'548};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        auto* block = static_cast<unsigned char*>(image_alloc(size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
        for (std::size_t i = 0; i < size; ++i) block[i] = pattern(i, 7);

        // Another block in between must not overlap this one.
        auto* other = static_cast<unsigned char*>(image_alloc(size));
        ASSERT_NE(other, nullptr);
        for (std::size_t i = 0; i < size; ++i) other[i] = pattern(i, 99);

        const std::size_t grown = size * 2 + 17;
        block = static_cast<unsigned char*>(image_realloc(block, size, grown));
        ASSERT_NE(block, nullptr);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < size; ++i) wrong += block[i] != pattern(i, 7);
        EXPECT_EQ(wrong, 0u) << "bytes lost when growing";
        block[grown - 1] = 1;

        const std::size_t shrunk = size / 3 + 1;
        block = static_cast<unsigned char*>(image_realloc(block, grown, shrunk));
        ASSERT_NE(block, nullptr);
        for (std::size_t i = 0; i < shrunk; ++i) wrong += block[i] != pattern(i, 7);
        for (std::size_t i = 0; i < size; ++i) wrong += other[i] != pattern(i, 99);
        EXPECT_EQ(wrong, 0u) << "bytes lost when shrinking, or blocks overlapping";
        image_free(block);
        image_free(other);
    }
    image_free(nullptr);
    void* fresh = image_realloc(nullptr, 0, 100);
    EXPECT_NE(fresh, nullptr) << "realloc of nothing allocates";
    image_free(fresh);
}

#ifdef __linux__
// Whole-image buffers get a mapping of their own (which is what can have huge pages); rows do not.
TEST(ImageMemoryTest, OnlyLargeBlocksAreMappedOnTheirOwn) {
    void* row = image_alloc(3763);
    void* image = image_alloc(6'290'064);
    EXPECT_FALSE(image_block_is_mapped(row));
    EXPECT_TRUE(image_block_is_mapped(image));
    image_free(row);
    image_free(image);
}
#endif

}  // namespace
}  // namespace kavri
