#pragma once

// The operations of the two AVX-512 paths (vector_number.hpp,
// field_scan.hpp, number_paths.hpp), for their code and the path table;
// built in where the build defines SPARSIFY_AVX512. The avx512vbmi2 path
// converts with avx512's convert_short_numbers, and writes its settled
// numbers with vector code too.

#include "paths/field_scan.hpp"
#include "paths/vector_number.hpp"

#include <cstdint>

namespace sparsify::avx512 {

bool available();
int find_words(word_scan& scan, const char* last, const char** words, int wanted);
void convert_short_numbers(const char* const* words, int count, short_numbers& result);
int find_fields(field_scan& scan, const char* last, const char** fields, int wanted);

}  // namespace sparsify::avx512

namespace sparsify::avx512vbmi2 {

bool available();
int find_words(word_scan& scan, const char* last, const char** words, int wanted);
written_run write_settled(const short_numbers& numbers, int lane, int stop, std::int64_t column, char* text);
written_run write_nonzero(const short_numbers& numbers, int lane, int stop, std::int64_t column, char* text);
int find_fields(field_scan& scan, const char* last, const char** fields, int wanted);

}  // namespace sparsify::avx512vbmi2
