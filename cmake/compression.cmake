# The decompression libraries that sparsify-csv reads compressed tables
# with (src/io/compressed_input.cpp), each found on the system and never
# built here. Each format's option takes AUTO (the default: used where
# found, read without it where not), ON (the configuration fails without
# it) or OFF; gzip's takes ISAL or ZLIB too, to choose its library. AUTO
# prefers ISA-L's inflate, which ran several times faster than zlib's
# (docs/performance.md).
#
# Sets sparsify_compression_definitions (the SPARSIFY_GZIP_ISAL, ...
# macros of the formats built in), sparsify_compression_includes and
# sparsify_compression_libraries (full paths, so that the exported static
# library names them without targets of ours), and
# sparsify_compression_formats for the configure summary.

set(SPARSIFY_GZIP AUTO CACHE STRING "gzip input: AUTO (ISA-L, else zlib, where found), ISAL, ZLIB, ON (either) or OFF")
set_property(CACHE SPARSIFY_GZIP PROPERTY STRINGS AUTO ISAL ZLIB ON OFF)
set(SPARSIFY_ZSTD AUTO CACHE STRING "zstd input with libzstd: AUTO (where found), ON or OFF")
set(SPARSIFY_BZIP2 AUTO CACHE STRING "bzip2 input with libbz2: AUTO (where found), ON or OFF")
set(SPARSIFY_XZ AUTO CACHE STRING "xz input with liblzma: AUTO (where found), ON or OFF")
foreach(option SPARSIFY_ZSTD SPARSIFY_BZIP2 SPARSIFY_XZ)
    set_property(CACHE ${option} PROPERTY STRINGS AUTO ON OFF)
endforeach()

set(sparsify_compression_definitions)
set(sparsify_compression_includes)
set(sparsify_compression_libraries)
set(sparsify_compression_formats)

# compression_choice(OPTION VARIABLE [EXTRA_WORDS...]): the option's value
# as AUTO, ON, OFF or one of the extra words, in any letter case and any of
# CMake's spellings of a boolean.
function(compression_choice option variable)
    string(TOUPPER "${${option}}" value)
    if(value MATCHES "^(ON|YES|Y|TRUE|1)$")
        set(value ON)
    elseif(value MATCHES "^(OFF|NO|N|FALSE|0)$")
        set(value OFF)
    elseif(NOT value STREQUAL "AUTO" AND NOT value IN_LIST ARGN)
        list(JOIN ARGN ", " extra)
        message(FATAL_ERROR "${option} is \"${${option}}\"; it must be AUTO, ON, OFF ${extra}")
    endif()
    set(${variable} ${value} PARENT_SCOPE)
endfunction()

# find_compression_library(PREFIX HEADER NAMES... [PKG module]): the header's
# folder and the library in PREFIX_INCLUDE_DIR and PREFIX_LIBRARY, with
# pkg-config's folders as hints where it knows the module. find_path and
# find_library honour a cross build's root, which pkg-config does not.
find_package(PkgConfig QUIET)
function(find_compression_library prefix header)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "PKG" "NAMES")
    set(include_hints)
    set(library_hints)
    if(PKG_CONFIG_FOUND AND arg_PKG AND NOT CMAKE_CROSSCOMPILING)
        pkg_check_modules(PC_${prefix} QUIET ${arg_PKG})
        set(include_hints ${PC_${prefix}_INCLUDE_DIRS})
        set(library_hints ${PC_${prefix}_LIBRARY_DIRS})
    endif()
    find_path(${prefix}_INCLUDE_DIR ${header} HINTS ${include_hints})
    find_library(${prefix}_LIBRARY NAMES ${arg_NAMES} HINTS ${library_hints})
    mark_as_advanced(${prefix}_INCLUDE_DIR ${prefix}_LIBRARY)
endfunction()

# use_compression(FORMAT MACRO PREFIX): builds the format in with the
# library that PREFIX_* found.
macro(use_compression format macro prefix)
    list(APPEND sparsify_compression_definitions ${macro})
    # A system folder given again with -I would come before the compiler's
    # own headers' search order.
    if(NOT ${prefix}_INCLUDE_DIR IN_LIST CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
        list(APPEND sparsify_compression_includes ${${prefix}_INCLUDE_DIR})
    endif()
    list(APPEND sparsify_compression_libraries ${${prefix}_LIBRARY})
    list(APPEND sparsify_compression_formats ${format})
endmacro()

compression_choice(SPARSIFY_GZIP gzip_choice ISAL ZLIB)
if(NOT gzip_choice STREQUAL "OFF")
    if(NOT gzip_choice STREQUAL "ZLIB")
        find_compression_library(SPARSIFY_ISAL isa-l/igzip_lib.h NAMES isal PKG libisal)
    endif()
    if(NOT gzip_choice STREQUAL "ISAL")
        find_compression_library(SPARSIFY_ZLIB zlib.h NAMES z zlib PKG zlib)
    endif()
    if(NOT gzip_choice STREQUAL "ZLIB" AND SPARSIFY_ISAL_INCLUDE_DIR AND SPARSIFY_ISAL_LIBRARY)
        use_compression("gzip (ISA-L)" SPARSIFY_GZIP_ISAL SPARSIFY_ISAL)
    elseif(NOT gzip_choice STREQUAL "ISAL" AND SPARSIFY_ZLIB_INCLUDE_DIR AND SPARSIFY_ZLIB_LIBRARY)
        use_compression("gzip (zlib)" SPARSIFY_GZIP_ZLIB SPARSIFY_ZLIB)
    elseif(NOT gzip_choice STREQUAL "AUTO")
        message(FATAL_ERROR "SPARSIFY_GZIP is ${SPARSIFY_GZIP}, but the library is not found "
            "(Debian: libisal-dev for ISA-L, zlib1g-dev for zlib)")
    endif()
endif()

# find_format(OPTION FORMAT MACRO PREFIX HEADER PACKAGE NAMES... [PKG module])
macro(find_format option format macro prefix header package)
    compression_choice(${option} choice)
    if(NOT choice STREQUAL "OFF")
        find_compression_library(${prefix} ${header} ${ARGN})
        if(${prefix}_INCLUDE_DIR AND ${prefix}_LIBRARY)
            use_compression(${format} ${macro} ${prefix})
        elseif(choice STREQUAL "ON")
            message(FATAL_ERROR "${option} is ON, but its library is not found (Debian: ${package})")
        endif()
    endif()
endmacro()
find_format(SPARSIFY_ZSTD zstd SPARSIFY_ZSTD SPARSIFY_LIBZSTD zstd.h libzstd-dev NAMES zstd PKG libzstd)
find_format(SPARSIFY_BZIP2 bzip2 SPARSIFY_BZIP2 SPARSIFY_LIBBZ2 bzlib.h libbz2-dev NAMES bz2 bzip2)
find_format(SPARSIFY_XZ xz SPARSIFY_XZ SPARSIFY_LIBLZMA lzma.h liblzma-dev NAMES lzma PKG liblzma)

if(sparsify_compression_formats)
    list(JOIN sparsify_compression_formats ", " shown)
    message(STATUS "sparsify-csv reads compressed input: ${shown}")
else()
    message(STATUS "sparsify-csv reads compressed input: none (no decompression library found or chosen)")
endif()
