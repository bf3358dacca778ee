#include "cli/pause.hpp"

#include <iostream>

#ifdef _WIN32
#include <cstdlib>
#else
#include <cerrno>
#include <termios.h>
#include <unistd.h>
#endif

namespace sparsify {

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

}  // namespace sparsify
