// corekit stand-in: the engine, recent lists read from the user's configuration folder
// (corekit/recent-documents.tsv and recent-notes.tsv: one item a line, title TAB path, with \t,
// \n and \\ escaped), and a window placement that keeps a rectangle on the screen.
#include "launchpad/corekit.h"

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/window/system_metrics.h"

namespace {

using namespace launchpad::corekit;

// A list file larger than this, or with more items, is read only up to the limit.
constexpr std::size_t kMaxListBytes = 4 * 1024 * 1024;
constexpr std::size_t kMaxItems = 4096;

// Takes each backslash together with the character after it, from left to right, so the escaped
// text C:\\new becomes C:\new and its n is not read as a line break. An unknown escape yields the
// bare character, and a lone backslash at the end is kept.
std::string unescape(std::string_view field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 1 < field.size()) {
            const char next = field[++i];
            text.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : next);
        } else {
            text.push_back(field[i]);
        }
    }
    return text;
}

class Item final : public RecentItem {
public:
    Item(std::u16string title, std::u16string path)
        : m_title(std::move(title)), m_path(std::move(path)) {}
    HRESULT GetTitle(IUnicodeString* target) override {
        return target ? target->Set(m_title.c_str()) : E_FAIL;
    }
    HRESULT GetPath(IUnicodeString* target) override {
        return target ? target->Set(m_path.c_str()) : E_FAIL;
    }

private:
    std::u16string m_title, m_path;
};

// A reference-counted snapshot of the items. It holds them by value and never changes them after
// construction, so a pointer from GetItem stays good until the last Release and must not be used
// after it.
class List final : public RecentList {
public:
    explicit List(std::vector<Item> items) : m_items(std::move(items)) {}
    int32_t GetCount() override { return static_cast<int32_t>(m_items.size()); }
    RecentItem* GetItem(int32_t index) override {
        if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) return nullptr;
        return &m_items[static_cast<std::size_t>(index)];
    }
    void AddRef() override { ++m_references; }
    void Release() override {
        // Deletes itself, so a List must come from new; the private destructor keeps it off the
        // stack.
        if (--m_references == 0) delete this;
    }

private:
    ~List() = default;
    std::vector<Item> m_items;
    // Starts at one: the caller of GetList holds the first reference and owes a Release.
    std::atomic<int> m_references{1};
};

// Reads its file afresh on each GetList. No configuration folder or a file that can't be opened
// gives null, while an empty file gives a list with a count of 0. The list keeps no link to the
// provider, so either may be released first.
class Provider final : public RecentListProvider {
public:
    explicit Provider(const char* file) : m_file(file) {}
    RecentList* GetList() override {
        const auto folder = platform::configFolder();
        if (!folder) return nullptr;
        std::ifstream in(*folder / "corekit" / m_file, std::ios::binary);
        if (!in) return nullptr;
        std::vector<Item> items;
        std::size_t read = 0;
        std::string line;
        while (items.size() < kMaxItems && std::getline(in, line)) {
            // The added one stands for the line break that getline removes. A line that crosses
            // the limit is dropped whole, so no item is cut in half.
            read += line.size() + 1;
            if (read > kMaxListBytes) break;
            // The file is opened in binary mode, so lines ending in CR LF still carry the CR here.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            // Split before unescaping: an escaped tab inside a title is still a backslash and a t
            // here, so it can't end the title early. A line without a tab is taken as a path with
            // an empty title.
            const auto tab = line.find('\t');
            const std::string title = tab == std::string::npos ? "" : line.substr(0, tab);
            const std::string path = tab == std::string::npos ? line : line.substr(tab + 1);
            items.emplace_back(platform::utf8ToUtf16(unescape(title)),
                               platform::utf8ToUtf16(unescape(path)));
        }
        return new List(std::move(items));
    }
    void Release() override { delete this; }

private:
    ~Provider() = default;
    // Kept as a pointer, not copied: the string must outlive the provider, as the literals passed
    // below do.
    const char* m_file;
};

class CoreEngine final : public Engine {
public:
    void Release() override { delete this; }

private:
    ~CoreEngine() = default;
};

class Placement final : public WindowPlacement {
public:
    void Release() override { delete this; }
    // Moves the rectangle and keeps its size. On a screen 1920 wide, left 1800 and right 2200
    // become 1520 and 1920.
    void AdjustRect(RECT* rect, int32_t, int32_t, int32_t, int32_t) override {
        if (!rect) return;
        const int64_t screen_width = GetSystemMetrics(SM_CXSCREEN);
        const int64_t screen_height = GetSystemMetrics(SM_CYSCREEN);
        // Worked out in 64 bits, since the difference of two LONGs can overflow a LONG.
        const int64_t width = int64_t{rect->right} - rect->left;
        const int64_t height = int64_t{rect->bottom} - rect->top;
        const auto clamp = [](int64_t start, int64_t size, int64_t screen) {
            if (start + size > screen) start = screen - size;
            // Tested last, so a rectangle larger than the screen starts at 0 and runs over the far
            // edge: width 2000 on 1920 gives -80, then 0.
            return start < 0 ? int64_t{0} : start;
        };
        const int64_t left = clamp(rect->left, width, screen_width);
        const int64_t top = clamp(rect->top, height, screen_height);
        rect->left = static_cast<LONG>(left);
        rect->top = static_cast<LONG>(top);
        rect->right = static_cast<LONG>(left + width);
        rect->bottom = static_cast<LONG>(top + height);
    }

private:
    ~Placement() = default;
};

}  // namespace

extern "C" {

// Each call makes a new object that the caller ends with Release.
__attribute__((visibility("default"))) WindowPlacement* CoreKitOrdinal1() { return new Placement; }

__attribute__((visibility("default"))) Engine* CoreKitOrdinal18() { return new CoreEngine; }

// The engine is only tested for null and not kept, so the provider does not depend on its
// lifetime.
__attribute__((visibility("default"))) RecentListProvider* CoreKitOrdinal19(Engine* engine) {
    return engine ? new Provider("recent-notes.tsv") : nullptr;
}

__attribute__((visibility("default"))) RecentListProvider* CoreKitOrdinal20(Engine* engine) {
    return engine ? new Provider("recent-documents.tsv") : nullptr;
}
}
