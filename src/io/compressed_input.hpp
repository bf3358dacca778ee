#pragma once

// Compressed input: the format that a stream's first bytes show (gzip,
// zstd, bzip2, xz, never the file's name), and a stream that reads such an
// input decompressed, the decompression running on a thread of its own
// beside the conversion. The table reader reads the decompressed stream as
// it reads a plain one, so that its lines, their numbers and every message
// are the plain table's.
//
// The decompression thread hands its text over in a small ring of blocks:
// memory stays bounded, whatever the input, and the thread is joined
// whenever the stream goes, on every way out of the conversion.

#include "io/block_size.hpp"

#include <condition_variable>
#include <cstddef>
#include <istream>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sparsify {

enum class compression { none, gzip, zstd, bzip2, xz };

// The format's name as gzip, zstd, bzip2 and xz name themselves.
std::string_view compression_name(compression format);

// The library this build reads the format with ("ISA-L", "zlib",
// "libzstd", ...), or empty where it reads it with none.
std::string_view compression_library(compression format);

// Whether this build reads the format.
inline bool compression_readable(compression format) { return format == compression::none || !compression_library(format).empty(); }

// The longest start of an input that tells its format.
inline constexpr std::size_t compression_magic_size = 10;

// The format that `head`, an input's first bytes, shows; `none` for a
// plain input. `undecided` is set where `head` is too short to tell: it is
// the start of a format's mark, and more of the input would decide.
compression compression_of(std::string_view head, bool& undecided);

// How an input's first bytes were looked at. Where the stream's buffer
// held enough of them, they were peeked at and are still in it (`taken`
// empty); otherwise they were read, and `taken` holds them: the input is
// then `taken`, followed by the rest of the stream.
struct input_start {
    compression format = compression::none;
    std::string taken;
};

// Looks at the first bytes of `input`, waiting for more only where those
// there are too few to tell the format.
input_start look_at_start(std::istream& input);

// How the decompression ended.
enum class decompression_end { running, whole, damaged, cut_off, read_failed, stopped };

// The stream buffer of the decompressed text, filled by the thread. Its
// reader's badbit is set where the decompression fails, after the last
// text that it decompressed whole.
class decompressed_buffer : public std::streambuf {
public:
    // The number of blocks in the ring and the size of each: the
    // conversion reads one while the thread fills the others.
    // Four of the reader's blocks each: 1 MiB, or 256 bytes in the build of
    // tiny blocks, so that its tests cross the ring's edges too.
    static constexpr std::size_t ring_blocks = 3;
    static constexpr std::size_t ring_block_size = 4 * block_size;

    decompressed_buffer();
    decompressed_buffer(const decompressed_buffer&) = delete;
    decompressed_buffer& operator=(const decompressed_buffer&) = delete;
    ~decompressed_buffer() override;

    // Starts the thread on `source` (after `taken`, its first bytes read
    // already); false where no thread can be started. An allocation failure
    // throws std::bad_alloc here, before the thread starts.
    bool start(std::istream& source, compression format, std::string taken, std::istream& reader, std::size_t block_size = ring_block_size);

    // Stops the thread where it is still running and joins it; returns how
    // the decompression ended. The source stream is the caller's again.
    decompression_end finish();

    // Reads the rest of the text, which nothing converts, to tell how the
    // decompression ends: a damaged input decompresses to text that looks
    // wrong before its check fails. Then finishes.
    decompression_end drain();

    struct shared;  // the ring and its lock, the thread's and the reader's

protected:
    int_type underflow() override;
    std::streamsize showmanyc() override;

private:
    std::unique_ptr<shared> ring;
    std::thread worker;
    std::istream* reader = nullptr;
    bool holding = false;  // the reader reads the ring's oldest block
};

// A plain input whose first bytes were read to tell its format: those
// bytes, then the rest of the stream, in blocks.
class prefixed_buffer : public std::streambuf {
public:
    prefixed_buffer(std::string taken, std::istream& rest, std::istream& reader);
    prefixed_buffer(const prefixed_buffer&) = delete;
    prefixed_buffer& operator=(const prefixed_buffer&) = delete;

protected:
    int_type underflow() override;
    std::streamsize showmanyc() override;

private:
    std::string taken;
    bool taken_read = false;
    std::istream& rest;
    std::istream& reader;
    std::vector<char> block;
};

}  // namespace sparsify
