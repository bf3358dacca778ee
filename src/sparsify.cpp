// sparsify: rewrites a dense table of numbers as sparse "label index:value" rows.
//
//   sparsify input [output]
//
// Without an output name the output goes to the input name with "f" appended.
// The outcome is one message on standard output; every failure returns -1.

#include "row_conversion_internal.hpp"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <system_error>

#ifdef _WIN32
#include <cstdlib>
#include <string>
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <streambuf>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

constexpr int failure = -1;

int fail(const char* message)
{
    std::cout << message << std::flush;
    return failure;
}

// The output name in storage of exactly its length plus the terminator, or
// nullptr when no storage can be had.
std::unique_ptr<char[]> make_output_name(const char* base, const char* suffix)
{
    const std::size_t base_length = std::strlen(base);
    const std::size_t suffix_length = std::strlen(suffix);
    std::unique_ptr<char[]> name(new (std::nothrow) char[base_length + suffix_length + 1]);
    if (name) {
        std::memcpy(name.get(), base, base_length);
        std::memcpy(name.get() + base_length, suffix, suffix_length + 1);
    }
    return name;
}

// A file name as std::filesystem must take it to find the file that the file
// streams open under that name. On Windows the streams read the name in the
// process's code page, while std::filesystem would take each byte for one
// character: a name with a euro sign and the same name after "./" would not be
// found to be one file, and the input would be emptied.
std::filesystem::path file_path(const char* name)
{
#ifdef _WIN32
    const int size = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), size);
    wide.pop_back();
    return wide;
#else
    return name;
#endif
}

// Whether `output` names an existing regular file that is the input file under
// another name (a link, another path, another letter case where the file
// system ignores case). Opening it for writing would empty the input.
bool is_same_file(const char* input, const char* output)
{
    std::error_code error;
    return std::filesystem::is_regular_file(file_path(output), error) &&
           std::filesystem::equivalent(file_path(input), file_path(output), error);
}

bool is_directory(const char* name)
{
    std::error_code error;
    return std::filesystem::is_directory(file_path(name), error);
}

#ifndef _WIN32
// The input file, read with read(2). libc++'s file stream (macOS, FreeBSD)
// reads with fread, which waits until its whole buffer is full, so that lines
// written into a FIFO would not be converted while the writer goes on; and it
// takes a read error for the end of the file. Here a read returns what is
// there, and an error sets badbit on the stream, as libstdc++'s does.
class file_input : public std::streambuf {
public:
    file_input(char* buffer, std::size_t size) : buffer_(buffer), size_(size) {}
    file_input(const file_input&) = delete;
    file_input& operator=(const file_input&) = delete;
    ~file_input() { close(); }

    bool open(const char* name)
    {
        descriptor_ = ::open(name, O_RDONLY | O_CLOEXEC);
        return descriptor_ >= 0;
    }
    void close()
    {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = -1;
    }
    // The stream that reads from here, told of a read error.
    void report_to(std::istream& stream) { stream_ = &stream; }

protected:
    int_type underflow() override
    {
        ssize_t got;
        do {
            got = ::read(descriptor_, buffer_, size_);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            if (got < 0 && stream_ != nullptr) stream_->setstate(std::ios_base::badbit);
            return traits_type::eof();
        }
        setg(buffer_, buffer_, buffer_ + got);
        return traits_type::to_int_type(*buffer_);
    }

private:
    char* buffer_;
    std::size_t size_;
    int descriptor_ = -1;
    std::istream* stream_ = nullptr;
};
#endif

// Waits for a key press the way the Windows command processor's "PAUSE" does.
// Elsewhere there is no such command, so the prompt is the program's own, and
// only shown when someone sits at a terminal: without one nothing waits.
void wait_for_key()
{
#ifdef _WIN32
    std::system("PAUSE");
#else
    termios saved{};
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios single_key = saved;
    // Without ISIG, Ctrl-C arrives as a key press instead of killing the
    // program with the terminal left in this mode.
    single_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    single_key.c_cc[VMIN] = 1;
    single_key.c_cc[VTIME] = 0;
    std::cout << "Press any key to continue . . ." << std::flush;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &single_key) == 0) {
        char key = 0;
        while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
        }
        // TCSAFLUSH drops the rest of a multi-byte key such as an arrow.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    }
    std::cout << '\n' << std::flush;
#endif
}

// Cuts the regular file `name` after its last line break, so that it holds
// whole lines only; other files (a FIFO, a device) are left as they are.
void keep_whole_lines(const char* name)
{
    std::error_code error;
    const std::filesystem::path path = file_path(name);
    if (!std::filesystem::is_regular_file(path, error)) return;
    std::uintmax_t end = std::filesystem::file_size(path, error);
    if (error) return;
    std::ifstream file(path, std::ios::binary);
    char chunk[4096];
    while (end > 0) {
        const std::uintmax_t start = end > sizeof chunk ? end - sizeof chunk : 0;
        file.seekg(static_cast<std::streamoff>(start));
        file.read(chunk, static_cast<std::streamsize>(end - start));
        if (!file) return;
        for (std::uintmax_t i = end - start; i > 0; --i) {
            if (chunk[i - 1] == '\n') {
                std::filesystem::resize_file(path, start + i, error);
                return;
            }
        }
        end = start;
    }
    std::filesystem::resize_file(path, 0, error);
}

// Converts the input file to the output file; returns the exit status, the
// message printed. `output` is the caller's, so that it can tell whether the
// output was opened when the memory ran out.
int convert_files(const char* input_name, const char* output_name, std::ofstream& output)
{
    // A directory opens for reading on some systems and only fails at the
    // first read; refuse it here so that the output is left alone.
    static char input_buffer[sparsify::block_size];
#ifdef _WIN32
    std::ifstream input;
    input.rdbuf()->pubsetbuf(input_buffer, sizeof input_buffer);
    if (!is_directory(input_name)) input.open(input_name);
    if (!input.is_open()) return fail("Failed to open input file.");
#else
    file_input file(input_buffer, sizeof input_buffer);
    if (is_directory(input_name) || !file.open(input_name)) return fail("Failed to open input file.");
    std::istream input(&file);
    file.report_to(input);
#endif
    if (is_same_file(input_name, output_name)) return fail("Filenames must be distinct.\n");

    output.open(output_name);
    if (!output.is_open()) return fail("Failed to open output file.");

    sparsify::convert_stream(input, output);

    const bool read_failed = input.bad();
#ifdef _WIN32
    input.close();
#else
    file.close();
#endif
    output.close();
    const bool write_failed = output.fail();
    if (read_failed) return fail("Failed to read input file.");
    if (write_failed) return fail("Failed to write output file.");

    std::cout << "Success!\n" << std::flush;
    wait_for_key();
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2 && argc != 3) {
        std::cout << "Usage: sparsify inputfilename (outputfilename)\n" << std::flush;
        return 0;
    }
    const char* const input_name = argv[1];
    if (argc == 3 && std::strcmp(argv[1], argv[2]) == 0) return fail("Filenames must be distinct.\n");
    std::unique_ptr<char[]> output_name = argc == 2 ? make_output_name(input_name, "f") : make_output_name(argv[2], "");
    if (!output_name) return fail("Problem with memory allocation.\n");

    std::ofstream output;
    try {
        return convert_files(input_name, output_name.get(), output);
    } catch (const std::bad_alloc&) {
        // The standard library's strings, containers, streams and file
        // system calls throw this when memory runs out, a line too long to
        // hold for one; the program's own code throws nothing. What the
        // conversion held is gone with the unwinding, and what it had handed
        // to the output may end inside a line: leave whole lines only, as
        // after a failed write.
        if (output.is_open()) {
            output.close();
            keep_whole_lines(output_name.get());
        }
        return fail("Problem with memory allocation.\n");
    }
}
