// The dictionary engine stand-in over a book of our own format (lxpeng/book.h).
#include "lexitool/dictionary/lxp_eng.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "lxpeng/book.h"
#include "lxpeng/test_hooks.h"
#include "platform/base/text.h"
#include "search_text.h"

namespace {

// Calls left until one is to fail, shared by all engines and threads; 0 when the hook is off.
std::atomic<std::int32_t> failCountdown{0};

// True when this call is the one the test hook asked to fail.
bool hookFails() {
    std::int32_t left = failCountdown.load();
    // With 3 stored, two calls count down to 1 and the third takes it to 0 and fails. A failed
    // exchange reloads left, so two threads never take the same step.
    while (left > 0) {
        if (failCountdown.compare_exchange_weak(left, left - 1)) {
            return left == 1;
        }
    }
    return false;
}

// Instances on one path share one loaded book; it goes when the last instance lets go.
std::shared_ptr<const lxpeng::Book> loadShared(const std::string& path) {
    static std::mutex mutex;
    // Weak pointers, so the map itself keeps no book alive. The key is the path as given: two
    // spellings of one file load two books.
    static std::map<std::string, std::weak_ptr<const lxpeng::Book>> loaded;
    // Held while the file is read and parsed, so threads opening one path at the same time load it
    // only once.
    std::lock_guard lock(mutex);
    if (auto book = loaded[path].lock()) {
        return book;
    }
    const auto bytes = lxpeng::readFileBytes(path);
    if (!bytes) {
        return nullptr;
    }
    std::optional<lxpeng::Book> book = lxpeng::parseBook(*bytes, nullptr);
    if (!book) {
        return nullptr;
    }
    auto shared = std::make_shared<const lxpeng::Book>(std::move(*book));
    loaded[path] = shared;
    return shared;
}

// The number of a matching entry and the places of its terms; marks can be empty when the only
// matches run across tags.
struct SearchHit {
    std::int32_t entry;
    std::vector<lxpeng::Occurrence> marks;
};

struct Term {
    std::u16string folded;
    std::int32_t op;  // how it joins what comes before it
};

// Runs the body of a public method. The hook is asked first, so a forced failure leaves the
// engine's state and the caller's outputs untouched. Only std::bad_alloc becomes a status; other
// exceptions pass through.
template <typename Body>
LXP_STATUS guarded(Body&& body) {
    if (hookFails()) {
        return LXP_OUT_OF_MEMORY;
    }
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return LXP_OUT_OF_MEMORY;
    }
}

}  // namespace

// Zero or a negative n turns the hook off.
void LxpEngFailNthCall(std::int32_t n) { failCountdown.store(n > 0 ? n : 0); }

// Lookup hits are neighbouring entries, so a first number and a count describe them; search hits
// can be scattered and are kept as a list. Both refer to entries of the current book.
struct CLxpEng::State {
    std::shared_ptr<const lxpeng::Book> book;
    std::int32_t lookupFirst = 0;
    std::int32_t lookupCount = 0;
    std::vector<SearchHit> searchHits;

    bool validEntry(std::int32_t entry) const {
        return book && entry >= 0 && static_cast<std::size_t>(entry) < book->entries.size();
    }
};

CLxpEng::CLxpEng() : state_(new State) {}
CLxpEng::~CLxpEng() { delete state_; }

LXP_STATUS CLxpEng::OpenBook(const char16_t* path) {
    return guarded([&] {
        if (path == nullptr || *path == 0) {
            return LXP_BAD_ARGUMENT;
        }
        auto book = loadShared(platform::utf16ToUtf8(path));
        if (!book) {
            return LXP_BAD_BOOK;
        }
        // Hits number the entries of the old book, so both results are dropped with it. This is
        // reached only after a good load: a failed open keeps the old book and its hits.
        state_->book = std::move(book);
        state_->lookupCount = 0;
        state_->searchHits.clear();
        return LXP_OK;
    });
}

LXP_STATUS CLxpEng::GetNumberOfEntries(std::int32_t* count) {
    return guarded([&] {
        if (!state_->book || count == nullptr) {
            return LXP_BAD_ARGUMENT;
        }
        *count = static_cast<std::int32_t>(state_->book->entries.size());
        return LXP_OK;
    });
}

LXP_STATUS CLxpEng::LookupText(std::int32_t, std::int32_t mode, const char16_t*,
                               const char16_t* pattern, std::int32_t* count) {
    return guarded([&] {
        if (!state_->book || pattern == nullptr || count == nullptr ||
            (mode != LXP_MODE_EXACT && mode != LXP_MODE_PREFIX)) {
            return LXP_BAD_ARGUMENT;
        }
        const auto& entries = state_->book->entries;
        std::u16string_view text(pattern);
        // Only a trailing * in prefix mode asks for a prefix; without it, that mode finds every
        // headword with an equal key. In exact mode * is part of the headword.
        const bool prefix = mode == LXP_MODE_PREFIX && text.ends_with(u'*');
        if (prefix) {
            text.remove_suffix(1);
        }
        const std::string headword = platform::utf16ToUtf8(text);
        const std::u16string key = lxpeng::bookKey(headword);
        auto first = std::lower_bound(
            entries.begin(), entries.end(), key,
            [](const lxpeng::BookEntry& e, const std::u16string& k) { return e.key < k; });
        // The hits follow one another in key order: their end is found by halving, not walked.
        auto last = std::partition_point(first, entries.end(), [&](const lxpeng::BookEntry& e) {
            return prefix ? e.key.starts_with(key) : e.key == key;
        });
        // Different headwords can share a key. This relies on entries with one key being ordered
        // by headword, so that the exact ones stand together and last becomes the first that
        // differs.
        if (mode == LXP_MODE_EXACT) {
            first =
                std::find_if(first, last, [&](const auto& e) { return e.headword == headword; });
            last = std::find_if(first, last, [&](const auto& e) { return e.headword != headword; });
        }
        state_->lookupFirst = static_cast<std::int32_t>(first - entries.begin());
        state_->lookupCount = static_cast<std::int32_t>(last - first);
        *count = state_->lookupCount;
        return state_->lookupCount == 0 ? LXP_NOT_FOUND : LXP_OK;
    });
}

LXP_STATUS CLxpEng::GetLookupHit(std::int32_t hit, std::int32_t* entry) {
    return guarded([&] {
        // lookupCount is 0 before a lookup and after OpenBook, so no hit is valid then. With
        // lookupFirst 40 and lookupCount 3, hit 2 is entry 42 and hit 3 is refused.
        if (entry == nullptr || hit < 0 || hit >= state_->lookupCount) {
            return LXP_BAD_ARGUMENT;
        }
        *entry = state_->lookupFirst + hit;
        return LXP_OK;
    });
}

LXP_STATUS CLxpEng::MakeSearch(const char16_t* term1, const char16_t* term2, const char16_t* term3,
                               std::int32_t, std::int32_t, std::int32_t, std::int32_t operator1,
                               std::int32_t operator2, const char16_t*, std::int32_t* count) {
    return guarded([&] {
        if (!state_->book || count == nullptr) {
            return LXP_BAD_ARGUMENT;
        }
        const char16_t* given[] = {term1, term2, term3};
        const std::int32_t operators[] = {LXP_OPERATOR_OR, operator1, operator2};
        std::vector<Term> terms;
        for (int i = 0; i < 3; ++i) {
            // Operators are checked even when their term is null or empty, and a bad one returns
            // before the earlier hits are cleared.
            if (operators[i] < LXP_OPERATOR_AND || operators[i] > LXP_OPERATOR_EXCEPT) {
                return LXP_BAD_CONDITION;
            }
            if (given[i] != nullptr && *given[i] != 0) {
                terms.push_back({lxpeng::foldTerm(given[i]), operators[i]});
            }
        }
        state_->searchHits.clear();
        *count = 0;
        if (terms.empty()) {
            return LXP_BAD_CONDITION;
        }
        const auto& entries = state_->book->entries;
        for (std::size_t number = 0; number < entries.size(); ++number) {
            const lxpeng::SearchText text(platform::utf8ToUtf16(entries[number].text));
            SearchHit hit{static_cast<std::int32_t>(number), {}};
            bool result = false;
            for (std::size_t t = 0; t < terms.size(); ++t) {
                std::vector<lxpeng::Occurrence> marks;
                bool found = false;
                text.find(terms[t].folded, marks, found);
                // The first term given starts the result, whatever its operator: were term1 empty
                // and operator1 AND, false && found would never match.
                const std::int32_t op = t == 0 ? LXP_OPERATOR_OR : terms[t].op;
                // Terms join strictly from left to right: a OR b AND c means (a OR b) AND c.
                result = op == LXP_OPERATOR_AND  ? result && found
                         : op == LXP_OPERATOR_OR ? result || found
                                                 : result && !found;
                // In a EXCEPT b OR c, an entry with b and c is a hit through c, and the places of
                // b must not be marked.
                if (op != LXP_OPERATOR_EXCEPT) {
                    hit.marks.insert(hit.marks.end(), marks.begin(), marks.end());
                }
            }
            if (result) {
                std::sort(hit.marks.begin(), hit.marks.end(),
                          [](const auto& a, const auto& b) { return a.position < b.position; });
                state_->searchHits.push_back(std::move(hit));
            }
        }
        *count = static_cast<std::int32_t>(state_->searchHits.size());
        return state_->searchHits.empty() ? LXP_NOT_FOUND : LXP_OK;
    });
}

LXP_STATUS CLxpEng::GetSearchHit(std::int32_t hit, std::int32_t* entry, std::int32_t* positions,
                                 std::int32_t* lengths, std::int32_t* count) {
    return guarded([&] {
        if (entry == nullptr || hit < 0 ||
            static_cast<std::size_t>(hit) >= state_->searchHits.size()) {
            return LXP_BAD_ARGUMENT;
        }
        const SearchHit& found = state_->searchHits[static_cast<std::size_t>(hit)];
        *entry = found.entry;
        const auto total = static_cast<std::int32_t>(found.marks.size());
        // Asking without arrays gives the number of marks, for sizing them; LXP_MORE_DATA is the
        // normal answer here, even when there are no marks.
        if (positions == nullptr || lengths == nullptr) {
            if (count != nullptr) {
                *count = total;
            }
            return LXP_MORE_DATA;
        }
        if (count == nullptr || *count < 0) {
            return LXP_BAD_ARGUMENT;
        }
        // On entry *count is the room in both arrays, on return the marks written: room 3 for 5
        // marks gives the first 3 and LXP_OK.
        const std::int32_t given = std::min(*count, total);
        for (std::int32_t i = 0; i < given; ++i) {
            positions[i] = found.marks[static_cast<std::size_t>(i)].position;
            lengths[i] = found.marks[static_cast<std::size_t>(i)].length;
        }
        *count = given;
        return LXP_OK;
    });
}

LXP_STATUS CLxpEng::GetEntryText(std::int32_t entry, char16_t* buffer, std::int32_t* length) {
    return guarded([&] {
        if (!state_->validEntry(entry) || length == nullptr) {
            return LXP_BAD_ARGUMENT;
        }
        // Converted to UTF-16 as in MakeSearch, so the positions from GetSearchHit index this
        // text.
        const std::u16string text =
            platform::utf8ToUtf16(state_->book->entries[static_cast<std::size_t>(entry)].text);
        const auto total = static_cast<std::int32_t>(text.size());
        if (buffer == nullptr) {
            *length = total;
            return LXP_OK;
        }
        if (*length < 0) {
            return LXP_BAD_ARGUMENT;
        }
        // *length leaves out the terminator, so the buffer needs *length + 1 units: with *length
        // 10 and a text of 25, 10 units are copied and buffer[10] is 0.
        const std::int32_t given = std::min(*length, total);
        std::copy_n(text.begin(), given, buffer);
        buffer[given] = 0;
        *length = given;
        return LXP_OK;
    });
}
