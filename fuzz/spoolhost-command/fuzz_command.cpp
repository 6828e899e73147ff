// The job server's listener on arbitrary submit commands, as any process of the user may write
// them into the submit slot: each goes through the slot to the listener's thread. Input: up to
// 1606 bytes, the rest of the command zero.
//
// After each command the queued records must keep every text within its field, a language of
// two letters at most and at least one copy.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/paths.h"
#include "printing/names.h"
#include "spoolhost/submit_slot.h"
#include "submission_listener.h"

namespace {

using namespace printing;
using namespace spoolhost;

struct QuietHost : ListenerHost {
    void postToMainWindow(UINT, WPARAM, LPARAM) override {}
    void cancelRunningJob(DWORD, DWORD) override {}
    void discardJobFile(const std::string&) override {}
    std::u16string defaultDocumentName() override { return u""; }
    void pumpMessages() override {}
    bool selfDestruct() const override { return false; }
    HWND mainWindow() const override { return nullptr; }
};

void check(bool condition) {
    if (!condition) std::abort();
}

CPrintJobSubmissionListener& listener() {
    static QuietHost host;
    static std::unique_ptr<CPrintJobSubmissionListener> instance = [] {
        // A private runtime folder, so that the fuzzer's objects meet no real server.
        const auto folder = std::filesystem::temp_directory_path() /
                            ("spoolhost-fuzz-" + std::to_string(::getpid()));
        if (!platform::ensurePrivateFolder(folder)) std::abort();
        ::setenv("FLARION_RUNTIME_DIR", folder.c_str(), 1);
        auto made = std::make_unique<CPrintJobSubmissionListener>(host);
        if (!made->Start()) std::abort();
        return made;
    }();
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& server = listener();
    // Opened once the runtime folder is the fuzzer's own, and kept, as an application keeps it.
    static spoolhost_test::SubmitSlot slot;
    SubmitJobCommand command{};
    std::memcpy(&command, data, std::min(size, sizeof command));
    // The listener's answer, not a look at the slot now and then.
    const std::uint64_t taken = server.commandsTaken();
    if (!slot.handOver(command, [&] { return server.waitCommandsTaken(taken, 10000); }))
        std::abort();

    while (server.TakeNextJob()) {
        const PrintJobRecord& r = server.currentRecord();
        check(loadText(r.client_name).size() < sizeof r.client_name);
        check(loadText(r.language).size() <= 2);
        check(loadText(r.job_file).size() < sizeof r.job_file);
        check(loadText(r.client_text1).size() < sizeof r.client_text1);
        check(loadText(r.client_text2).size() < sizeof r.client_text2);
        check(loadText16(r.document_name).size() < sizeof r.document_name / 2);
        check(r.recordType() != kRecordPrint || r.copyCount() >= 1);
        server.EndJob();
    }
    // Paused records stay behind; they must not pile up from one input to the next.
    server.queuedJobs().Drain();
    return 0;
}
