#pragma once

// Memory for an image decoder's whole-image buffers. Such a buffer, megabytes large, is written
// once from end to end while the program starts; in 4 KiB pages every first touch is a page fault,
// and those cost several times the decoding itself (for the 1254 x 1254 logo about 35 of 40 ms
// here). A large block is therefore mapped on its own and, on Linux, offered transparent huge
// pages (2 MiB), so that the logo's buffers fault a handful of times; where the system gives none,
// the block simply has ordinary pages. Small blocks come from the C heap.

#include <cstddef>

namespace kavri {

// Like malloc, realloc and free, for blocks of this family only; alignment as malloc's.
void* image_alloc(std::size_t size);
void* image_realloc(void* block, std::size_t old_size, std::size_t new_size);
void image_free(void* block);

// Whether a block has a mapping of its own (for tests).
bool image_block_is_mapped(const void* block);

}  // namespace kavri
