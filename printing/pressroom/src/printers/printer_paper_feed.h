#pragma once
// CPrinterPaperFeed: how a printer model feeds paper narrower than its widest paper (0 no shift,
// 1 centred, 2 at the far edge), kept in the "Paper Feed" key by model name. The built-in table is
// written once, the first time the key is consulted; later changes there are kept. The key's
// unnamed DWORD marks a finished seed: it is written after the last row, so that a seed that
// failed part way is done again in full next time.
#include <array>
#include <string>

#include "platform/base/types.h"

namespace pressroom {

inline constexpr const char* kPaperFeedKey = "Paper Feed\\";

struct PaperFeedRow {
    const char* model;
    DWORD code;
};
inline constexpr std::size_t kPaperFeedRowCount = 185;
extern const std::array<PaperFeedRow, kPaperFeedRowCount> kPaperFeedRows;

class CPrinterPaperFeed {
public:
    virtual ~CPrinterPaperFeed() = default;

    // 1 with the model's code; 0 (code unchanged) when it has none or the key fails.
    BOOL GetFeed(const char* model, DWORD* code);
    // 1 when the model's code was written.
    BOOL SetFeed(const char* model, DWORD code);
    // Writes the built-in rows in table order and then the marker, stopping at the first write
    // that fails; the answer is the last write's result.
    BOOL SeedFeeds();
};

}  // namespace pressroom
