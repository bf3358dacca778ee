#pragma once

// After a failure (a read error, a full disk, no memory) the output file
// ends at its last whole line. The conversion hands over whole lines only,
// but a write that the system takes in part leaves part of a line, and so
// does a line whose converted text outgrew a block: the driver cuts the
// file back here once it is closed.

namespace sparsify {

// Cuts the regular file `name` after its last line break, so that it holds
// whole lines only; other files (a FIFO, a device) are left as they are.
// Where the file ends in a line break, or cannot be read, it is left too.
void keep_whole_lines(const char* name);

}  // namespace sparsify
