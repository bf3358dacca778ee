#pragma once

// Both programs write their output past a file-size limit (ulimit -f) as
// past the end of a full disk.

#include <csignal>

namespace sparsify {

// Under a file-size limit the write that would pass it raises SIGXFSZ,
// whose default action ends the program then and there: no message, and a
// cut line left at the end of the output. Ignored, that write fails like
// any other, and the run ends as a full disk ends it. Windows has no such
// signal.
inline void fail_writes_past_file_size_limit()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

}  // namespace sparsify
