/*
 * Writes small job files record by record, lets the page layout read a page and draw it, and
 * compares the handler calls that reach a recording translator. The fixture's file, record, layout
 * and translator work on one engine state, so a test sets the job's fields, opens the file, reads
 * a page by its index and then draws it. Coordinates are written and recorded in 1/1200 inch,
 * while the page size and the positions added to records are in device units. The rotation,
 * offset, frame link and pending link tests need no job file.
 */
#include "engine/page_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "jobclient/job_file_writer.h"
#include "printing/byte_fields.h"
#include "printing/link_records.h"
#include "testing/temp_dir.h"

namespace {

using jobclient::JobFileWriter;
using jobclient::PayloadBuilder;
using spoolhost::CPageLayout;
using spoolhost::CQueueCodeTranslator;
using spoolhost::QueueCodeTable;

// One handler call as the replay made it: code, payload and where the box was drawn.
struct Call {
    BYTE code;
    std::vector<BYTE> payload;
    SHORT origin_x, origin_y;
    double rotation;
};

// Stands in for the engine's drawing: the handler table passed to the base class sends chosen
// codes to static functions, which cast the translator back to this type to reach its lists. The
// cast holds because the table goes to this class's own base constructor and nowhere else.
class RecordingTranslator : public CQueueCodeTranslator {
public:
    // With `box_draw` code 85 is the engine's own box drawing, else it is recorded.
    explicit RecordingTranslator(spoolhost::EngineState& engine, bool box_draw = false)
        : CQueueCodeTranslator(engine, spoolhost::OutputKind::Printer, table(box_draw)) {}
    std::vector<Call> calls;
    // Not reset by draw(), so it counts over the whole test.
    int page_begins = 0;
    // The links and targets ended by the link handlers, by their texts.
    std::vector<std::u16string> ended;

private:
    // A loaded record has its payload in memory behind the 6-byte header; otherwise the payload is
    // still in the file and has to be read through the source.
    static void record(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length) {
        auto& self = static_cast<RecordingTranslator&>(t);
        std::vector<BYTE> payload(length);
        if (loaded != 0) {
            std::copy(record + 6, record + 6 + length, payload.begin());
        } else {
            // The read fills the vector before resize runs, so the pointer is still good, and the
            // payload then shrinks to the count the read returned.
            payload.resize(self.Source()->ReadPayloadBytes(payload.data(), length));
        }
        // The origin and rotation are taken at the moment of the call, since the layout gives the
        // next frame other values.
        const auto& s = self.DrawingState();
        self.calls.push_back({record[0], payload, s.boxOriginX, s.boxOriginY, s.boxRotation});
    }
    // Static because it runs before the base class is built. Codes not replaced here keep the
    // engine's own handlers, which the tests rely on for code 85 when box_draw is set.
    static QueueCodeTable table(bool box_draw) {
        QueueCodeTable t = BaseTable();
        for (const BYTE code : {21, 23, 36, 80}) t.records[code] = &record;
        if (!box_draw) t.records[85] = &record;
        t.pageBegin = [](CQueueCodeTranslator& tr) {
            ++static_cast<RecordingTranslator&>(tr).page_begins;
        };
        // Links and targets share one list, told apart by their prefix, so a test can check the
        // order between the two kinds.
        t.linkItem = [](CQueueCodeTranslator& tr, DWORD, const spoolhost::LinkItem& link) {
            static_cast<RecordingTranslator&>(tr).ended.push_back(u"link " + link.text);
        };
        t.targetItem = [](CQueueCodeTranslator& tr, int, const spoolhost::LinkItem& target) {
            static_cast<RecordingTranslator&>(tr).ended.push_back(u"target " + target.text);
        };
        return t;
    }
};

// Ignores the file's reports; what went wrong shows in the return values and in the service errors
// that the tests check.
struct Events : spoolhost::QueueCodeFileEvents {
    void jobFileError(const spoolhost::JobFileError&) override {}
    void jobFileProgress(WORD) override {}
};

// Page records in 1/1200 inch.
void layer(JobFileWriter& w, std::uint16_t number) { w.record(140, PayloadBuilder().u16(number)); }
// Writes a frame: code 62 opens it, numbered 23 records fill it, code 141 closes it. The place
// stands in the closing record, after the records it applies to. Each 16-bit value is followed by
// a zero word, which makes 16 bytes; the payloads (0, 0), (1, 1), (2, 2) let a test see the order
// of the calls.
void frameOf(JobFileWriter& w, std::int16_t x, std::int16_t y, int records = 3) {
    w.record(62, PayloadBuilder().u8(0));
    for (int i = 0; i < records; ++i) w.record(23, PayloadBuilder().i32(i).i32(i));
    w.record(141, PayloadBuilder()
                      .u16(static_cast<std::uint16_t>(x))
                      .u16(0)
                      .u16(static_cast<std::uint16_t>(y))
                      .u16(0)
                      .u16(2400)
                      .u16(0)
                      .u16(1200)
                      .u16(0));
}
// Sets the text position that a following code 83 takes as the box's origin and a following code
// 85 as the place to draw it.
void textAt(JobFileWriter& w, std::int16_t x, std::int16_t y) {
    w.record(78, PayloadBuilder()
                     .u16(static_cast<std::uint16_t>(x))
                     .u16(0)
                     .u16(static_cast<std::uint16_t>(y))
                     .u16(0));
}
void endPage(JobFileWriter& w) { w.record(71, PayloadBuilder()); }

class PageLayout : public ::testing::Test {
protected:
    testing_support::TempDir m_dir;
    spoolhost_test::EngineFixture m_fx;
    RecordingTranslator m_translator{m_fx.engine};
    Events m_events;
    spoolhost::CQueueCodeFile m_file{m_events};
    spoolhost::QueueCodeRecord m_record;
    CPageLayout m_layout{m_fx.engine, m_translator, m_file, m_record};

    // At 600 dpi one device unit is two units of 1/1200 inch, so 1200 in a record is 600 on the
    // device. Without the frame bit the layers would draw nothing.
    PageLayout() {
        m_fx.job.pageResolutionX = 600;
        m_fx.job.pageResolutionY = 600;
        m_fx.job.deviceState = spoolhost::kDeviceStateDrawFrames;
    }
    // Adds the closing record 69 itself, so a test must have written all its pages before the
    // call.
    void open(JobFileWriter& w) {
        w.record(69, PayloadBuilder());
        const auto path = m_dir.path() / "page.tzq";
        ASSERT_TRUE(w.save(path));
        ASSERT_NE(m_file.Open(path.string().c_str(), false), nullptr);
    }
    // Draws the page read last and answers the calls it made.
    std::vector<Call> draw() {
        m_translator.calls.clear();
        m_layout.DrawPageHeader();
        m_layout.DrawLayers();
        // Drawing marks the items as done; clearing the marks is what lets the same layers be
        // drawn again. Freeing them comes last, so after draw() another page has to be read.
        m_layout.ClearDrawnMarks();
        m_layout.FreeLayers();
        return m_translator.calls;
    }
};

TEST(LayoutRotation, TurnsAndRounds) {
    struct Case {
        const char* name;
        LONG rotation;
        float delta;
        std::optional<LONG> want;
    };
    // The sum is brought back under a turn only when it exceeds 360, its sign is dropped, and it
    // is rounded to a quarter turn with halves going up: 270 + 135 is 405, then 45, then 90. A sum
    // of exactly 360 stays, and -90 gives 90, not 270.
    const Case cases[] = {
        {"350 + 20 is 10, rounded down", 350, 20.0f, 0},
        {"45 rounds up", 0, 45.0f, 90},
        {"44 rounds down", 0, 44.0f, 0},
        {"-90 is made positive", 0, -90.0f, 90},
        {"270 + 135 is 45 past a turn", 270, 135.0f, 90},
        {"360 is kept", 270, 90.0f, 360},
        {"not an angle", 90, std::nanf(""), std::nullopt},
        {"too far", 90, 1e30f, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spoolhost::turnRotation(c.rotation, c.delta), c.want);
    }
}

// From 0 to 180 both sizes are added: (100 + 30, 200 + 40). Angles off the quarter turns give (0,
// 0). As the target, 0 and 360 are not the same: 270 to 0 gives (100, 240), but 270 to 360 gives
// (100, 160).
TEST(LayoutResolve, OffsetAgainstTheParent) {
    struct Case {
        LONG c, f;
        std::pair<LONG, LONG> want;
    };
    // Parent at (100, 200), width 30, height 40.
    const Case cases[] = {
        {90, 90, {100, 200}},  {0, 0, {100, 200}},    {0, 360, {100, 200}},
        {0, 90, {130, 200}},   {0, 180, {130, 240}},  {0, 270, {100, 240}},
        {0, 45, {0, 0}},       {360, 90, {130, 200}}, {270, 0, {100, 240}},
        {270, 90, {130, 160}}, {180, 90, {100, 160}}, {360, 270, {100, 240}},
        {90, 180, {100, 240}}, {180, 270, {70, 200}}, {270, 360, {100, 160}},
        {90, 270, {70, 240}},  {180, 360, {70, 160}}, {90, 360, {70, 200}},
        {180, 0, {130, 160}},  {90, 0, {130, 200}},   {90, 45, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.c) + " -> " + std::to_string(c.f));
        EXPECT_EQ(spoolhost::resolveOffset(100, 200, c.c, 30, 40, c.f), c.want);
    }
}

// A frame's link from its code 62 payload: flag, bytes 1 to 4, the name's length at 8, the name
// from 10, then (flag bit 7) six counted texts laid out into the 960-byte target block.
TEST(FrameLink, DescriptorAndTargetBlockFromThePayload) {
    using printing::LinkTargetBlock;
    using Bytes = std::vector<BYTE>;
    const auto le16 = [](Bytes& p, std::size_t value) {
        p.push_back(static_cast<BYTE>(value));
        p.push_back(static_cast<BYTE>(value >> 8));
    };
    // The length is passed apart from the name so that a case can promise more bytes than it
    // writes, as the last one does with 9 for two.
    const auto head = [&](BYTE flag, std::string_view name, std::size_t length) {
        Bytes p{flag, 7, 8, 9, 200, 0, 0, 0};
        le16(p, length);
        p.insert(p.end(), name.begin(), name.end());
        return p;
    };
    // Counted texts after `p`; a length in `promised` says more bytes than follow.
    const auto texts = [&](Bytes p, const std::vector<std::string>& list,
                           std::size_t promised = 0) {
        for (const auto& text : list) {
            le16(p, promised != 0 ? promised : text.size());
            p.insert(p.end(), text.begin(), text.end());
        }
        return p;
    };
    using Block = std::optional<std::vector<std::string>>;
    const std::vector<std::string> web{"srv", "C", "My Docs", "example.com/a b", "URL", "x"};
    struct Case {
        const char* name;
        Bytes payload;
        std::string want_name;
        Block want_block;  // the six texts as the block holds them
        bool complete;
    };
    // The 600-character text loses all but 511 so that its field still ends in a zero. For the
    // name holding a zero, the block is looked for after all 5 counted bytes, not after the 2 that
    // are kept. A length running past the payload leaves the block empty and reports it
    // incomplete, but the name read so far stays.
    const Case cases[] = {
        {"a bookmark link", head(0x01, "Intro", 5), "Intro", std::nullopt, true},
        {"a target block", texts(head(0x81, "Web", 3), web), "Web", web, true},
        {"texts cut to their fields",
         texts(head(0x80, "", 0), {"", "", std::string(600, 'f'), "f", "UNC", ""}), "",
         Block{{"", "", std::string(511, 'f'), "f", "UNC", ""}}, true},
        {"the name ends at a zero, the block after its length",
         texts(head(0x80, std::string_view("Ab\0cd", 5), 5), web), "Ab", web, true},
        {"at most 257 bytes of name", head(0x01, std::string(300, 'n'), 300), std::string(257, 'n'),
         std::nullopt, true},
        {"a text past the payload", texts(head(0x80, "T", 1), {"server"}, 40), "T", std::nullopt,
         false},
        {"a name past the payload", head(0x80, "Na", 9), "Na", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected value, so the check fails if the call leaves it
        // unwritten.
        bool complete = !c.complete;
        const spoolhost::ItemDescriptor link = spoolhost::frameLinkDescriptor(c.payload, complete);
        EXPECT_EQ(complete, c.complete);
        EXPECT_EQ(link.flag, c.payload[0]);
        EXPECT_EQ(link.name, c.want_name);
        EXPECT_EQ(link.bytes, (std::array<BYTE, 3>{7, 8, 9}));
        EXPECT_EQ(link.value, 200u);
        if (!c.want_block) {
            EXPECT_TRUE(link.block.empty());
            continue;
        }
        ASSERT_EQ(link.block.size(), LinkTargetBlock::kSize);
        for (std::size_t i = 0; i < LinkTargetBlock::kFields.size(); ++i) {
            const auto& field = LinkTargetBlock::kFields[i];
            const auto* at = reinterpret_cast<const char*>(link.block.data() + field.offset);
            // The search for the zero is bounded by the field's size, so an unterminated text
            // cannot run on into the next field.
            EXPECT_EQ(std::string(at, strnlen(at, field.size)), (*c.want_block)[i]) << i;
            EXPECT_EQ(link.block[field.offset + field.size - 1], 0) << i;
        }
    }
}

TEST_F(PageLayout, EmptyMiddlePageIsPrintedEmptyLastPageIsNot) {
    JobFileWriter w;
    layer(w, 0);
    frameOf(w, 1200, 2400);
    endPage(w);
    endPage(w);  // an empty page in the middle
    layer(w, 0);
    frameOf(w, 0, 0);
    endPage(w);
    endPage(w);  // an empty last page
    open(w);

    ASSERT_EQ(m_layout.ReadPage(0), 1);
    auto calls = draw();
    ASSERT_EQ(calls.size(), 3u);
    // Drawn at the frame's place: 1200 and 2400 (1/1200 inch) through 600 dpi and back.
    EXPECT_EQ(calls[0].origin_x, 1200);
    EXPECT_EQ(calls[0].origin_y, 2400);
    EXPECT_EQ(calls[2].payload, PayloadBuilder().i32(2).i32(2).data());

    ASSERT_EQ(m_layout.ReadPage(1), 1);
    // The empty page still answers 1 from ReadPage and makes no calls, whereas the empty page
    // before the end of the file answers 0.
    EXPECT_TRUE(draw().empty());
    ASSERT_EQ(m_layout.ReadPage(2), 1);
    EXPECT_EQ(draw().size(), 3u);
    EXPECT_EQ(m_layout.ReadPage(3), 0);
}

TEST_F(PageLayout, FramesNeedTheDeviceBitAndThreeRecords) {
    JobFileWriter w;
    layer(w, 2);
    frameOf(w, 0, 0, 2);  // two records: nothing to draw on its own
    layer(w, 1);
    frameOf(w, 0, 0, 3);
    endPage(w);
    open(w);
    ASSERT_EQ(m_layout.ReadPage(0), 1);
    ASSERT_EQ(m_layout.Layers().size(), 2u);
    EXPECT_EQ(m_layout.Layers()[0]->number, 1);  // sorted by number
    // The bit is cleared after reading, with both layers already held, so it is the drawing that
    // depends on it.
    m_fx.job.deviceState = 0;
    EXPECT_TRUE(draw().empty());
}

TEST_F(PageLayout, BoxDrawnTwiceWithOptionBit2) {
    JobFileWriter w;
    textAt(w, 1200, 1200);  // the box's origin
    w.record(83, PayloadBuilder().u8(0).u8(0).u8(0).u8(1).u16(4).u32(7));
    frameOf(w, 1200, 1200);
    w.record(84, PayloadBuilder());
    layer(w, 0);
    for (const auto& [x, options] : {std::pair{2400, 4}, {3600, 4}, {6000, 0}}) {
        textAt(w, static_cast<std::int16_t>(x), 0);
        w.record(85, PayloadBuilder().u16(static_cast<std::uint16_t>(options)).u8(1).u16(4).u32(7));
    }
    frameOf(w, 0, 0);  // the page has its own content
    endPage(w);
    open(w);
    ASSERT_EQ(m_layout.ReadPage(0), 1);
    const auto calls = draw();
    // Three references and the page's own frame make 4 * 3 calls. The layout replays the box's
    // records itself here, so no code 85 call is among them. The first reference shifts the frame
    // by (2400 - 1200, 0 - 1200), which takes (1200, 1200) to (2400, 0); the third ignores its
    // text position of 6000.
    ASSERT_EQ(calls.size(), 12u);
    // Box frame at (1200, 1200) with origin (1200, 1200): the references move it by their
    // offset from the origin; without the bit it stays where it was defined.
    EXPECT_EQ(calls[0].origin_x, 2400);
    EXPECT_EQ(calls[0].origin_y, 0);
    EXPECT_EQ(calls[3].origin_x, 3600);
    EXPECT_EQ(calls[6].origin_x, 1200);
    EXPECT_EQ(calls[6].origin_y, 1200);
    EXPECT_EQ(calls[9].origin_x, 0);
}

TEST_F(PageLayout, TurnedPageDrawsFromTheOppositeCorner) {
    m_fx.job.jobFlags |= spoolhost::kJobFlagTurnedPages;
    m_fx.job.pageWidth = 4800;  // device units at 600 dpi: 8 x 10 inches
    m_fx.job.pageHeight = 6000;
    JobFileWriter w;
    layer(w, 0);
    frameOf(w, 1200, 2400);
    endPage(w);
    open(w);
    ASSERT_EQ(m_layout.ReadPage(0), 1);
    // Draws without draw(), which would free the layers after the first pass. The second pass must
    // give the same numbers, so turning may not alter the stored place.
    for (int tile = 0; tile < 2; ++tile) {
        SCOPED_TRACE(tile);
        m_translator.calls.clear();
        m_layout.DrawLayers();
        m_layout.ClearDrawnMarks();
        ASSERT_EQ(m_translator.calls.size(), 3u);
        // The frame's 1200 is 600 on the device; measured from the far edge that is 4200, and
        // twice that in 1/1200 inch is 8400.
        EXPECT_EQ(m_translator.calls[0].origin_x, (4800 - 600) * 2);
        EXPECT_EQ(m_translator.calls[0].origin_y, (6000 - 1200) * 2);
        EXPECT_EQ(m_translator.calls[0].rotation, 180.0);
    }
}

TEST_F(PageLayout, BoxReferenceInAFrameCarriesThePositionPastTheRecordBuffer) {
    JobFileWriter w;
    layer(w, 0);
    textAt(w, 1200, 2400);
    w.record(62, PayloadBuilder().u8(0));
    std::vector<std::uint8_t> payload = PayloadBuilder().u16(0).u8(1).u16(4).u32(9).data();
    payload.resize(1015, 0x5A);  // with the position, more than the record buffer holds
    w.record(85, payload);
    w.record(23, PayloadBuilder().i32(0).i32(0));
    w.record(23, PayloadBuilder().i32(0).i32(0));
    w.record(141, std::vector<std::uint8_t>(16, 0));
    endPage(w);
    open(w);
    ASSERT_EQ(m_layout.ReadPage(0), 1);
    const auto calls = draw();
    ASSERT_EQ(calls.size(), 3u);
    // The 8 bytes of the position follow the 1015 of the record, in device units: (1200, 2400) is
    // stored as (600, 1200). The size must hold before the two loads below reach that far.
    ASSERT_EQ(calls[0].payload.size(), 1023u);
    EXPECT_EQ(printing::loadLe32(calls[0].payload.data() + 1015), 600u);
    EXPECT_EQ(printing::loadLe32(calls[0].payload.data() + 1019), 1200u);
    EXPECT_EQ(calls[1].code, 23);
}

TEST_F(PageLayout, HeaderItemsAndDeepFrames) {
    JobFileWriter w;
    w.record(80, PayloadBuilder().u8(1));
    // Seventy frames are opened and none closed, which goes past the nesting the layout accepts;
    // one error is reported for the lot, and the header item read before them survives.
    for (int i = 0; i < 70; ++i) w.record(62, PayloadBuilder().u8(0));
    endPage(w);
    open(w);
    m_fx.job.deviceState = 0;  // header items are drawn without the frame bit
    m_layout.ReadPage(0);
    EXPECT_EQ(m_fx.services.errors, std::vector<DWORD>{spoolhost::kMessageShortRecord});
    ASSERT_EQ(m_layout.Header().count, 1);
    const auto calls = draw();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 80);
    EXPECT_EQ(m_translator.page_begins, 1);
}

TEST_F(PageLayout, BoxDrawnFromInsideAFrame) {
    // Leaves code 85 to the engine's handler, so a reference met while a frame is being replayed
    // draws the box instead of being recorded. The second layout shares the fixture's file and
    // record, so open() serves it too.
    RecordingTranslator translator(m_fx.engine, true);
    CPageLayout layout(m_fx.engine, translator, m_file, m_record);
    JobFileWriter w;
    textAt(w, 1200, 1200);
    w.record(83, PayloadBuilder().u8(0).u8(0).u8(0).u8(1).u16(4).u32(7));
    frameOf(w, 1200, 1200);
    w.record(84, PayloadBuilder());
    layer(w, 0);
    textAt(w, 2400, 0);
    w.record(62, PayloadBuilder().u8(0));
    w.record(23, PayloadBuilder().i32(5).i32(5));
    w.record(85, PayloadBuilder().u16(4).u8(1).u16(4).u32(7));
    w.record(23, PayloadBuilder().i32(6).i32(6));
    w.record(141, std::vector<std::uint8_t>(16, 0));
    endPage(w);
    open(w);
    ASSERT_EQ(layout.ReadPage(0), 1);
    translator.calls.clear();
    layout.DrawLayers();
    const auto& calls = translator.calls;
    // One call before the reference, three from the box and one after it: the box is drawn in the
    // middle of the frame, and the frame then goes on with its own records.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].payload, PayloadBuilder().i32(5).i32(5).data());
    // The box's frame, moved from its origin to the text position of the reference.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(calls[i].origin_x, 2400);
        EXPECT_EQ(calls[i].origin_y, 0);
    }
    EXPECT_EQ(calls[4].payload, PayloadBuilder().i32(6).i32(6).data());
}

// What the page's text left open is ended at the page's end, in the order it began; what it
// ended itself is not ended again.
TEST_F(PageLayout, LinksOpenAtThePageEndAreEndedThere) {
    using spoolhost::LinkItem;
    const auto item = [](LinkItem::Kind kind, std::u16string text) {
        LinkItem l;
        l.kind = kind;
        l.text = std::move(text);
        return l;
    };
    m_layout.PendLink(item(LinkItem::Start, u"a"));
    m_layout.PendLink(item(LinkItem::Target, u"t"));
    m_layout.PendLink(item(LinkItem::Target, u"u"));
    m_layout.PendLink(item(LinkItem::Start, u"b"));
    // An end carries no text and is matched by nesting, while the target end below names its
    // target; a and t stay open.
    m_layout.PendLink(item(LinkItem::End, u""));  // the innermost: b
    m_layout.PendLink(item(LinkItem::TargetEnd, u"u"));
    m_layout.FinishLinks();
    // b and u are absent although they were ended, so ending a link through PendLink does not call
    // these handlers.
    EXPECT_EQ(m_translator.ended, (std::vector<std::u16string>{u"link a", u"target t"}));
    m_translator.ended.clear();
    // The first call emptied the pending list, so a second must find nothing.
    m_layout.FinishLinks();
    EXPECT_TRUE(m_translator.ended.empty());
}

TEST_F(PageLayout, BindingMovesEveryItemOnce) {
    m_fx.job.bindingDistance = 1200;  // an inch: 600 device units
    m_fx.job.bindingFlags = 0x11;     // right on even pages, left on odd ones
    JobFileWriter w;
    for (int page = 0; page < 2; ++page) {
        layer(w, 0);
        frameOf(w, 1200, 1200);
        endPage(w);
    }
    open(w);
    ASSERT_EQ(m_layout.ReadPage(0), 1);
    auto calls = draw();
    ASSERT_EQ(calls.size(), 3u);
    // The frame is at 600 device units; moved right by 600 it is at 1200, recorded as 2400. The
    // odd page moves left instead and lands on 0. A shift applied twice would show as 3600 here.
    EXPECT_EQ(calls[0].origin_x, 2400);
    ASSERT_EQ(m_layout.ReadPage(1), 1);
    calls = draw();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].origin_x, 0);
}

}  // namespace
