#pragma once

// A region of a file compiled for one instruction set, as the begin and end
// headers of each vector path open and close it (avx2/avx2_begin.hpp, ...):
// every function defined between them, lambdas included, is compiled with
// that set's instructions, and only those. One region, and so one target,
// per instruction set: functions of one set inline into each other without
// a mismatch of targets, and the set is named once.
//
// Three rules keep code that runs on any processor out of a region:
// - every header, standard or of the project, is included before the
//   region opens. An inline function or a template defined inside a region
//   would be compiled with its instructions, and where it is not inlined
//   its copy is a weak symbol that the linker may choose for every caller,
//   a portable one too (one definition for all), which then stops on an
//   older processor with an illegal instruction. A template defined before
//   the region keeps its own target even where the region instantiates it
//   (GCC and clang alike), so std::popcount and scan_words stay portable
//   wherever they are not inlined;
// - a path's `available()`, the check of the processor, stands before the
//   region: it runs on every processor;
// - what a region defines beside the path's entry points has internal
//   linkage (an anonymous namespace), so that two regions (the two AVX-512
//   paths) can each define their own copy of a shared inline function
//   without two differently compiled definitions of one name.
//
// Regions do not nest: the begin headers stop the build if one is open.

#define SPARSIFY_STRINGIFY(text) #text

#if defined(__clang__)
#define SPARSIFY_TARGET_REGION(features) \
    _Pragma(SPARSIFY_STRINGIFY(clang attribute push(__attribute__((target(features))), apply_to = function)))
#define SPARSIFY_END_TARGET_REGION _Pragma("clang attribute pop")
#else
#define SPARSIFY_TARGET_REGION(features) _Pragma("GCC push_options") _Pragma(SPARSIFY_STRINGIFY(GCC target(features)))
#define SPARSIFY_END_TARGET_REGION _Pragma("GCC pop_options")
#endif
