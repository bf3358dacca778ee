#pragma once

// SPARSIFY_API marks what the library exports: its public API and nothing
// else. The library is built with every other symbol hidden, so that a
// shared build offers its users no internal function to come to depend on,
// and its own calls need not go through the dynamic linker.
//
// SPARSIFY_SHARED is defined for the shared library's own code and for every
// user of it (its CMake target passes it on); SPARSIFY_BUILDING_LIBRARY for
// the library's code alone. Without SPARSIFY_SHARED (the static library, or
// the project's own programs and tests) the mark is empty.

#if defined(SPARSIFY_SHARED)
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(SPARSIFY_BUILDING_LIBRARY)
#define SPARSIFY_API __declspec(dllexport)
#else
#define SPARSIFY_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define SPARSIFY_API __attribute__((visibility("default")))
#endif
#endif

#ifndef SPARSIFY_API
#define SPARSIFY_API
#endif
