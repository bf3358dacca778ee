// sparsify: rewrites a dense table of numbers as sparse "label index:value" rows.
//
//   sparsify input [output]
//
// Without an output name the output goes to the input name with "f" appended.
// The outcome is one message on standard output; every failure returns -1.
// The pieces the story needs each have a file of their own: the names
// (file_names.hpp), the input file (file_input.hpp), the conversion
// (row_conversion.hpp), the clean-up after a failure (whole_lines.hpp) and
// the pause (pause.hpp).

#include "cli/file_input.hpp"
#include "cli/file_names.hpp"
#include "cli/file_size_limit.hpp"
#include "cli/pause.hpp"
#include <sparsify/row_conversion.hpp>
#include "cli/whole_lines.hpp"

#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>

namespace {

constexpr int failure = -1;

int fail(const char* message)
{
    std::cout << message << std::flush;
    return failure;
}

// Converts the input file to the output file; returns the exit status, the
// message printed. `output` is the caller's, so that it can tell whether the
// output was opened when the memory ran out.
int convert_files(const char* input_name, const char* output_name, std::ofstream& output)
{
    // A directory opens for reading on some systems and only fails at the
    // first read; it is refused here so that the output is left alone.
    sparsify::input_file input;
    if (sparsify::is_directory(input_name) || !sparsify::open_input(input, input_name))
        return fail("Failed to open input file.");
    if (sparsify::is_same_file(input_name, output_name)) return fail("Filenames must be distinct.\n");

    output.open(output_name);
    if (!output.is_open()) return fail("Failed to open output file.");

    sparsify::convert_stream(input.stream, output);

    const bool read_failed = input.stream.bad();
    sparsify::close_input(input);
    output.close();
    const bool write_failed = output.fail();
    if (read_failed || write_failed) sparsify::keep_whole_lines(output_name);
    if (read_failed) return fail("Failed to read input file.");
    if (write_failed) return fail("Failed to write output file.");

    std::cout << "Success!\n" << std::flush;
    sparsify::wait_for_key();
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    sparsify::fail_writes_past_file_size_limit();
    if (argc != 2 && argc != 3) {
        std::cout << "Usage: sparsify inputfilename (outputfilename)\n" << std::flush;
        return 0;
    }
    const char* const input_name = argv[1];
    if (argc == 3 && std::strcmp(argv[1], argv[2]) == 0) return fail("Filenames must be distinct.\n");
    std::unique_ptr<char[]> output_name =
        argc == 2 ? sparsify::make_output_name(input_name, "f") : sparsify::make_output_name(argv[2], "");
    if (!output_name) return fail("Problem with memory allocation.\n");

    std::ofstream output;
    try {
        return convert_files(input_name, output_name.get(), output);
    } catch (const std::bad_alloc&) {
        // The standard library's strings, containers, streams and file
        // system calls throw this when memory runs out, a line too long to
        // hold for one; the program's own code throws nothing. What the
        // conversion held is gone with the unwinding: the output keeps the
        // whole lines handed over, as after a failed write.
        if (output.is_open()) {
            output.close();
            sparsify::keep_whole_lines(output_name.get());
        }
        return fail("Problem with memory allocation.\n");
    }
}
