# The Windows build is cross-built with mingw-w64 and tested under Wine, with
# the expectations of Windows: for sparsify, CRLF line ends in files and on
# the console and "PAUSE" run by cmd; for sparsify-csv, bytes in and out;
# for both, file names that ignore letter case.

# Debian's wine64 package keeps its launcher off PATH.
find_program(WINE64 wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(NOT WINE64)
    set(WINE64 "")
endif()

# The straightforward program, built for Windows: its `<<` and `>>` are the
# ones sparsify must match there.
add_executable(reference_sparsify reference/reference_sparsify.cpp reference/stream_reference.cpp)
target_include_directories(reference_sparsify PRIVATE .)

add_test(NAME windows_conversion
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows/windows_conversion_test.py
        "${WINE64}" $<TARGET_FILE:sparsify> $<TARGET_FILE:reference_sparsify>)

# The command-line test table, with the expectations of Windows.
add_test(NAME windows_cli
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows/windows_cli_test.py
        "${WINE64}" $<TARGET_FILE:sparsify>)

# sparsify-csv's command-line tests: bytes in and out, the rename over an
# older output, names as Windows reads them.
add_test(NAME windows_csv
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows/windows_csv_test.py
        "${WINE64}" $<TARGET_FILE:sparsify-csv>)

# The progress line of the Windows build, on pipes.
add_test(NAME windows_progress
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/cli/progress_test.py --wine "${WINE64}" $<TARGET_FILE:sparsify-csv>)

set_tests_properties(windows_conversion windows_cli windows_csv windows_progress PROPERTIES
    TIMEOUT 300
    SKIP_RETURN_CODE ${skipped}
    # One Wine prefix, set up by whichever test starts first: two at once on
    # a fresh prefix race, and a program can fail to start.
    RESOURCE_LOCK wine_prefix
    # A Wine prefix of this build's own, without the Mono and Gecko add-ons
    # that a console program does not need.
    ENVIRONMENT "WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wine-prefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
# sparsify-csv's 147 cases start some 500 Windows programs: on a fresh
# prefix, where Wine starts its server again for many of them, that has
# taken longer than five minutes.
set_tests_properties(windows_csv PROPERTIES TIMEOUT 1500)
