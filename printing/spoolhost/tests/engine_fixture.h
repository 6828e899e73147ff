#pragma once
// The engine's surroundings for tests: job services that record what the engine reports, an
// engine state with a running job's settings, and records played through a code table.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/print_settings_provider.h"
#include "engine/translator.h"
#include "job_file.h"
#include "printing/byte_fields.h"
#include "printing/queue_records.h"

namespace spoolhost_test {

struct RecordingServices : spoolhost::JobServices {
    std::vector<DWORD> errors;
    std::vector<std::pair<int, DWORD>> statuses;
    std::vector<std::u16string> documentNames;
    DWORD appCode = printing::applicationCode("SR9");
    std::function<void()> onPump;
    std::vector<std::pair<DWORD, DWORD>> posted;

    void ReportError(DWORD message, bool) override { errors.push_back(message); }
    // The text after the message and whether it may be hidden, of every report that has them.
    void ReportError(DWORD message, bool flush, const std::string& extra,
                     bool suppressible) override {
        ReportError(message, flush);
        extras.emplace_back(extra, suppressible);
    }
    std::vector<std::pair<std::string, bool>> extras;
    void ReportStatus(int kind, DWORD value) override { statuses.emplace_back(kind, value); }
    // How many statuses had been reported when the engine said the job's output was about to
    // be put in place, and what the test saw then.
    std::optional<std::size_t> deliveringAfter;
    std::function<void()> onDelivering;
    // Set: the server cannot note the delivery, for this reason.
    std::optional<std::string> deliveryRefused;
    platform::Expected<bool, std::string> JobDelivering() override {
        deliveringAfter = statuses.size();
        if (onDelivering) onDelivering();
        if (deliveryRefused) return platform::Unexpected{*deliveryRefused};
        return true;
    }
    void PumpMessages() override {
        if (onPump) onPump();
    }
    void PostJobStatus(DWORD status_id, DWORD value) override {
        posted.emplace_back(status_id, value);
    }
    void DocumentNamed(const std::u16string& name) override { documentNames.push_back(name); }
    DWORD ApplicationCode() const override { return appCode; }
    DWORD JobId() const override { return 42; }
};

struct EngineFixture {
    RecordingServices services;
    spoolhost::EngineState engine{services};
    spoolhost::CSpoolHostSettings job;

    EngineFixture() { engine.jobSettings = &job; }
};

// Runs one record of code `code` through `translator`'s code table, its payload loaded in the
// record buffer.
inline void playRecord(spoolhost::CQueueCodeTranslator& translator, BYTE code,
                       const std::vector<std::uint8_t>& payload) {
    std::array<BYTE, spoolhost::kRecordBufferSize> record{};
    record[0] = code;
    printing::storeLe32(record.data() + 2, static_cast<DWORD>(payload.size()));
    std::copy(payload.begin(), payload.end(), record.begin() + 6);
    translator.GetCodeTable().handler(code)(translator, record.data(), 1,
                                            static_cast<DWORD>(payload.size()));
}

}  // namespace spoolhost_test
