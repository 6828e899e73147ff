// The narrow string against std::string on random operations, and its edge cases.
#include "stringex/WStringEx.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Trims the model by the same three characters as the string class. '\r' is left out on purpose of
// the comparison: the random alphabet contains it, so trimming it by mistake would show.
std::string stdTrim(std::string s, bool left, bool right) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    if (right) {
        while (!s.empty() && space(s.back())) s.pop_back();
    }
    if (left) {
        std::size_t i = 0;
        while (i < s.size() && space(s[i])) ++i;
        s.erase(0, i);
    }
    return s;
}

// Resumes behind the inserted text, as Replace does, so a replacement is never matched again. An
// empty `from` has to return early: find would match it at each step and the loop would not end.
int stdReplace(std::string& s, const std::string& from, const std::string& to) {
    if (from.empty()) return 0;
    int count = 0;
    for (std::size_t at = s.find(from); at != std::string::npos;
         at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
        ++count;
    }
    return count;
}

TEST(WStringEx, AgreesWithStdStringOnRandomOperations) {
    // The fixed seed repeats the same operations on each run, so a failing round and step can be
    // reproduced.
    std::mt19937 random(20261215);
    // Mixes letters of both cases, the trimmed whitespace and '\r'. The draws use `sizeof - 1` to
    // leave out the terminator: a std::string would count an embedded NUL, while the C text would
    // end there.
    const char alphabet[] = "ab \t\n\rXy<>";
    auto randomText = [&](int max_length) {
        std::string text;
        const int length = static_cast<int>(random() % static_cast<unsigned>(max_length + 1));
        for (int i = 0; i < length; ++i) text += alphabet[random() % (sizeof(alphabet) - 1)];
        return text;
    };
    for (int round = 0; round < 200; ++round) {
        std::string model = randomText(12);
        WStringEx s(model.c_str());
        // The steps of a round act on the same pair of strings, so each operation meets the buffer
        // state its predecessors left, such as a capacity larger than the text.
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step));
            const std::string arg = randomText(3);
            // Ranges from -4 to 15, which gives negative positions and, for short texts, positions
            // past the end.
            const int n = static_cast<int>(random() % 20) - 4;
            switch (random() % 12) {
                case 0:
                    s.Append(arg.c_str());
                    model += arg;
                    break;
                case 1: {
                    s.Insert(n, arg.c_str());
                    // std::string::insert throws for a position past the end, so the model does by
                    // hand the clamping that Insert does itself.
                    const std::size_t at = n < 0 ? 0 : std::min<std::size_t>(n, model.size());
                    model.insert(at, arg);
                    break;
                }
                case 2: {
                    // A one-byte `arg` takes Replace through its new-buffer path, two or three
                    // bytes through the in-place one. "Q" is not in the alphabet, so only
                    // MakeUpper-proof text is added that no later `arg` can match.
                    const int want = stdReplace(model, arg, "Q");
                    EXPECT_EQ(s.Replace(arg.c_str(), "Q"), want);
                    break;
                }
                case 3: {
                    const char c = alphabet[random() % (sizeof(alphabet) - 1)];
                    int removed = 0;
                    std::string kept;
                    for (char m : model) {
                        if (m == c) {
                            ++removed;
                        } else {
                            kept += m;
                        }
                    }
                    model = kept;
                    EXPECT_EQ(s.Remove(c), removed);
                    break;
                }
                case 4: {
                    const std::size_t at = std::string::npos;
                    const auto found = n < 0 ? model.find(arg) : model.find(arg, n);
                    // `at` is npos here. A start at or past the end must give -1, just like no
                    // match.
                    const int want =
                        (found == at || static_cast<int>(model.size()) <= std::max(n, 0) ||
                         arg.empty())
                            ? -1
                            : static_cast<int>(found);
                    // The model's -1 does not describe an empty needle, for which Find can return
                    // the start position, so that case is not compared.
                    if (!arg.empty()) {
                        EXPECT_EQ(s.Find(arg.c_str(), n), want);
                    }
                    break;
                }
                case 5: {
                    // A negative start counts as 0. The size test comes before substr, which
                    // throws when the start lies past the end.
                    const auto m = std::max(n, 0);
                    EXPECT_STREQ(s.Mid(n, 3).c_str(), m >= static_cast<int>(model.size())
                                                          ? ""
                                                          : model.substr(m, 3).c_str());
                    break;
                }
                case 6:
                    EXPECT_STREQ(s.Left(n).c_str(), model.substr(0, std::max(n, 0)).c_str());
                    // The count is limited to the size first, because `size - n` is unsigned and
                    // would wrap around.
                    EXPECT_STREQ(
                        s.Right(n).c_str(),
                        n < 1 ? ""
                              : model.substr(model.size() - std::min<std::size_t>(n, model.size()))
                                    .c_str());
                    break;
                case 7:
                    s.TrimLeft();
                    model = stdTrim(model, true, false);
                    break;
                case 8:
                    s.TrimRight();
                    model = stdTrim(model, false, true);
                    break;
                case 9: {
                    const WStringEx copy(s);
                    // The sum is a temporary, so this step exercises operator+ and the move
                    // assignment together.
                    s = copy + arg.c_str();
                    model += arg;
                    break;
                }
                case 10: {
                    s.MakeUpper();
                    // toupper is undefined for negative values other than EOF, hence the cast. The
                    // alphabet is plain ASCII, where it agrees with MakeUpper.
                    for (char& m : model)
                        m = static_cast<char>(std::toupper(static_cast<unsigned char>(m)));
                    break;
                }
                case 11: {
                    const char c = alphabet[random() % (sizeof(alphabet) - 1)];
                    const auto found = model.rfind(c);
                    EXPECT_EQ(s.ReverseFind(c),
                              found == std::string::npos ? -1 : static_cast<int>(found));
                    break;
                }
            }
            // ASSERT rather than EXPECT: once the two texts differ, the results of later steps
            // would mean nothing.
            ASSERT_STREQ(s.c_str(), model.c_str());
            ASSERT_EQ(s.GetLength(), static_cast<int>(model.size()));
            ASSERT_EQ(s.IsEmpty(), model.empty());
        }
    }
}

TEST(WStringEx, EmptyStringsShareOneValidText) {
    const WStringEx made;
    const WStringEx from_empty("");
    const WStringEx from_null(static_cast<const char*>(nullptr));
    for (const WStringEx* s : {&made, &from_empty, &from_null}) {
        EXPECT_TRUE(s->IsEmpty());
        EXPECT_EQ(s->GetLength(), 0);
        ASSERT_NE(s->c_str(), nullptr);
        EXPECT_STREQ(s->c_str(), "");
        EXPECT_EQ(s->capacity(), 0u);
    }
    // Equal pointers show that both strings use the shared text and not two separate empty
    // buffers.
    EXPECT_EQ(made.c_str(), from_null.c_str());
}

TEST(WStringEx, EdgeCasesOfSearchesAndSlices) {
    const WStringEx s("abcdefg");
    EXPECT_EQ(s.Find('a', 7), -1);
    EXPECT_EQ(s.Find("g", 7), -1);
    EXPECT_STREQ(s.Right(0).c_str(), "");
    // Only 7 - 5 = 2 bytes remain after the start, so the count of 10 is cut.
    EXPECT_STREQ(s.Mid(5, 10).c_str(), "fg");
    EXPECT_STREQ(s.Mid(-2, 2).c_str(), "ab");
    EXPECT_STREQ(s.Mid(9, 1).c_str(), "");
    EXPECT_STREQ(s.Left(99).c_str(), "abcdefg");

    WStringEx crlf("line\r\n");
    crlf.TrimRight();
    EXPECT_STREQ(crlf.c_str(), "line\r");
    WStringEx spaces("   ");
    spaces.Trim();
    // The trimmed string keeps its own buffer with a NUL in front, so IsEmpty has to look at the
    // text and not only at the shared pointer.
    EXPECT_TRUE(spaces.IsEmpty());

    WStringEx tokens("<X>-<X>");
    // The result shrinks from 7 bytes to 5, so this runs the in-place path.
    EXPECT_EQ(tokens.Replace("<X>", "en"), 2);
    EXPECT_STREQ(tokens.c_str(), "en-en");
    EXPECT_EQ(tokens.Replace("", "z"), 0);

    const WStringEx filled('x', 3);
    EXPECT_STREQ(filled.c_str(), "xxx");
    EXPECT_EQ(filled.capacity(), 4u);
    const WStringEx copy(s);
    // Seven letters and the terminator; the differing pointers below show that the copy is deep.
    EXPECT_EQ(copy.capacity(), 8u);
    EXPECT_NE(copy.c_str(), s.c_str());
}

TEST(WStringEx, BufferFillFormatAndNonAsciiText) {
    WStringEx s("ab");
    char* buffer = s.GetBuffer(16);
    EXPECT_EQ(s.capacity(), 16u);
    EXPECT_STREQ(buffer, "ab");
    std::snprintf(buffer, 16, "%s", "filled");
    // Without a length, the text ends at the NUL that snprintf wrote; the call with 3 then puts
    // one at index 3.
    s.ReleaseBuffer();
    EXPECT_STREQ(s.c_str(), "filled");
    s.ReleaseBuffer(3);
    EXPECT_STREQ(s.c_str(), "fil");

    s.Format("%s=%d;%05.1f", "n", -42, 2.25);
    // 2.25 is exact in binary, so one decimal is a tie that rounds to the even digit, 2.2; the
    // width of 5 pads it with zeros to "002.2".
    EXPECT_STREQ(s.c_str(), "n=-42;002.2");

    WStringEx text("Größe ÄB");
    text.MakeLower();
    // Only 'G' and 'B' change. "Ä" is a two-byte sequence and stays upper case.
    EXPECT_STREQ(text.c_str(), "größe Äb");
    EXPECT_TRUE(TokenNameEquals("SourceID", "sourceid"));
    EXPECT_FALSE(TokenNameEquals("SourceID", "Source"));
    EXPECT_TRUE(TokenNameEquals(nullptr, ""));
}

}  // namespace
