// What the look-up list does for a keystroke in browse style: the longest typed prefix that finds
// a headword selects it, and its entry is fetched and made HTML. Also a 40-row screen of
// headwords and the opening of the book.
// usage: dictionary_keystroke BOOK WORDS ROUNDS -> one JSON line (medians in microseconds)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "entry_html.h"
#include "index_queries.h"
#include "lexitool/dictionary/lxp_eng.h"
#include "platform/base/text.h"
#include "search_condition.h"

namespace {

using namespace lexitool::dictionary;
using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One keystroke: selection and the selected entry's page.
std::size_t keystroke(CLxpEng& list, CLxpEng& entries, std::u16string_view typed,
                      const SectionSettings& sections) {
    const std::int32_t row = BrowseTarget(list, typed);
    LXP_STATUS status = LXP_OK;
    const auto text = FetchEntryText(list, row, &status);
    if (!text) return 0;
    const auto headword = ReadEntryHeadword(*text);
    if (!headword) return 0;
    const auto entry = HomographEntry(entries, headword->headword, headword->homograph, &status);
    if (!entry) return 0;
    const auto fragment = TransformEntry(*entry, sections);
    return fragment ? WrapEntryHtml(*fragment, 0).size() : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: dictionary_keystroke BOOK WORDS ROUNDS\n", stderr);
        return 2;
    }
    const std::u16string book = platform::utf8ToUtf16(argv[1]);
    std::vector<std::u16string> words;
    std::ifstream list(argv[2]);
    for (std::string line; std::getline(list, line);)
        if (!line.empty()) words.push_back(platform::utf8ToUtf16(line));
    const int rounds = std::max(1, std::atoi(argv[3]));

    CLxpEng listEngine, entryEngine;
    const auto opening = Clock::now();
    if (listEngine.OpenBook(book.c_str()) != LXP_OK) {
        std::fprintf(stderr, "dictionary_keystroke: cannot open %s\n", argv[1]);
        return 1;
    }
    const double openUs = microseconds(Clock::now() - opening);
    entryEngine.OpenBook(book.c_str());
    std::int32_t entries = 0;
    listEngine.GetNumberOfEntries(&entries);

    SectionSettings sections;
    sections.fill(kSectionDefault);
    std::vector<double> perKey, perScreen;
    std::size_t pageBytes = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const auto& word : words) {
            for (std::size_t n = 1; n <= word.size(); ++n) {
                const auto start = Clock::now();
                pageBytes += keystroke(listEngine, entryEngine, word.substr(0, n), sections);
                perKey.push_back(microseconds(Clock::now() - start));
            }
            // A screen of 40 rows from the word's row: each row's headword from its entry.
            const std::int32_t top = BrowseTarget(listEngine, word);
            const auto start = Clock::now();
            for (std::int32_t row = top; row < std::min(top + 40, entries); ++row) {
                LXP_STATUS status = LXP_OK;
                const auto text = FetchEntryText(listEngine, row, &status);
                if (text) pageBytes += ReadEntryHeadword(*text) ? 1 : 0;
            }
            perScreen.push_back(microseconds(Clock::now() - start));
        }
    }
    std::printf(
        "{\"entries\":%d,\"open_us\":%.1f,\"keystroke_us\":%.2f,\"screen_us\":%.2f,"
        "\"keystrokes\":%zu,\"bytes\":%zu}\n",
        entries, openUs, median(perKey), median(perScreen), perKey.size(), pageBytes);
    return 0;
}
