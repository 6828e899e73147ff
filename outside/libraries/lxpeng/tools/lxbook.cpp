// lxbook: builds, checks and lists dictionary books.
//   lxbook build [--dict INDEX DICT.dz] [--words LIST]... [--drop-words LIST]... --dialect US|UK
//                -o BOOK [--davov-ini INI]
//     Entries from a WordNet dictd database and one headword-only entry per word of each list.
//     A word of a --drop-words list that no --words list holds is left out, from both sources
//     (the other dialect's own spellings). --davov-ini records the book's file name (relative to
//     the INI file's folder) and size for the engine-access library.
//   lxbook check BOOK       prints the number of entries and the dialect, or why the book is bad
//   lxbook headwords BOOK   prints every headword, one a line
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lxpeng/book.h"
#include "lxpeng/dictd.h"
#include "lxpeng/wordnet.h"
#include "platform/base/checked_io.h"
#include "platform/base/expected.h"
#include "platform/base/ini_file.h"
#include "platform/program/program.h"

namespace {

constexpr platform::ProgramText kProgram{
    "lxbook",
    "lxbook build [--dict INDEX DICT.dz] [--words LIST]... [--drop-words LIST]...\n"
    "             --dialect US|UK -o BOOK [--davov-ini INI]\n"
    "lxbook check BOOK\n"
    "lxbook headwords BOOK\n",
    "Builds, checks and lists the dictionary books that the dictionary engine stand-in reads.\n"
    "\n"
    "  build      a book of the dialect US or UK: the entries of a WordNet dictd database\n"
    "             (--dict, index and .dz file) and one headword-only entry for each word of the\n"
    "             --words lists; a word of a --drop-words list that no --words list holds is\n"
    "             left out (the other dialect's spellings). --davov-ini records the book's\n"
    "             file name and size in the engine-access library's INI file\n"
    "  check      the number of entries and the dialect, or why the book is bad\n"
    "  headwords  every headword, one a line\n"
    "\n"
    "Exit status: 0 done; 1 a file cannot be read or written, or the book is bad; 2 usage\n"
    "error.\n"};

// The returned value is handed up through run and becomes the exit status.
int usage(const std::string& why = "") { return platform::usageError(kProgram, why); }

// Adds to the set it is given, so several lists merge and repeated words collapse. A file that
// cannot be read is reported here and leaves the set as it was.
bool readWords(const std::string& path, std::set<std::string>& words) {
    const auto text = lxpeng::readFileBytes(path);
    if (!text) {
        std::cerr << "lxbook: " << text.error() << "\n";
        return false;
    }
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        // getline splits at the line feed only, so a list with Windows line ends would otherwise
        // yield words ending in a carriage return, which match no headword. Stripping comes before
        // the empty test, so that a blank line of such a file is skipped too.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            words.insert(line);
        }
    }
    return true;
}

// An entry on its way into the book, before it has a homograph number or a position. Links stay
// unresolved because they need the final positions, which exist only after sorting.
struct Draft {
    std::string headword;  // escaped
    std::string body;      // links unresolved
};

// Appends to the drafts, so several databases can be read in turn. Only an unreadable file makes
// it fail; a single bad entry is counted and skipped.
bool readDictd(const std::string& indexPath, const std::string& dataPath,
               std::vector<Draft>& drafts) {
    const auto index = lxpeng::readFileBytes(indexPath);
    if (!index) {
        std::cerr << "lxbook: " << index.error() << "\n";
        return false;
    }
    const auto data = lxpeng::readGzipFile(dataPath);
    if (!data) {
        std::cerr << "lxbook: cannot read " << dataPath << "\n";
        return false;
    }
    // Shared by the parser, which receives its address, and by the loop, which adds entries that
    // point outside the data or cannot be mapped.
    std::size_t bad = 0;
    for (const lxpeng::DictdEntry& entry : lxpeng::parseDictdIndex(*index, &bad)) {
        // The database's own description entries are not words.
        if (entry.headword.starts_with("00-database-") ||
            entry.headword.starts_with("00database")) {
            continue;
        }
        // The offset is tested first so that the subtraction cannot wrap below zero, and the sum
        // of offset and length, which could overflow, is not formed. With 100 bytes of data,
        // offset 90 and length 20 fail because 20 is more than the 10 bytes left.
        if (entry.offset > data->size() || entry.length > data->size() - entry.offset) {
            ++bad;
            continue;
        }
        auto mapped =
            lxpeng::mapWordNet(std::string_view(*data).substr(entry.offset, entry.length));
        if (!mapped) {
            ++bad;
            continue;
        }
        drafts.push_back({std::move(mapped->headword), std::move(mapped->body)});
    }
    if (bad != 0) {
        std::cerr << "lxbook: " << bad << " index lines skipped\n";
    }
    return true;
}

// The dictionaries and word lists may be given repeatedly and pile up; for the three single
// strings the last value given wins.
struct BuildOptions {
    std::vector<std::pair<std::string, std::string>> dicts;
    std::vector<std::string> words, dropWords;
    std::string dialect, output, davovIni;
};

// The build's options, or what is wrong with them.
platform::Expected<BuildOptions, std::string> parseBuild(int argc, char** argv) {
    using Wrong = platform::Unexpected<std::string>;
    BuildOptions options;
    // Starts at 2, after the program name and the command.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option first checks that its values exist. An option at the end of the line without
        // them fails its own branch and falls to the later one that names what it needs, so
        // "--dict INDEX" alone is not reported as unknown.
        const bool hasOne = i + 1 < argc, hasTwo = i + 2 < argc;
        if (arg == "--dict" && hasTwo) {
            options.dicts.emplace_back(argv[i + 1], argv[i + 2]);
            i += 2;
        } else if (arg == "--words" && hasOne) {
            options.words.push_back(argv[++i]);
        } else if (arg == "--drop-words" && hasOne) {
            options.dropWords.push_back(argv[++i]);
        } else if (arg == "--dialect" && hasOne) {
            options.dialect = argv[++i];
        } else if (arg == "-o" && hasOne) {
            options.output = argv[++i];
        } else if (arg == "--davov-ini" && hasOne) {
            options.davovIni = argv[++i];
        } else if (arg == "--dict" || arg == "--words" || arg == "--drop-words" ||
                   arg == "--dialect" || arg == "-o" || arg == "--davov-ini") {
            return Wrong{arg +
                         (arg == "--dict" ? " needs an index and a data file" : " needs a value")};
        } else {
            return Wrong{"unknown option " + arg};
        }
    }
    if (options.dialect.empty()) return Wrong{"no --dialect US|UK"};
    if (options.dialect != "US" && options.dialect != "UK")
        return Wrong{"unknown dialect " + options.dialect + " (US or UK)"};
    if (options.output.empty()) return Wrong{"no -o BOOK"};
    return options;
}

// Homograph numbers for headwords that occur more than once, in the order given.
std::vector<lxpeng::BookEntry> numberHomographs(std::vector<Draft>& drafts) {
    // A full count comes first because the first occurrence must already know whether others
    // follow. The headwords bank, apple, bank get the numbers 1, 0 and 2, where 0 means that the
    // headword is unique.
    std::map<std::string, std::int32_t> seen;
    for (const Draft& draft : drafts) {
        ++seen[draft.headword];
    }
    std::map<std::string, std::int32_t> next;
    std::vector<lxpeng::BookEntry> entries;
    entries.reserve(drafts.size());
    for (Draft& draft : drafts) {
        lxpeng::BookEntry entry;
        entry.headword = draft.headword;
        entry.homograph = seen[draft.headword] > 1 ? ++next[draft.headword] : 0;
        entry.key = lxpeng::bookKey(entry.headword);
        entry.text = std::move(draft.body);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Collects drafts, removes dropped words, numbers, sorts, resolves links and writes, in that
// order, since each step needs the result of the one before. Returns 0, or 1 once a message has
// been printed.
int build(const BuildOptions& options) {
    std::vector<Draft> drafts;
    for (const auto& [indexPath, dataPath] : options.dicts) {
        if (!readDictd(indexPath, dataPath, drafts)) {
            return 1;
        }
    }
    std::set<std::string> words, drop;
    for (const std::string& path : options.words) {
        if (!readWords(path, words)) {
            return 1;
        }
    }
    for (const std::string& path : options.dropWords) {
        if (!readWords(path, drop)) {
            return 1;
        }
    }
    // Drafts hold escaped headwords, so list words are escaped before they are compared with them.
    // A listed word that a database already supplied is not added a second time.
    std::set<std::string> present;
    for (const Draft& draft : drafts) {
        present.insert(draft.headword);
    }
    for (const std::string& word : words) {
        std::string escaped = lxpeng::escapeMarkup(word);
        if (!present.contains(escaped)) {
            drafts.push_back({std::move(escaped), {}});
        }
    }
    // The two lists are compared as read, before escaping. With "color" and "gray" in the word
    // lists and "colour" and "gray" in the drop lists, only "colour" goes.
    std::set<std::string> dropped;
    for (const std::string& word : drop) {
        if (!words.contains(word)) {
            dropped.insert(lxpeng::escapeMarkup(word));
        }
    }
    std::erase_if(drafts, [&](const Draft& d) { return dropped.contains(d.headword); });

    // Numbering precedes sorting, so homographs are counted in the order in which the drafts were
    // gathered.
    std::vector<lxpeng::BookEntry> entries = numberHomographs(drafts);
    std::sort(entries.begin(), entries.end(), lxpeng::entryLess);
    // Maps a headword to its entry number in the sorted book. emplace keeps the first one stored,
    // so a link to a word with several homographs leads to the earliest of them.
    std::map<std::string, std::int32_t> numbers;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        numbers.emplace(entries[i].headword, static_cast<std::int32_t>(i));
    }
    // Dropped words have no number here, so a link to one gets an empty answer.
    const auto find = [&](std::string_view word) -> std::optional<std::int32_t> {
        const auto it = numbers.find(std::string(word));
        return it == numbers.end() ? std::nullopt : std::optional(it->second);
    };
    // Puts the headword markup in front of the body, giving for example "<hw>bank</hw><hm>2</hm>"
    // and then the definition. The homograph tag is left out for 0.
    for (lxpeng::BookEntry& entry : entries) {
        std::string text = "<hw>" + entry.headword + "</hw>";
        if (entry.homograph != 0) {
            text += "<hm>" + std::to_string(entry.homograph) + "</hm>";
        }
        entry.text = text + lxpeng::resolveLinks(entry.text, find);
    }
    const std::string book = lxpeng::formatBook(options.dialect, std::move(entries));
    // The book is written before the INI file, so a failed write does not leave the INI file
    // describing a book that is not there.
    if (const auto written = platform::writeOutputFile(options.output, book); !written) {
        std::cerr << "lxbook: " << written.error() << "\n";
        return 1;
    }
    if (!options.davovIni.empty()) {
        namespace fs = std::filesystem;
        // Made absolute first, because a bare file name has an empty parent folder, which would
        // give the relative path no base. With the INI file in /a/b and the book in /a/c, the
        // recorded name starts with "../c/".
        const fs::path ini = fs::absolute(options.davovIni);
        const std::string name =
            fs::relative(fs::absolute(options.output), ini.parent_path()).generic_string();
        // Two keys per dialect, for US "US" and "USSize", so both dialects can share one INI file.
        // The size is in bytes.
        if (!platform::ini::writeString(ini, "Books", options.dialect, name) ||
            !platform::ini::writeString(ini, "Books", options.dialect + "Size",
                                        std::to_string(book.size()))) {
            std::cerr << "lxbook: cannot write " << options.davovIni << "\n";
            return 1;
        }
    }
    return 0;
}

// Prints the reason for either kind of failure itself, so a caller only has to test for an empty
// result.
std::optional<lxpeng::Book> load(const std::string& path) {
    const auto bytes = lxpeng::readFileBytes(path);
    if (!bytes) {
        std::cerr << "lxbook: " << bytes.error() << "\n";
        return std::nullopt;
    }
    std::string error;
    auto book = lxpeng::parseBook(*bytes, &error);
    if (!book) {
        std::cerr << "lxbook: " << path << ": " << error << "\n";
    }
    return book;
}

int run(int argc, char** argv) {
    if (argc < 2) {
        return usage("no command");
    }
    const std::string command = argv[1];
    if (command == "build") {
        const auto options = parseBuild(argc, argv);
        // A build returns its own status, while bad options go to the usage message with the
        // reason found by the parser.
        return options ? build(*options) : usage(options.error());
    }
    if ((command == "check" || command == "headwords") && argc == 3) {
        const auto book = load(argv[2]);
        if (!book) {
            return 1;
        }
        if (command == "check") {
            std::cout << book->entries.size() << " entries, dialect " << book->dialect << "\n";
        } else {
            for (const lxpeng::BookEntry& entry : book->entries) {
                std::cout << entry.headword << "\n";
            }
        }
        return 0;
    }
    // A known command gets here only with the wrong number of arguments, so the message tells that
    // apart from an unknown command.
    return usage(command == "check" || command == "headwords" ? command + " takes one book"
                                                              : "unknown command " + command);
}

// Every answer ends up on the standard output: a lost one is a failure, not a silent exit 0.
int books(int argc, char** argv) {
    // The command runs first, as an argument of this call, so all its output has been produced
    // when the stream is checked.
    return platform::finishStandardOutput(kProgram.name, run(argc, argv));
}

}  // namespace

int main(int argc, char** argv) { return platform::runProgram(kProgram, argc, argv, books); }
