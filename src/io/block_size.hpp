#pragma once

// The size of the blocks that both programs read and write.

#include <cstddef>

namespace sparsify {

// The input is read, and the output written, in blocks of this size. The
// driver gives the input file stream a buffer of this size too, so that one
// read from the operating system fills one block. The three buffers together
// stay within a processor's second-level cache: with 1 MiB blocks the whole
// program ran 8% slower. The build sets it (SPARSIFY_BLOCK_SIZE); the fuzz
// build makes it tiny, so that short inputs already cross blocks.
#ifndef SPARSIFY_BLOCK_SIZE
#define SPARSIFY_BLOCK_SIZE 262144
#endif
inline constexpr std::size_t block_size = SPARSIFY_BLOCK_SIZE;

}  // namespace sparsify
