#pragma once

// What both stream readers (row_conversion.cpp, the table reader) do with
// their streams: read what is there without waiting for more, find where
// the whole lines of a block end, and give a stream back the exception mask
// it came with.

#include <cstddef>
#include <exception>
#include <ios>
#include <iosfwd>

namespace sparsify {

// The last '\n' in [first, end), or nullptr.
const char* find_last_break(const char* first, const char* end);

// Reads at most `room` bytes to `to`, after `peek` has seen one at least;
// returns how many. `to` needs one byte more than `room`.
std::size_t read_some(std::istream& input, char* to, std::size_t room);

// Gives a stream back its exceptions when something else (the other
// stream's own exception, or an allocation failure) ends the conversion
// early. A second exception on the way out would end the program, so the
// state bits that the mask would throw on are dropped first: the exception
// on its way tells the caller why the conversion ended.
struct exceptions_restored {
    std::ios& stream;
    std::ios::iostate exceptions;
    int unwinding;       // uncaught exceptions at the start
    bool ended = false;  // the conversion came to its end, and restores them itself

    exceptions_restored(std::ios& stream, std::ios::iostate exceptions)
        : stream(stream), exceptions(exceptions), unwinding(std::uncaught_exceptions())
    {
    }
    exceptions_restored(const exceptions_restored&) = delete;
    exceptions_restored& operator=(const exceptions_restored&) = delete;
    ~exceptions_restored()
    {
        if (!ended && std::uncaught_exceptions() != unwinding) restore();
    }

    // The mask back, less the state bits it would throw on, at once.
    void restore()
    {
        ended = true;
        stream.clear(stream.rdstate() & ~exceptions);
        stream.exceptions(exceptions);
    }
};

}  // namespace sparsify
