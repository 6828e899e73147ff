/*
 * Checks how CPDFSettings reads a binary payload and passes it to a PDF writer. Payload builds the
 * bytes: a zeroed block of fixed size, with 16-bit strings appended behind it and their offsets
 * stored in block fields. The first test loads a well-formed payload and applies it to
 * RecordingSettings, which turns the setter calls into text lines, so one comparison covers values
 * and order alike. The second test loads short or inconsistent payloads and looks at what the
 * settings object kept, without applying it.
 */
#include "pdf/pdf_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/byte_io.h"
#include "platform/base/text.h"
#include "platform/pdfwriter/pdf_writer.h"

namespace {

using platform::pdfwriter::IPdfWriterSettings;
using spoolhost::CPDFSettings;

// Records each option as "number=value" in call order.
class RecordingSettings : public IPdfWriterSettings {
public:
    std::vector<std::string> calls;

    // The recorder lives on the test's stack, so the reference counts are constants and Release
    // must not delete it.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT setText9(BSTR t) override { return text(9, t); }
    HRESULT setString11(BSTR t) override { return text(11, t); }
    HRESULT setString13(BSTR t) override { return text(13, t); }
    HRESULT setString15(BSTR t) override { return text(15, t); }
    HRESULT setValue17(INT v) override { return value(17, v); }
    HRESULT setText19(BSTR t) override { return text(19, t); }
    HRESULT setValue21(INT v) override { return value(21, v); }
    HRESULT setValue23(INT v) override { return value(23, v); }
    HRESULT setValue37(INT v) override { return value(37, v); }
    HRESULT setValue39(INT v) override { return value(39, v); }
    HRESULT setValue41(INT v) override { return value(41, v); }
    HRESULT setValue43(INT v) override { return value(43, v); }
    HRESULT setValue45(INT v) override { return value(45, v); }
    HRESULT setValue47(INT v) override { return value(47, v); }
    HRESULT setValue49(INT v) override { return value(49, v); }
    HRESULT setValue51(INT v) override { return value(51, v); }
    HRESULT setValue53(INT v) override { return value(53, v); }
    HRESULT setValue75(INT v) override { return value(75, v); }
    HRESULT setValue81(INT v) override { return value(81, v); }
    HRESULT setValue83(INT v) override { return value(83, v); }
    HRESULT setValue85(INT v) override { return value(85, v); }
    HRESULT setValue87(INT v) override { return value(87, v); }
    HRESULT setValue89(INT v) override { return value(89, v); }
    HRESULT setValue91(INT v) override { return value(91, v); }
    HRESULT setList93(INT count, const BSTR* strings) override {
        std::string line = "93=" + std::to_string(count);
        // A null array leaves only the count, while two strings give a line such as
        // "93=2:one:two".
        for (INT i = 0; strings != nullptr && i < count; ++i) line += ':' + utf8(strings[i]);
        calls.push_back(line);
        return S_OK;
    }
    HRESULT setListFlag95(INT v) override { return value(95, v); }
    // The method name carries no number, so its calls are recorded as option 105. The getter below
    // records nothing.
    HRESULT setOutputTarget(BSTR t) override { return text(105, t); }
    HRESULT getOutputTarget(BSTR*) override { return E_NOTIMPL; }
    HRESULT setValue114(INT v) override { return value(114, v); }
    HRESULT setText116(BSTR t) override { return text(116, t); }
    HRESULT setText118(BSTR t) override { return text(118, t); }
    HRESULT setValue120(INT v) override { return value(120, v); }
    HRESULT setValue122(INT v) override { return value(122, v); }
    HRESULT setValue124(INT v) override { return value(124, v); }
    // A distinct answer, so that the test sees Apply answer the last call's result.
    HRESULT setValue126(INT v) override {
        value(126, v);
        return 7;
    }

private:
    static std::string utf8(BSTR t) {
        // The length comes from the BSTR itself, so embedded nulls are kept. A null BSTR turns
        // into an empty string and is recorded just like an empty one, as in "11=".
        return t ? platform::utf16ToUtf8(std::u16string_view(t, SysStringLen(t))) : std::string();
    }
    HRESULT text(int option, BSTR t) {
        calls.push_back(std::to_string(option) + "=" + utf8(t));
        return S_OK;
    }
    HRESULT value(int option, INT v) {
        calls.push_back(std::to_string(option) + "=" + std::to_string(v));
        return S_OK;
    }
};

// A settings payload: the block, then the strings given, each placed where `at` says (0 = after
// the block, in order), and the total size written at 0 unless `total` is given.
struct Payload {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(CPDFSettings::kBlockSize, 0);

    void value(std::size_t offset, std::uint32_t v) { platform::putU32(bytes, offset, v); }
    // Copies the raw bytes without a terminator, relying on the zeros already in the block to end
    // the text. There is no bounds check, so the text must fit at its offset.
    void text(std::size_t offset, const std::string& t) {
        std::copy(t.begin(), t.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    // Appends a 16-bit string (with its terminator unless `terminated` is false); its offset.
    std::uint32_t string(const std::u16string& s, bool terminated = true) {
        const auto at = static_cast<std::uint32_t>(bytes.size());
        for (char16_t c : s) platform::appendLittle(bytes, c, 2);
        if (terminated) platform::appendLittle(bytes, 0, 2);
        return at;
    }
    // Call this after the last string: it stores the size at that moment, and strings added later
    // would lie beyond the stated total.
    void total() { value(CPDFSettings::kTotalSize, static_cast<std::uint32_t>(bytes.size())); }
};

TEST(PdfSettings, ApplySetsEveryOptionInTheWritersOrder) {
    Payload p;
    p.text(CPDFSettings::kText9, "Title \xE9");
    // The string offsets are four bytes apart: +4 comes out as option 13 and +12 as 105. The slots
    // at +0 and +8 stay zero, which must give the empty options 11 and 15.
    p.value(CPDFSettings::kStrings + 4, p.string(u"thirteen"));
    p.value(CPDFSettings::kStrings + 12, p.string(u"/tmp/out \u00FC.pdf"));
    p.value(CPDFSettings::kValue17, 17);
    // Seventeen consecutive values map to options 21 to 91, skipping 81, which has its own field.
    // Thus i = 11 gives "75=111" and i = 12 gives "83=112".
    for (std::uint32_t i = 0; i < 17; ++i) p.value(CPDFSettings::kValues + 4 * i, 100 + i);
    p.value(CPDFSettings::kListFlag, 1);
    p.value(CPDFSettings::kListCount, 2);
    p.value(CPDFSettings::kListOffset, p.string(u"one"));
    // List strings are found by following one another from the list offset, so this one must be
    // appended directly after "one" and needs no offset of its own.
    p.string(u"two");
    p.value(CPDFSettings::kValue81, 81);
    p.text(CPDFSettings::kText116, "a");
    p.value(CPDFSettings::kValue126, 126);
    p.total();
    CPDFSettings settings;
    settings.Load(p.bytes);
    RecordingSettings out;
    EXPECT_EQ(settings.Apply(&out), 7);
    const std::vector<std::string> want = {
        "9=Title \u00E9", "11=",    "13=thirteen", "15=",    "105=/tmp/out \u00FC.pdf",
        "17=17",          "19=",    "21=100",      "23=101", "37=102",
        "39=103",         "41=104", "43=105",      "45=106", "47=107",
        "49=108",         "51=109", "53=110",      "75=111", "83=112",
        "85=113",         "87=114", "89=115",      "91=116", "95=1",
        "93=2:one:two",   "114=0",  "116=a",       "118=",   "120=0",
        "122=0",          "124=0",  "81=81",       "126=126"};
    EXPECT_EQ(out.calls, want);
    // A null writer is accepted and answers 0, even with settings loaded.
    EXPECT_EQ(settings.Apply(nullptr), 0);
}

TEST(PdfSettings, LoadKeepsOnlyWhatThePayloadHolds) {
    struct Case {
        const char* name;
        Payload payload;
        std::u16string target;
        std::vector<std::u16string> list;
        LONG flag;
    };
    std::vector<Case> cases;
    {  // A payload shorter than the block: the rest stays zero, no strings.
        Payload p;
        p.value(CPDFSettings::kStrings + 12, 2000);
        // Cut only after the field is written, since the helper writes into the full block. Offset
        // 2000 then points beyond the 300 bytes left.
        p.bytes.resize(300);
        cases.push_back({"short block", p, u"", {}, 0});
    }
    {  // A target past the stated total size is not read.
        Payload p;
        p.value(CPDFSettings::kStrings + 12, p.string(u"/tmp/a.pdf"));
        // The string starts at kBlockSize, so four more bytes admit only "/t". The target must
        // come out empty, not shortened to those two characters.
        p.value(CPDFSettings::kTotalSize, CPDFSettings::kBlockSize + 4);
        cases.push_back({"target past the total size", p, u"", {}, 0});
    }
    {  // A stated total larger than the payload is held to the payload.
        Payload p;
        p.value(CPDFSettings::kStrings + 12, p.string(u"/tmp/a.pdf", false));
        p.value(CPDFSettings::kTotalSize, 0xFFFFFFFF);
        cases.push_back({"unterminated target", p, u"", {}, 0});
    }
    {  // The list stops at the first string that does not end inside the payload.
        Payload p;
        p.value(CPDFSettings::kListFlag, 1);
        // Five strings are claimed but only "one" is complete, so the loaded count must drop to 1
        // while the flag stays set.
        p.value(CPDFSettings::kListCount, 5);
        p.value(CPDFSettings::kListOffset, p.string(u"one"));
        p.string(u"two", false);
        p.total();
        cases.push_back({"list cut at the end", p, u"", {u"one"}, 1});
    }
    {  // A list offset outside the payload adds nothing, and the flag goes.
        Payload p;
        p.value(CPDFSettings::kListFlag, 1);
        p.value(CPDFSettings::kListCount, 3);
        p.value(CPDFSettings::kListOffset, 0x7FFFFFF0);
        p.total();
        cases.push_back({"list outside", p, u"", {}, 0});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPDFSettings settings;
        settings.Load(c.payload.bytes);
        EXPECT_EQ(settings.OutputTarget(), c.target);
        EXPECT_EQ(settings.List(), c.list);
        EXPECT_EQ(settings.Value(CPDFSettings::kListFlag), c.flag);
        // The count is compared with the strings actually kept, not with the number the payload
        // stated.
        EXPECT_EQ(settings.Value(CPDFSettings::kListCount), static_cast<LONG>(c.list.size()));
    }
}

}  // namespace
