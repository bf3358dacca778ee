/*
 * Feeds an input file's bytes to the stream that the conversion reads. Opening records a
 * descriptor and the stream to tell of errors; underflow then refills the one static block from
 * it, overwriting the previous bytes. On Windows a file stream uses that block instead.
 */
#include "cli/file_input.hpp"

#include "io/block_size.hpp"

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace sparsify {
namespace {

// Static, so that opening the input allocates nothing.
char input_block[block_size];

}  // namespace

#ifdef _WIN32

bool open_input(input_file& file, const char* name, bool binary)
{
    file.stream.rdbuf()->pubsetbuf(input_block, sizeof input_block);
    file.stream.open(name, binary ? std::ios::in | std::ios::binary : std::ios::in);
    return file.stream.is_open();
}

void close_input(input_file& file) { file.stream.close(); }

#else

read_buffer::~read_buffer()
{
    if (descriptor >= 0) ::close(descriptor);
}

read_buffer::int_type read_buffer::underflow()
{
    ssize_t got;
    do {
        got = ::read(descriptor, input_block, sizeof input_block);
    } while (got < 0 && errno == EINTR);
    // Zero ends the input without touching badbit; only a negative count sets it.
    if (got <= 0) {
        if (got < 0 && reader != nullptr) reader->setstate(std::ios_base::badbit);
        return traits_type::eof();
    }
    if (counted != nullptr) counted->fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
    setg(input_block, input_block, input_block + got);
    // to_int_type keeps a 0xFF byte distinct from eof.
    return traits_type::to_int_type(*input_block);
}

bool open_input(input_file& file, const char* name, bool)
{
    file.buffer.descriptor = ::open(name, O_RDONLY | O_CLOEXEC);
    file.buffer.reader = &file.stream;
    return file.buffer.descriptor >= 0;
}

bool open_standard_input(input_file& file)
{
    // The duplicate shares standard input's file offset, so reading starts where that stands.
    file.buffer.descriptor = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    file.buffer.reader = &file.stream;
    return file.buffer.descriptor >= 0;
}

void close_input(input_file& file)
{
    if (file.buffer.descriptor >= 0) ::close(file.buffer.descriptor);
    // Keeps the destructor from closing this number again, when it may already belong to another
    // file.
    file.buffer.descriptor = -1;
}

#endif

}  // namespace sparsify
