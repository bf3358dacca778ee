#pragma once

// The file names of the command line: the output's name, and what the names
// tell before anything is opened. On Windows the file streams read a name
// in the process's code page, and every question here asks about the file
// that the streams would open under that name.

#include <filesystem>
#include <memory>

namespace sparsify {

// `base` followed by `suffix`, in storage of exactly its length plus the
// terminator, or nullptr when no storage can be had.
std::unique_ptr<char[]> make_output_name(const char* base, const char* suffix);

// `name` as std::filesystem must take it to find the file that the file
// streams open under that name.
std::filesystem::path file_path(const char* name);

// Whether `output` names an existing regular file that is the input file
// under another name (a link, another path, another letter case where the
// file system ignores case). Opening it for writing would empty the input.
bool is_same_file(const char* input, const char* output);

// The file that writing `name` reaches: through each symbolic link in turn,
// to the end of the chain, whether or not that file exists yet (a dangling
// link names the file it will make).
std::filesystem::path linked_file(const std::filesystem::path& name);

// Whether two files that a run writes are one: both existing and regular
// and the same file, or neither existing yet and both names reaching the
// same place. The one renamed second would take the place of the other.
bool is_same_output(const char* first, const char* second);

// Whether standard input is the regular file `name`: writing that file
// would replace the table being read.
bool is_standard_input(const char* name);

bool is_directory(const char* name);

}  // namespace sparsify
