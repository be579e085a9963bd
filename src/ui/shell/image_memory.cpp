#include "ui/shell/image_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace kavri {
namespace {

// Every block is preceded by a header saying where it came from; the header's size keeps the
// block aligned as malloc aligns.
struct Header {
    void* mapping;       // the start of the block's own mapping, null for a heap block
    std::size_t length;  // the mapping's length
};
constexpr std::size_t kHeaderSize = 2 * alignof(std::max_align_t);
static_assert(sizeof(Header) <= kHeaderSize);

#ifdef __linux__
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// From half a huge page on, a block is mapped on its own.
constexpr std::size_t kMappedFrom = kHugePage / 2;

std::size_t round_up(std::size_t value, std::size_t to) {
    return (value + to - 1) / to * to;
}

// A mapping with room for the header and the block, the block starting on a huge-page boundary so
// that all its whole huge pages can be huge.
void* map_block(std::size_t size) {
    const std::size_t span = round_up(size, kHugePage);
    const std::size_t length = span + kHugePage;
    void* mapping =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    auto* block = reinterpret_cast<unsigned char*>(round_up(start + kHeaderSize, kHugePage));
    // Only advice: without huge pages the block works the same.
    ::madvise(block, span, MADV_HUGEPAGE);
    new (block - kHeaderSize) Header{mapping, length};
    return block;
}
#endif

const Header& header_of(const void* block) {
    return *std::launder(
        reinterpret_cast<const Header*>(static_cast<const unsigned char*>(block) - kHeaderSize));
}

}  // namespace

void* image_alloc(std::size_t size) {
#ifdef __linux__
    if (size >= kMappedFrom) return map_block(size);
#endif
    if (size > SIZE_MAX - kHeaderSize) return nullptr;
    auto* heap = static_cast<unsigned char*>(std::malloc(size + kHeaderSize));
    if (heap == nullptr) return nullptr;
    new (heap) Header{nullptr, 0};
    return heap + kHeaderSize;
}

void* image_realloc(void* block, std::size_t old_size, std::size_t new_size) {
    if (block == nullptr) return image_alloc(new_size);
    void* moved = image_alloc(new_size);
    if (moved == nullptr) return nullptr;  // the old block stays, as with realloc
    std::memcpy(moved, block, std::min(old_size, new_size));
    image_free(block);
    return moved;
}

void image_free(void* block) {
    if (block == nullptr) return;
#ifdef __linux__
    if (const Header header = header_of(block); header.mapping != nullptr) {
        ::munmap(header.mapping, header.length);
        return;
    }
#endif
    std::free(static_cast<unsigned char*>(block) - kHeaderSize);
}

bool image_block_is_mapped(const void* block) {
    return block != nullptr && header_of(block).mapping != nullptr;
}

}  // namespace kavri
