// sparsify-csv's command line: the option words into csv_options, the
// files opened, the conversion run, and every failure told on standard
// error in one line, "sparsify-csv: INPUT:LINE: what is wrong", in the
// library's words (message()). An output file is written under a temporary
// name beside it and renamed only when the run succeeds, so that it appears
// whole or not at all.

#include "cli/csv_command.hpp"

#include <sparsify/csv_conversion.hpp>
#include <sparsify/result.hpp>

#include "cli/column_words.hpp"
#include "cli/file_input.hpp"
#include "cli/file_names.hpp"
#include "csv/convert_on_path.hpp"
#include "csv/table.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#ifndef SPARSIFY_VERSION
#define SPARSIFY_VERSION "unknown"
#endif

namespace sparsify {
namespace {

constexpr std::string_view usage_text =
    "Usage: sparsify-csv [OPTIONS] INPUT [OUTPUT]\n"
    "Converts a table (CSV, TSV or blank-separated, with or without a header) to\n"
    "sparse \"label index:value\" lines. INPUT may be - for standard input; without\n"
    "OUTPUT, or with -, the output goes to standard output.\n"
    "\n"
    "  -d, --delimiter=C    , ; | tab or blank (default: the first line's)\n"
    "      --header         the first line names the columns\n"
    "      --no-header      the first line is data (default: it is a header when\n"
    "                       a field of it is neither a number nor missing, the\n"
    "                       label aside under --classes, or its fields are the\n"
    "                       numbers 0,1,2,... or 1,2,3,... in order, three or\n"
    "                       more)\n"
    "  -l, --label=COL      first (default), last, a column number or a name;\n"
    "                       name:TEXT is the name TEXT whatever it is\n"
    "  -s, --skip=LIST      columns left out: numbers, ranges (3-5) or names,\n"
    "                       name:TEXT or \"TEXT\" for a name with commas in it\n"
    "  -c, --categorical=LIST\n"
    "                       columns whose texts are features of their own,\n"
    "                       COLUMN=TEXT with the value 1, after the numeric ones\n"
    "      --features=FILE  the feature map, INDEX NAME TYPE a line (xgboost's\n"
    "                       with index base 0): read first where it exists, its\n"
    "                       numbers kept; written when the run succeeds\n"
    "      --unknown=MODE   a category FILE lacks: add (default), drop or error\n"
    "      --decimal=C      the decimal point: . (default) or ,\n"
    "      --classes=FILE   labels are class names, numbered in the order of\n"
    "                       FILE's names, then of first appearance; FILE is\n"
    "                       written with every name when the run succeeds\n"
    "      --missing-label=MODE\n"
    "                       error (default), or drop: a line whose label is\n"
    "                       missing gives no output, and a note tells how many\n"
    "  -z, --zeros=MODE     drop (default) or keep the features that are zero\n"
    "  -p, --precision=N    significant digits, 1 to 17 (default 6), or keep\n"
    "                       for each number's own text\n"
    "      --index-base=N   the first feature's index: 1 (default) or 0\n"
    "      --weight=COL     the sample weight's column, written label:weight\n"
    "      --qid=COL        the query id's column, written qid:N after the label;\n"
    "                       each query's records stand together\n"
    "      --comment=C      lines whose first non-blank character is C are left out\n"
    "      --skip-lines=N   the first N lines are left out before the table\n"
    "      --for=LEARNER    what the learner needs: libsvm, liblinear or sklearn\n"
    "                       (the defaults), or xgboost (zeros kept, indices\n"
    "                       from 0); an option given beside it wins\n"
    "  -q, --quiet          no warnings, nor notes, on standard error\n"
    "      --help           print this help and exit\n"
    "      --version        print the version and exit\n";

constexpr std::string_view standard_stream = "-";

struct command {
    csv_options options;
    // The words given for the label and each entry of options.skip, as the
    // messages about them repeat them.
    std::string label_word = "first";
    std::string delimiter_word;  // as given to -d
    std::vector<std::string> skip_words;
    std::vector<std::string> categorical_words;
    std::string qid_word;
    std::string weight_word;
    std::string input = std::string(standard_stream);
    std::string output = std::string(standard_stream);
    std::optional<std::string> classes_file;
    std::optional<std::string> features_file;
    bool help = false;
    bool version = false;
    bool quiet = false;  // no warnings
    // --for: the learner the output is for, and the options given beside
    // it, which win over what it sets.
    std::string learner;
    bool zeros_given = false;
    bool index_base_given = false;
};

// What --for=LEARNER sets, for the options not given beside it: LIBSVM,
// LIBLINEAR and scikit-learn read the defaults (1-based indices, absent
// entries zeros); xgboost reads an absent entry as missing, and its
// libsvm reader takes 0-based indices where it finds a 0.
void set_for_learner(command& cmd)
{
    if (cmd.learner != "xgboost") return;
    if (!cmd.zeros_given) cmd.options.keep_zeros = true;
    if (!cmd.index_base_given) cmd.options.index_base = 0;
}

struct usage_error {
    std::string message;
};

void say(const std::string& message) { std::cerr << "sparsify-csv: " << message << '\n' << std::flush; }

int usage_failure(const std::string& message)
{
    say(message);
    std::cerr << usage_text << std::flush;
    return exit_usage;
}

std::string in_quotes(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + 2);
    result.append(1, '"').append(text).append(1, '"');
    return result;
}

// The option's value, from "--name=value", "-x value", "-xvalue" or
// "--name value"; advances `i` past a value in the next argument.
std::optional<std::string> option_value(std::string_view argument, std::string_view name, char letter, int& i, int argc, char* argv[],
                                        usage_error& error)
{
    const std::string long_name = "--" + std::string(name);
    if (argument.starts_with(long_name) && (argument.size() == long_name.size() || argument[long_name.size()] == '=')) {
        if (argument.size() > long_name.size()) return std::string(argument.substr(long_name.size() + 1));
    } else if (letter != 0 && argument.size() >= 2 && argument[0] == '-' && argument[1] == letter) {
        if (argument.size() > 2) return std::string(argument.substr(2));
    } else {
        return std::nullopt;
    }
    if (i + 1 >= argc) {
        error.message = std::string(argument) + " needs a value";
        return std::string();
    }
    return std::string(argv[++i]);
}

// Parses the arguments into `cmd`; returns a message where they are wrong.
std::optional<std::string> parse(int argc, char* argv[], command& cmd)
{
    std::vector<std::string> names;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (options_end || argument == standard_stream || !argument.starts_with("-")) {
            names.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            options_end = true;
            continue;
        }
        if (argument == "--help") {
            cmd.help = true;
            continue;
        }
        if (argument == "--version") {
            cmd.version = true;
            continue;
        }
        if (argument == "-q" || argument == "--quiet") {
            cmd.quiet = true;
            continue;
        }
        if (argument == "--header" || argument == "--no-header") {
            cmd.options.header = argument == "--header" ? header_line::present : header_line::absent;
            continue;
        }
        usage_error error;
        if (auto value = option_value(argument, "delimiter", 'd', i, argc, argv, error)) {
            if (!error.message.empty()) return error.message;
            cmd.delimiter_word = *value;
            if (*value == "," || *value == ";" || *value == "|")
                cmd.options.delimiter = delimiter::character((*value)[0]);
            else if (*value == "tab" || *value == "\t")
                cmd.options.delimiter = delimiter::character('\t');
            else if (*value == "blank")
                cmd.options.delimiter = delimiter::blanks();
            else
                return "--delimiter=" + *value + ": the delimiter is one of , ; | tab blank";
        } else if (auto label = option_value(argument, "label", 'l', i, argc, argv, error)) {
            if (!error.message.empty()) return error.message;
            cmd.label_word = *label;
            cmd.options.label = column_word(*label);
        } else if (auto skip = option_value(argument, "skip", 's', i, argc, argv, error)) {
            if (!error.message.empty()) return error.message;
            if (const auto fault = column_list(*skip, cmd.options.skip, cmd.skip_words)) return "--skip=" + *skip + ": " + *fault;
        } else if (auto categorical = option_value(argument, "categorical", 'c', i, argc, argv, error)) {
            if (!error.message.empty()) return error.message;
            if (const auto fault = column_list(*categorical, cmd.options.categorical, cmd.categorical_words))
                return "--categorical=" + *categorical + ": " + *fault;
        } else if (auto map = option_value(argument, "features", 0, i, argc, argv, error)) {
            if (!error.message.empty()) return error.message;
            if (map->empty()) return "--features needs a file name";
            cmd.features_file = *map;
        } else if (auto unknown = option_value(argument, "unknown", 0, i, argc, argv, error)) {
            if (!error.message.empty()) return error.message;
            if (*unknown == "add")
                cmd.options.unknown = unknown_category::add;
            else if (*unknown == "drop")
                cmd.options.unknown = unknown_category::drop;
            else if (*unknown == "error")
                cmd.options.unknown = unknown_category::error;
            else
                return "--unknown=" + *unknown + ": a category the map lacks is add, drop or error";
        } else if (auto point = option_value(argument, "decimal", 0, i, argc, argv, error)) {
            if (!error.message.empty()) return error.message;
            if (*point != "." && *point != ",") return "--decimal=" + *point + ": the decimal point is . or ,";
            cmd.options.decimal = (*point)[0];
        } else if (auto classes = option_value(argument, "classes", 0, i, argc, argv, error)) {
            if (!error.message.empty()) return error.message;
            if (classes->empty()) return "--classes needs a file name";
            cmd.classes_file = *classes;
        } else if (auto missing = option_value(argument, "missing-label", 0, i, argc, argv, error)) {
            if (!error.message.empty()) return error.message;
            if (*missing != "error" && *missing != "drop") return "--missing-label=" + *missing + ": a missing label is error or drop";
            cmd.options.missing_label = *missing == "drop" ? missing_label::drop : missing_label::error;
        } else if (auto zeros = option_value(argument, "zeros", 'z', i, argc, argv, error)) {
            if (!error.message.empty()) return error.message;
            if (*zeros != "drop" && *zeros != "keep") return "--zeros=" + *zeros + ": the zeros are drop or keep";
            cmd.options.keep_zeros = *zeros == "keep";
            cmd.zeros_given = true;
        } else if (auto learner = option_value(argument, "for", 0, i, argc, argv, error)) {
            if (!error.message.empty()) return error.message;
            if (*learner != "libsvm" && *learner != "liblinear" && *learner != "sklearn" && *learner != "xgboost")
                return "--for=" + *learner + ": the learner is one of libsvm liblinear sklearn xgboost";
            cmd.learner = *learner;
        } else if (auto precision = option_value(argument, "precision", 'p', i, argc, argv, error)) {
            if (!error.message.empty()) return error.message;
            int digits = 0;
            const auto [end, failed] = std::from_chars(precision->data(), precision->data() + precision->size(), digits);
            if (*precision == "keep")
                cmd.options.precision = precision::as_written();
            else if (failed == std::errc{} && end == precision->data() + precision->size() && digits >= 1 && digits <= 17)
                cmd.options.precision = precision::digits(digits);
            else
                return "--precision=" + *precision + ": the precision is 1 to 17, or keep";
        } else if (auto qid = option_value(argument, "qid", 0, i, argc, argv, error)) {
            if (!error.message.empty()) return error.message;
            cmd.qid_word = *qid;
            cmd.options.qid = column_word(*qid);
        } else if (auto weight = option_value(argument, "weight", 0, i, argc, argv, error)) {
            if (!error.message.empty()) return error.message;
            cmd.weight_word = *weight;
            cmd.options.weight = column_word(*weight);
        } else if (auto base = option_value(argument, "index-base", 0, i, argc, argv, error)) {
            if (!error.message.empty()) return error.message;
            if (*base != "0" && *base != "1") return "--index-base=" + *base + ": the index base is 0 or 1";
            cmd.options.index_base = (*base)[0] - '0';
            cmd.index_base_given = true;
        } else if (auto comment = option_value(argument, "comment", 0, i, argc, argv, error)) {
            if (!error.message.empty()) return error.message;
            csv_options alone;
            alone.comment = comment->size() == 1 ? (*comment)[0] : 0;
            if (alone.comment == 0 || check_options(alone).error != error_code::none)
                return "--comment=" + *comment + ": the comment mark is one character that cannot start a number or a quoted field";
            cmd.options.comment = alone.comment;
        } else if (auto lines = option_value(argument, "skip-lines", 0, i, argc, argv, error)) {
            if (!error.message.empty()) return error.message;
            std::uint64_t count = 0;
            const auto [end, failed] = std::from_chars(lines->data(), lines->data() + lines->size(), count);
            if (lines->empty() || failed != std::errc{} || end != lines->data() + lines->size())
                return "--skip-lines=" + *lines + ": the lines to skip are a count, 0 or more";
            cmd.options.skip_lines = count;
        } else {
            return std::string(argument) + ": no such option";
        }
    }
    if (cmd.help || cmd.version) return std::nullopt;
    set_for_learner(cmd);
    if (names.empty()) return "no input named";
    if (names.size() > 2) return "one input and one output at most, not " + in_quotes(names[2]);
    cmd.input = names[0];
    if (names.size() == 2) cmd.output = names[1];
    const delimiter d = cmd.options.delimiter;
    if (cmd.options.decimal == ',' && d.type == delimiter::kind::character && d.symbol == ',') return "--decimal=, needs a delimiter other than ,";
    // The comment mark can be neither the decimal point nor the delimiter.
    if (cmd.options.comment != 0 && check_options(cmd.options).option == option_name::comment) {
        const std::string given = "--comment=" + std::string(1, cmd.options.comment);
        if (cmd.options.comment == cmd.options.decimal) return given + ": the comment mark is one character that cannot start a number or a quoted field";
        return given + ": the comment mark cannot be the delimiter";
    }
    return std::nullopt;
}

// The name the messages give a file: standard input and output have none.
std::string shown_name(const std::string& name, bool input)
{
    if (name != standard_stream) return name;
    return input ? "(standard input)" : "(standard output)";
}

// A name as a shell command line takes it: in single quotes where it holds
// anything but letters, digits and _ . / - + , : = @ %.
std::string shell_word(const std::string& name)
{
    const bool plain = !name.empty() && name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./-+,:=@%") == name.npos &&
                       name[0] != '-';
    if (plain) return name;
    std::string quoted = "'";
    for (const char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The command that converts a UTF-16 or UTF-32 input to UTF-8: into a file
// beside it, its name with "-utf8" before the extension; for standard input,
// the filter alone.
std::string conversion_command(const std::string& encoding, const std::string& input)
{
    std::string command = "iconv -f " + encoding + " -t UTF-8";
    if (input == standard_stream) return command;
    const std::size_t slash = input.find_last_of('/');
    const std::size_t dot = input.find_last_of('.');
    const bool extension = dot != input.npos && dot != 0 && (slash == input.npos || dot > slash + 1);
    const std::string converted = extension ? input.substr(0, dot) + "-utf8" + input.substr(dot) : input + "-utf8";
    return command + " " + shell_word(input) + " > " + shell_word(converted);
}

// The usage error for options that do not fit the table: the option as
// given, then the library's words.
std::string option_problem(const result& failure, const command& cmd)
{
    if (failure.option == option_name::label) return "--label=" + cmd.label_word + ": " + message(failure);
    if (failure.option == option_name::qid) return "--qid=" + cmd.qid_word + ": " + message(failure);
    if (failure.option == option_name::weight) return "--weight=" + cmd.weight_word + ": " + message(failure);
    if (failure.option == option_name::delimiter) return "--delimiter=" + cmd.delimiter_word + ": " + message(failure);
    if (failure.option == option_name::decimal) return "--decimal=,: " + message(failure);
    if (failure.option == option_name::categorical) return "--categorical=" + cmd.categorical_words[failure.skip_entry] + ": " + message(failure);
    return "--skip=" + cmd.skip_words[failure.skip_entry] + ": " + message(failure);
}

// Reads the class names of `name` where the file exists; false where it
// exists and cannot be read. A line is a name, and a blank line none, so
// that the names after it keep their numbers; a byte order mark at the
// start and a CR before each LF are not part of the names.
bool read_classes(const std::string& name, std::vector<std::string>& classes)
{
    std::error_code error;
    if (!std::filesystem::exists(file_path(name.c_str()), error)) return true;
    // libc++'s file stream opens a folder, and reads nothing from it.
    if (is_directory(name.c_str())) return false;
    std::ifstream file(name, std::ios::binary);
    if (!file.is_open()) return false;
    return read_class_names(file, classes);
}

// Reads the feature map of `name` where the file exists: the failure of a
// file that exists and cannot be read, or of a line it cannot take.
result read_features(const std::string& name, int index_base, std::vector<feature>& features)
{
    result cannot_read;
    cannot_read.error = error_code::read_failed;
    std::error_code error;
    if (!std::filesystem::exists(file_path(name.c_str()), error)) return {};
    if (is_directory(name.c_str())) return cannot_read;
    std::ifstream file(name, std::ios::binary);
    if (!file.is_open()) return cannot_read;
    return read_feature_map(file, index_base, features);
}

// Interrupted (SIGINT, SIGTERM, SIGHUP), a run removes the temporary files
// that stand at that moment and then ends as the signal would have ended
// it. The handler may only call what is async-signal-safe: it finds the
// names in `standing`, set while the signals are held off, and unlinks.
// On Windows none of this is done: Ctrl-C's handler runs on a thread of its
// own while the main one goes on writing, and a file that is open there
// cannot be removed anyway.
#ifndef _WIN32
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

// One for the output's temporary file, one for the class file's, one for
// the feature map's.
std::atomic<const char*> standing[3];
static_assert(std::atomic<const char*>::is_always_lock_free, "the signal handler reads the names without a lock");

void remove_standing(int signal_number)
{
    for (const std::atomic<const char*>& name : standing)
        if (const char* path = name.load()) unlink(path);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// A signal ignored from the start (nohup) stays ignored.
void catch_ending_signals()
{
    for (const int signal_number : ending_signals) {
        struct sigaction before {};
        if (sigaction(signal_number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = remove_standing;
        // One handler at a time: a second signal waits, and then finds the
        // default action.
        sigemptyset(&action.sa_mask);
        for (const int other : ending_signals) sigaddset(&action.sa_mask, other);
        sigaction(signal_number, &action, nullptr);
    }
}

// The signals held off while a temporary file and its name in `standing`
// change together: made and named, renamed and forgotten, removed and
// forgotten. A signal that comes meanwhile is taken once they agree.
struct signals_held {
    sigset_t before;

    signals_held()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal_number : ending_signals) sigaddset(&held, signal_number);
        sigprocmask(SIG_BLOCK, &held, &before);
    }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;
    ~signals_held() { sigprocmask(SIG_SETMASK, &before, nullptr); }
};

void set_standing(int slot, const std::filesystem::path& temporary) { standing[slot].store(temporary.empty() ? nullptr : temporary.c_str()); }
#else
void catch_ending_signals() {}

struct signals_held {
    signals_held() {}
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;
    ~signals_held() {}
};

void set_standing(int, const std::filesystem::path&) {}
#endif

// A file written under a name of its own beside `target`, that takes the
// target's name only once it is whole. A FIFO or a device (/dev/null,
// /dev/stdout) is written as it is: a file renamed over it would take its
// place, for every other program too.
struct staged_file {
    std::filesystem::path target;
    std::filesystem::path temporary;  // empty where the target is written as it is
    std::ofstream stream;
    int slot;  // its place in `standing`

    explicit staged_file(int standing_slot) : slot(standing_slot) {}
    staged_file(const staged_file&) = delete;
    staged_file& operator=(const staged_file&) = delete;
    ~staged_file() { discard(); }

    bool open(const std::string& name)
    {
        namespace fs = std::filesystem;
        target = file_path(name.c_str());
        std::error_code error;
        const fs::file_status status = fs::status(target, error);
        if (fs::exists(status) && !fs::is_regular_file(status)) {
            stream.open(target, std::ios::binary);
            return stream.is_open();
        }
        // Through a symbolic link the file it names is replaced, and the
        // link stays; a dangling link names the file to make.
        target = linked_file(target);
        std::random_device random;
        for (int attempt = 0; attempt < 100 && !stream.is_open(); ++attempt) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
            // Hidden where a leading dot hides, and beside the target, so
            // that the rename stays on one file system.
            fs::path hidden = ".";
            hidden += target.filename();
            hidden += suffix;
            const fs::path candidate = target.parent_path() / hidden;
            if (fs::exists(candidate, error) || error) continue;
            const signals_held held;
            stream.open(candidate, std::ios::binary);
            if (stream.is_open()) {
                temporary = candidate;
                set_standing(slot, temporary);
            }
        }
#ifndef _WIN32
        // A replaced file keeps its permission bits, as editors and sed -i
        // keep them, set before a byte is written: a file that only its
        // owner may read is never readable to others, even half written.
        // (Windows has only the read-only bit, which a file being written
        // must not have.)
        if (stream.is_open() && fs::is_regular_file(status))
            fs::permissions(temporary, status.permissions() & fs::perms::all, fs::perm_options::replace, error);
#endif
        return stream.is_open();
    }

    // Writes out the rest and closes the file; false where that fails.
    // Apart from commit(), since a FIFO's reader may keep it waiting, and a
    // signal must still end the run then.
    bool finish()
    {
        stream.close();
        return !stream.fail();
    }

    // Renames the finished file to its target; false where it cannot.
    bool commit()
    {
        if (temporary.empty()) return true;
        const signals_held held;
        std::error_code error;
        std::filesystem::rename(temporary, target, error);
        if (error) return false;
        forget();
        return true;
    }

    void discard()
    {
        if (stream.is_open()) stream.close();
        if (!temporary.empty()) {
            const signals_held held;
            std::error_code error;
            std::filesystem::remove(temporary, error);
            forget();
        }
    }

    // The name out of `standing` before its storage goes.
    void forget()
    {
        set_standing(slot, {});
        temporary.clear();
    }
};

// "X and Y" where two of the files that the run reads and writes are one,
// checked before anything is read: writing the input, or the class file
// over the output, would lose a file and still succeed.
std::optional<std::string> same_files(const command& cmd)
{
    const bool to_file = cmd.output != standard_stream;
    const bool from_file = cmd.input != standard_stream;
    const std::string input_name = shown_name(cmd.input, true);
    const std::string output_name = shown_name(cmd.output, false);
    const std::string classes_name = cmd.classes_file ? "--classes=" + *cmd.classes_file : std::string();
    const auto both = [](const std::string& first, const std::string& second) { return first + " and " + second; };
    if (to_file && from_file && is_same_file(cmd.input.c_str(), cmd.output.c_str())) return both(input_name, output_name);
    if (to_file && !from_file && is_standard_input(cmd.output.c_str())) return both(input_name, output_name);
    if (cmd.classes_file) {
        const char* classes = cmd.classes_file->c_str();
        if (from_file && is_same_file(cmd.input.c_str(), classes)) return both(input_name, classes_name);
        if (!from_file && is_standard_input(classes)) return both(input_name, classes_name);
        if (to_file && is_same_output(cmd.output.c_str(), classes)) return both(output_name, classes_name);
    }
    if (cmd.features_file) {
        const char* map = cmd.features_file->c_str();
        const std::string map_name = "--features=" + *cmd.features_file;
        if (from_file && is_same_file(cmd.input.c_str(), map)) return both(input_name, map_name);
        if (!from_file && is_standard_input(map)) return both(input_name, map_name);
        if (to_file && is_same_output(cmd.output.c_str(), map)) return both(output_name, map_name);
        if (cmd.classes_file && is_same_output(cmd.classes_file->c_str(), map)) return both(classes_name, map_name);
    }
    return std::nullopt;
}

int convert(const command& cmd, const number_path& path)
{
    const std::string input_name = shown_name(cmd.input, true);
    const std::string output_name = shown_name(cmd.output, false);
    const bool to_file = cmd.output != standard_stream;

    if (const std::optional<std::string> clash = same_files(cmd)) {
        say(*clash + " are the same file");
        return exit_failure;
    }

    std::vector<std::string> classes;
    if (cmd.classes_file && !read_classes(*cmd.classes_file, classes)) {
        say(*cmd.classes_file + ": cannot read the class names");
        return exit_failure;
    }

    std::vector<feature> features;
    if (cmd.features_file) {
        const result read = read_features(*cmd.features_file, cmd.options.index_base, features);
        if (read.error == error_code::feature_map_line) {
            say(*cmd.features_file + ":" + std::to_string(read.line) + ": " + message(read));
            return exit_failure;
        }
        if (read.error != error_code::none) {
            say(*cmd.features_file + ": cannot read the feature map");
            return exit_failure;
        }
    }

    input_file file;
    std::istream* input = &std::cin;
    if (cmd.input != standard_stream) {
        errno = 0;
        if (is_directory(cmd.input.c_str())) {
            say(input_name + ": is a folder, not a file");
            return exit_failure;
        }
        if (!open_input(file, cmd.input.c_str(), true)) {
            say(input_name + ": cannot open: " + (errno != 0 ? std::strerror(errno) : "unknown error"));
            return exit_failure;
        }
        input = &file.stream;
    }
    if (to_file || cmd.classes_file || cmd.features_file) catch_ending_signals();
    staged_file staged(0);
    std::ostream* output = &std::cout;
    if (to_file) {
        if (is_directory(cmd.output.c_str()) || !staged.open(cmd.output)) {
            say(output_name + ": cannot write there");
            return exit_failure;
        }
        output = &staged.stream;
    }
    // Made before the conversion too, as the output's file is: a class file
    // that cannot be written is told before a long run, not after it, and a
    // signal finds both files standing.
    staged_file staged_classes(1);
    if (cmd.classes_file && !staged_classes.open(*cmd.classes_file)) {
        say(*cmd.classes_file + ": cannot write the class names there");
        return exit_failure;
    }

    staged_file staged_features(2);
    if (cmd.features_file && !staged_features.open(*cmd.features_file)) {
        say(*cmd.features_file + ": cannot write the feature map there");
        return exit_failure;
    }

    csv_report report;
    const csv_lists lists{cmd.classes_file ? &classes : nullptr, &report, cmd.features_file ? &features : nullptr};
    const result outcome = convert_csv(*input, *output, cmd.options, lists, path);
    switch (outcome.error) {
    case error_code::none:
        break;
    case error_code::unknown_column:
    case error_code::ambiguous_column:
    case error_code::label_skipped:
    case error_code::qid_is_label:
    case error_code::weight_is_label:
    case error_code::weight_is_qid:
    case error_code::qid_skipped:
    case error_code::weight_skipped:
    case error_code::delimiter_absent:
    case error_code::label_categorical:
    case error_code::qid_categorical:
    case error_code::weight_categorical:
    case error_code::categorical_skipped:
        return usage_failure(option_problem(outcome, cmd));
    case error_code::read_failed:
        say(input_name + ": " + message(outcome));
        return exit_failure;
    case error_code::write_failed:
        say(output_name + ": " + message(outcome));
        return exit_failure;
    case error_code::feature_differs:
    case error_code::feature_not_in_map:
    case error_code::feature_not_in_table:
        say("--features=" + *cmd.features_file + ": " + message(outcome));
        return exit_failure;
    case error_code::invalid_option:
        // The words above take only what the conversion takes.
        say(message(outcome));
        return exit_failure;
    case error_code::not_utf8:
        say(input_name + ": " + message(outcome) + ": " + conversion_command(outcome.text, cmd.input));
        return exit_failure;
    default:
        say(input_name + ":" + std::to_string(outcome.line) + ": " + message(outcome));
        return exit_failure;
    }

    // Both files are whole before either is renamed.
    if (cmd.classes_file) {
        write_class_names(staged_classes.stream, classes);
        if (!staged_classes.finish()) {
            say(*cmd.classes_file + ": cannot write the class names");
            return exit_failure;
        }
    }
    if (cmd.features_file) {
        write_feature_map(staged_features.stream, cmd.options.index_base, features);
        if (!staged_features.finish()) {
            say(*cmd.features_file + ": cannot write the feature map");
            return exit_failure;
        }
    }
    if (to_file && !staged.finish()) {
        say(output_name + ": cannot write");
        return exit_failure;
    }
    if (!to_file) {
        std::cout.flush();
        if (!std::cout) {
            say(output_name + ": cannot write");
            return exit_failure;
        }
    }
    // A signal waits until both files are renamed, or the one that cannot be.
    bool output_renamed = true;
    bool classes_renamed = true;
    bool features_renamed = true;
    {
        const signals_held held;
        output_renamed = !to_file || staged.commit();
        classes_renamed = !output_renamed || !cmd.classes_file || staged_classes.commit();
        features_renamed = !output_renamed || !classes_renamed || !cmd.features_file || staged_features.commit();
    }
    if (!output_renamed) {
        say(output_name + ": cannot write");
        return exit_failure;
    }
    if (!classes_renamed) {
        say(*cmd.classes_file + ": cannot write the class names");
        return exit_failure;
    }
    if (!features_renamed) {
        say(*cmd.features_file + ": cannot write the feature map");
        return exit_failure;
    }
    // Told once the files are whole: a warning leaves them as they are.
    if (cmd.learner == "xgboost" && !cmd.options.keep_zeros) {
        csv_warning zeros;
        zeros.code = warning_code::zeros_for_xgboost;
        report.warnings.insert(report.warnings.begin(), zeros);
    }
    if (!cmd.quiet)
        for (const csv_warning& warning : report.warnings) say("warning: " + message(warning));
    if (!cmd.quiet && report.dropped != 0)
        say("note: " + std::to_string(report.dropped) + (report.dropped == 1 ? " record without a label was" : " records without a label were") +
            " left out");
    return exit_success;
}

}  // namespace

int run_csv_command(int argc, char* argv[], const number_path& path)
{
    // Standard input and output in whole blocks, and as bytes on Windows:
    // the same output on every system.
    std::ios::sync_with_stdio(false);
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    command cmd;
    try {
        if (const auto problem = parse(argc, argv, cmd)) return usage_failure(*problem);
        if (cmd.help) {
            std::cout << usage_text << std::flush;
            return exit_success;
        }
        if (cmd.version) {
            std::cout << "sparsify-csv " SPARSIFY_VERSION "\n" << std::flush;
            return exit_success;
        }
        return convert(cmd, path);
    } catch (const std::bad_alloc&) {
        // Only the standard library's containers and streams throw, when
        // memory runs out; the staged files are gone with the unwinding.
        say("out of memory");
        return exit_failure;
    }
}

}  // namespace sparsify
