#pragma once

// The AVX2 path's operations (vector_number.hpp, field_scan.hpp), for its
// code and the path table; built in where the build defines SPARSIFY_AVX2.

#include "paths/field_scan.hpp"
#include "paths/vector_number.hpp"

namespace sparsify::avx2 {

bool available();
int find_words(word_scan& scan, const char* last, const char** words, int wanted);
void convert_short_numbers(const char* const* words, int count, short_numbers& result);
int find_fields(field_scan& scan, const char* last, const char** fields, int wanted);

}  // namespace sparsify::avx2
