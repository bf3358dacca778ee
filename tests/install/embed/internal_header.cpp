// Must not compile: an internal header of the library, which a project that
// embeds it cannot reach.

#include "io/output_buffer.hpp"

int main()
{
    return 0;
}
