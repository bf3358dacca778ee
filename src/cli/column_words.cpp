// The words for columns (column_words.hpp).

#include "cli/column_words.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

namespace sparsify {
namespace {

// The column number `word` names, counted from 1, or 0 where it is not a
// number.
std::int64_t column_number(std::string_view word)
{
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
    if (error != std::errc{} || end != word.data() + word.size() || word.empty() || word[0] == '-' || word[0] == '+') return 0;
    return number;
}

column column_word(std::string_view word)
{
    const std::int64_t number = column_number(word);
    if (number != 0 || (!word.empty() && word.find_first_not_of('0') == word.npos)) return column::number(number);
    return column::named(std::string(word));
}

}  // namespace

column label_column(std::string_view word)
{
    if (word == "first") return column::first();
    if (word == "last") return column::last();
    return column_word(word);
}

// A name with a dash in it otherwise.
skipped_column skip_column(std::string_view word)
{
    const std::size_t dash = word.find('-');
    if (dash != word.npos) {
        const std::int64_t from = column_number(word.substr(0, dash));
        const std::int64_t to = column_number(word.substr(dash + 1));
        if (from != 0 && to != 0) return column_range{from, to};
    }
    return column_word(word);
}

}  // namespace sparsify
