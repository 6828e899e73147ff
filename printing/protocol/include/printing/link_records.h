#pragma once
// The target block of a link in a job file (960 bytes): what a link of the PDF output points at,
// as six texts at fixed places, each ending at its first zero or at its field's end. A link
// start in the text (code 93) carries the block as it is; a frame that is a link (code 62)
// carries the six texts as counted strings (a 16-bit length, then that many bytes) in the
// block's order, and the job server lays them out into the block.
#include <array>
#include <cstddef>

#include "platform/base/types.h"

namespace printing {

struct LinkTargetBlock {
    BYTE server[64];
    BYTE share[64];  // or the drive
    BYTE folder[512];
    BYTE file[256];  // or the URL
    BYTE type[32];   // "URL", "UNC" or another three letters
    BYTE reserved[32];

    static constexpr std::size_t kSize = 960;
    static constexpr std::size_t kServer = 0;
    static constexpr std::size_t kShare = 64;
    static constexpr std::size_t kFolder = 128;
    static constexpr std::size_t kFile = 640;
    static constexpr std::size_t kType = 896;
    static constexpr std::size_t kReserved = 928;

    // Where each of the six texts lies, in the block's order: offset and size.
    struct Field {
        std::size_t offset;
        std::size_t size;
    };
    static constexpr std::array<Field, 6> kFields{{{kServer, sizeof server},
                                                   {kShare, sizeof share},
                                                   {kFolder, sizeof folder},
                                                   {kFile, sizeof file},
                                                   {kType, sizeof type},
                                                   {kReserved, sizeof reserved}}};
};
static_assert(sizeof(LinkTargetBlock) == LinkTargetBlock::kSize);
static_assert(offsetof(LinkTargetBlock, share) == LinkTargetBlock::kShare);
static_assert(offsetof(LinkTargetBlock, folder) == LinkTargetBlock::kFolder);
static_assert(offsetof(LinkTargetBlock, file) == LinkTargetBlock::kFile);
static_assert(offsetof(LinkTargetBlock, type) == LinkTargetBlock::kType);
static_assert(offsetof(LinkTargetBlock, reserved) == LinkTargetBlock::kReserved);

}  // namespace printing
