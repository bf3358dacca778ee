#pragma once

// The wait for a key press after a successful run, the way the Windows
// command processor's "PAUSE" waits. Elsewhere there is no such command, so
// the prompt is the program's own, and only shown when someone sits at a
// terminal: without one nothing waits.

namespace sparsify {

void wait_for_key();

}  // namespace sparsify
