// The words for columns (column_words.hpp).

#include "cli/column_words.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

namespace sparsify {
namespace {

constexpr std::string_view name_prefix = "name:";

// The column number `word` names, counted from 1, or 0 where it is not a
// number.
std::int64_t column_number(std::string_view word)
{
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
    if (error != std::errc{} || end != word.data() + word.size() || word.empty() || word[0] == '-' || word[0] == '+') return 0;
    return number;
}

// A number, or a name; "name:" makes it a name whatever follows, so that a
// header of years or of "first" can be named.
column number_or_name(std::string_view word)
{
    if (word.substr(0, name_prefix.size()) == name_prefix) return column::named(std::string(word.substr(name_prefix.size())));
    const std::int64_t number = column_number(word);
    if (number != 0 || (!word.empty() && word.find_first_not_of('0') == word.npos)) return column::number(number);
    return column::named(std::string(word));
}

// What a whole entry in double quotes holds, "" read as one "; false where
// the entry is not one.
bool quoted_name(std::string_view word, std::string& name)
{
    if (word.size() < 2 || word.front() != '"' || word.back() != '"') return false;
    name.clear();
    for (std::size_t i = 1; i + 1 < word.size(); ++i) {
        if (word[i] != '"') {
            name += word[i];
        } else if (i + 2 < word.size() && word[i + 1] == '"') {
            name += '"';
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

column column_word(std::string_view word)
{
    if (word == "first") return column::first();
    if (word == "last") return column::last();
    return number_or_name(word);
}

// A name with a dash in it otherwise.
skipped_column skip_column(std::string_view word)
{
    if (std::string name; quoted_name(word, name)) return column::named(std::move(name));
    const std::size_t dash = word.find('-');
    if (dash != word.npos && word.substr(0, name_prefix.size()) != name_prefix) {
        const std::int64_t from = column_number(word.substr(0, dash));
        const std::int64_t to = column_number(word.substr(dash + 1));
        if (from != 0 && to != 0) return column_range{from, to};
    }
    return number_or_name(word);
}

std::optional<std::string> column_list(std::string_view list, std::vector<skipped_column>& columns, std::vector<std::string>& words)
{
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t i = 0;; ++i) {
        if (i < list.size() && list[i] == '"') quoted = !quoted;
        if (i < list.size() && (quoted || list[i] != ',')) continue;
        if (quoted) return "a quote is still open at the end of the list";
        const std::string_view word = list.substr(start, i - start);
        if (word.empty()) return "an empty column in the list";
        columns.push_back(skip_column(word));
        words.emplace_back(word);
        if (i == list.size()) return std::nullopt;
        start = i + 1;
    }
}

}  // namespace sparsify
