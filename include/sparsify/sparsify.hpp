#pragma once

// The whole public API: the row conversion, the table conversion, how
// either ends and the library's version.

#include <sparsify/csv_conversion.hpp>
#include <sparsify/result.hpp>
#include <sparsify/row_conversion.hpp>
#include <sparsify/version.hpp>
