// A pass-through of any size, without a blank in it: every byte reaches the document in order,
// and neither the printer DC nor its document holds it in memory. (How long it takes is the
// pass-through benchmark's business.)
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "testing/full_disk.h"
#include "testing/sanitizers.h"
#include "testing/temp_dir.h"

#if FLARION_TEST_ASAN
// The address sanitizer's count of the bytes allocated and not yet freed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

namespace gdi = platform::gdi;

// The bytes of the heap in use now, as the allocator counts them.
std::size_t heapInUse() {
#if FLARION_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// The run: letters in an order that shows a byte out of place, never a blank.
char runByte(std::uint64_t i) { return static_cast<char>('a' + i * 7 % 26); }

// Checks the document against `head`, `run` bytes of the run and `tail` as it is read, piece by
// piece, without keeping it; notes the most heap in use meanwhile.
class StreamCheck : public gdi::DocumentSink {
public:
    int begin(const DOCINFOA&) override { return 1; }
    bool startPage() override { return true; }
    bool page(const gdi::PageImage&, const gdi::PageDrawing&, const gdi::DeviceProfile&,
              bool) override {
        return true;
    }
    bool end(const gdi::DocumentBytes& document) override {
        read_whole = document.read([this](std::string_view piece) {
            for (const char c : piece) {
                if (c != expected(at)) ++wrong;
                ++at;
            }
            most_heap = std::max(most_heap, heapInUse());
            return true;
        });
        return read_whole;  // as the spooler's sink: a document not read whole fails EndDoc
    }
    void abort() override {}

    char expected(std::uint64_t i) const {
        if (i < head.size()) return head[i];
        if (i - head.size() < run) return runByte(i - head.size());
        const std::uint64_t in_tail = i - head.size() - run;
        return in_tail < tail.size() ? tail[in_tail] : '\0';
    }
    std::uint64_t length() const { return head.size() + run + tail.size(); }

    std::string head, tail;
    std::uint64_t run = 0;
    std::uint64_t at = 0;
    std::uint64_t wrong = 0;
    bool read_whole = false;
    std::size_t baseline = 0;
    std::size_t most_heap = 0;
};

// The whole document, for the small one the large one is compared with.
struct Keep : StreamCheck {
    bool end(const gdi::DocumentBytes& document) override {
        text = document.text();
        return true;
    }
    std::string text;
};

void sendRun(HDC dc, std::uint64_t from, std::uint64_t count) {
    // 512 bytes an escape, as the job server's pass-through codes send them.
    char buffer[2 + 512];
    for (std::uint64_t sent = 0; sent < count;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(512, count - sent));
        buffer[0] = static_cast<char>(n & 0xFF);
        buffer[1] = static_cast<char>(n >> 8);
        for (std::size_t i = 0; i < n; ++i) buffer[2 + i] = runByte(from + sent + i);
        ASSERT_EQ(ExtEscape(dc, PASSTHROUGH, static_cast<int>(2 + n), buffer, 0, nullptr),
                  static_cast<int>(n));
        sent += n;
    }
}

// One document of one page that holds the run; the DC's clip reader on where asked.
template <class Sink>
void print(const gdi::DeviceProfile& profile, Sink& sink, std::uint64_t run, bool clip) {
    HDC dc = gdi::createDeviceDC(profile);
    ASSERT_NE(dc, nullptr);
    auto shared = std::shared_ptr<Sink>(&sink, [](Sink*) {});
    gdi::setDocumentSink(dc, shared);
    gdi::setPassThroughClip(dc, clip);
    DOCINFOA info{sizeof(DOCINFOA), "run", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_EQ(StartPage(dc), 1);
    sink.baseline = heapInUse();  // the DC with its page, before the run
    sendRun(dc, 0, run);
    if (clip) {
        // Tokens after the run are read as ever: the run was one unknown word.
        const std::string path =
            " newpath 10 10 moveto 30 10 lineto 30 30 lineto 10 30 lineto "
            "closepath clip\n";
        std::string buffer = std::string(1, static_cast<char>(path.size())) + '\0' + path;
        ASSERT_EQ(
            ExtEscape(dc, PASSTHROUGH, static_cast<int>(buffer.size()), buffer.data(), 0, nullptr),
            static_cast<int>(path.size()));
        RECT box{};
        GetClipBox(dc, &box);
        EXPECT_EQ(box.left, 10);
        EXPECT_EQ(box.top, 10);
        EXPECT_EQ(box.right, 30);
        EXPECT_EQ(box.bottom, 30);
        sink.tail = path;
    }
    sink.most_heap = heapInUse();  // what the DC holds once every byte is in
    ASSERT_EQ(EndPage(dc), 1);
    ASSERT_EQ(EndDoc(dc), 1);
    DeleteDC(dc);
}

TEST(PassThrough, ARunOfAnyLengthReachesTheDocumentWithoutBeingHeld) {
    testing_support::TempDir dir;
    testing_support::ScopedEnv runtime("FLARION_RUNTIME_DIR", (dir.path() / "run").string());
    constexpr std::uint64_t kRun = std::uint64_t{16} << 20;
    // Far below the run: what the old way held was the run twice and more.
    constexpr std::size_t kMostHeld = std::size_t{4} << 20;
    struct Case {
        const char* name;
        gdi::DeviceProfile profile;
        bool clip;
    };
    gdi::DeviceProfile plain = gdi::postScriptPrinter24();
    plain.horz_res = plain.vert_res = 100;
    const Case cases[] = {
        {"PostScript document", gdi::postScriptPrinter1200(), false},
        {"pass-through alone, its clip read", plain, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamCheck check;
        if (c.profile.postscript) {
            // The document around the run is the one a short run gets.
            Keep small;
            print(c.profile, small, 10, false);
            const std::string ten = small.text.substr(small.text.find("ahovcjqxel"), 10);
            ASSERT_EQ(ten, "ahovcjqxel");
            const auto at = small.text.find(ten);
            check.head = small.text.substr(0, at);
            check.tail = small.text.substr(at + 10);
        }
        check.run = kRun;
        print(c.profile, check, kRun, c.clip);
        EXPECT_TRUE(check.read_whole);
        EXPECT_EQ(check.at, check.length());
        EXPECT_EQ(check.wrong, 0u);
        EXPECT_LT(check.most_heap - std::min(check.most_heap, check.baseline), kMostHeld);
    }
}

// A document that cannot be kept (a full disk) fails the escape that finds it out, so that the
// job stops sending, and then EndDoc.
TEST(PassThrough, AFullDiskFailsTheEscapeAndTheDocument) {
    testing_support::TempDir dir;
    testing_support::ScopedEnv runtime("FLARION_RUNTIME_DIR", (dir.path() / "run").string());
    for (const bool postscript : {true, false}) {
        SCOPED_TRACE(postscript ? "PostScript document" : "pass-through alone");
        const int status = testing_support::runWithFullDisk(64 * 1024, [postscript] {
            gdi::DeviceProfile profile = gdi::postScriptPrinter24();
            profile.horz_res = profile.vert_res = 100;
            profile.postscript = postscript;
            HDC dc = gdi::createDeviceDC(profile);
            gdi::setDocumentSink(dc, std::make_shared<StreamCheck>());
            DOCINFOA info{sizeof(DOCINFOA), "full", nullptr, nullptr, 0};
            if (StartDocA(dc, &info) <= 0 || StartPage(dc) != 1) return 11;
            char buffer[2 + 512] = {0, 2};
            std::memset(buffer + 2, 'x', 512);
            bool refused = false;
            for (int i = 0; i < 4096 && !refused; ++i)
                refused = ExtEscape(dc, PASSTHROUGH, sizeof buffer, buffer, 0, nullptr) < 0;
            if (!refused) return 1;
            EndPage(dc);
            return EndDoc(dc) > 0 ? 2 : 0;
        });
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
