#pragma once

// The input file as the stream that the conversion reads, with a buffer of
// one block, so that one read from the operating system fills one block.
//
// Outside Windows the file is read with read(2). libc++'s file stream
// (macOS, FreeBSD) reads with fread, which waits until its whole buffer is
// full, so that lines written into a FIFO would not be converted while the
// writer goes on; and it takes a read error for the end of the file. Here a
// read returns what is there, and an error sets badbit on the stream, as
// libstdc++'s file stream does. On Windows the file stream is used as it is.

#include <istream>

#ifndef _WIN32
#include <atomic>
#include <cstdint>
#endif

#ifdef _WIN32
#include <fstream>
#else
#include <streambuf>
#endif

namespace sparsify {

#ifndef _WIN32
// A stream buffer over a file descriptor, filled by read(2).
class read_buffer : public std::streambuf {
public:
    read_buffer() = default;
    read_buffer(const read_buffer&) = delete;
    read_buffer& operator=(const read_buffer&) = delete;
    ~read_buffer() override;

    int descriptor = -1;
    std::istream* reader = nullptr;  // the stream told of a read error
    // Where set, each read's bytes are added to it (sparsify-csv's progress
    // line counts them so): one relaxed addition a block.
    std::atomic<std::uint64_t>* counted = nullptr;

protected:
    int_type underflow() override;
};
#endif

struct input_file {
#ifdef _WIN32
    std::ifstream stream;
#else
    read_buffer buffer;
    std::istream stream{&buffer};
#endif
};

// Opens the file `name` for reading into `file`; false where it cannot be
// opened. Only one input file is open at a time: they share one buffer.
// On Windows the file is read as text ("\r\n" read as "\n", a Ctrl-Z
// ending it) unless `binary`; elsewhere text is binary.
bool open_input(input_file& file, const char* name, bool binary = false);

#ifndef _WIN32
// Opens standard input as a file into `file`, through a descriptor of its
// own (standard input's stays open when `file` closes); false where it
// cannot.
bool open_standard_input(input_file& file);
#endif

// Closes the file; a read error stays in `file.stream.bad()`.
void close_input(input_file& file);

}  // namespace sparsify
