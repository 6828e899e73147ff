// The job status list's model: status records in sequence, completed entries, and the order
// of the rows.
#include <gtest/gtest.h>

#include <algorithm>

#include "status/print_status_item.h"

namespace {

using pressroom::CPrintStatusItem;
using pressroom::PrintStatusJobList;
using pressroom::StatusTime;
using Change = PrintStatusJobList::Change;

// Stands in for the string table: the ids the status texts ask for come back with their number and
// string places still unfilled, so the tests see what gets filled in. An id not listed gives an
// empty string.
std::string text(UINT id) {
    switch (id) {
        case 2008:
            return "Printed, %d copies";
        case 2009:
            return "Waiting";
        case 2010:
            return "Page %d of %u copies";
        case 2011:
            return "Layout (%s)";
        case 2012:
            // The percent sign after 100 is plain text, not a place to fill. Filling in "Page 5 of
            // 1 copies" must give "Setting up (Page 5 of 1 copies) 100%" with the sign kept.
            return "Setting up (%s) 100%";
        case 2013:
            return "Writer";
        case 2021:
            return "Paused";
        default:
            return "";
    }
}

// Three characters packed with the first in the lowest byte: 0x53, 0x52 and 0x39 give 0x00395253.
constexpr DWORD kSR9 = 'S' | 'R' << 8 | '9' << 16;
const StatusTime kNull{};

StatusTime at(double date) { return {date, StatusTime::Valid}; }

// One call of UpdateJob together with the answer expected from that call, so a sequence is checked
// step by step and not only by its final rows.
struct Record {
    DWORD job;
    DWORD kind;
    std::string document;
    Change change;
};

// Flattens the rows to "document:status" in the order the list gives them. With hide set,
// completed entries are left out of the result but not out of the list.
std::vector<std::string> shown(PrintStatusJobList& list, bool hide = false) {
    std::vector<std::string> texts;
    for (const auto* item : list.rows(hide))
        texts.push_back(item->document_name + ":" + item->status_text);
    return texts;
}

// Each case starts from an empty list, because a job cancelled or started in one sequence would
// change the answers in the next.
TEST(PrintStatusJobList, RecordSequences) {
    struct Case {
        const char* name;
        std::vector<Record> records;
        std::vector<std::string> rows;  // newest first
    };
    const Case cases[] = {
        {"a second start changes nothing",
         {{7, 0, "a", Change::Refresh}, {7, 0, "b", Change::Refresh}},
         {"a:Waiting"}},
        {"progress of a new job appends it",
         {{7, 2, "a", Change::Refresh}, {7, 9, "", Change::RewriteRow}},
         {"a:Layout (Page 3 of 2 copies)"}},
        {"a finished job leaves", {{7, 0, "a", Change::Refresh}, {7, 1, "", Change::Refresh}}, {}},
        {"a cancelled job stays away",
         {{7, 0, "a", Change::Refresh}, {7, 11, "", Change::Refresh}, {7, 0, "a", Change::Refresh}},
         {}},
        {"job 0 is nobody", {{0, 0, "a", Change::None}}, {}},
        {"kinds without a meaning", {{7, 4, "a", Change::None}, {7, 14, "a", Change::None}}, {}},
        {"newest on top",
         {{1, 0, "a", Change::Refresh}, {2, 3, "b", Change::Refresh}, {3, 7, "c", Change::Refresh}},
         {"c:Setting up (Page 3 of 2 copies) 100%", "b:Paused", "a:Waiting"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrintStatusJobList list(text);
        // Each record carries page 3 and 2 copies. Text 2010 therefore becomes "Page 3 of 2
        // copies", which in turn goes into the string place of 2011 or 2012. A record with an
        // empty document leaves the job's earlier name in its row.
        for (const auto& r : c.records)
            EXPECT_EQ(list.UpdateJob(r.job, r.kind, r.document, "", kSR9, kNull, kNull, 3, 2),
                      r.change);
        EXPECT_EQ(shown(list), c.rows);
    }
}

// A job cancelled from this window ignores its progress; its finished record asks for the
// completed entries again.
TEST(PrintStatusJobList, ACancelRequestedHereIgnoresProgress) {
    PrintStatusJobList list(text);
    list.UpdateJob(7, 0, "a", "", kSR9, kNull, kNull, 1, 1);
    list.requestCancel(7);
    // The record brings a new name, "b", so the row still reading "a:Waiting" shows that neither
    // name nor status got through.
    EXPECT_EQ(list.UpdateJob(7, 2, "b", "", kSR9, kNull, kNull, 1, 1), Change::None);
    EXPECT_EQ(shown(list), std::vector<std::string>{"a:Waiting"});
    // Asking for the cancel does not yet call for a reload; only the finished record that follows
    // does.
    EXPECT_FALSE(list.completedReloadWanted());
    list.UpdateJob(7, 1, "", "", kSR9, kNull, kNull, 1, 1);
    EXPECT_TRUE(list.completedReloadWanted());
}

TEST(PrintStatusJobList, HiddenCompletedEntriesStayInTheModel) {
    PrintStatusJobList list(text);
    CPrintStatusItem done;
    done.document_name = "old";
    done.status_text = "Printed";
    list.setCompleted({done});
    list.UpdateJob(7, 0, "new", "", kSR9, kNull, kNull, 1, 1);
    // The completed entry joined first and the job second, so the job stands on top when both are
    // shown.
    EXPECT_EQ(shown(list, true), std::vector<std::string>{"new:Waiting"});
    EXPECT_EQ(list.items().size(), 2u);
    EXPECT_EQ(shown(list), (std::vector<std::string>{"new:Waiting", "old:Printed"}));
    // Setting the completed entries replaces the earlier set as a whole, so an empty set removes
    // "old" and leaves the running job alone.
    list.setCompleted({});
    EXPECT_EQ(shown(list), std::vector<std::string>{"new:Waiting"});
}

TEST(StatusTexts, NumbersGoIntoTheirPlacesOnly) {
    EXPECT_EQ(pressroom::statusTextForKind(text, 1, 0, 4), "Printed, 4 copies");
    // The page fills the first place and the copies the second: 5 and 1 must not change places.
    EXPECT_EQ(pressroom::statusTextForKind(text, 6, 5, 1), "Page 5 of 1 copies");
    EXPECT_EQ(pressroom::statusTextForKind(text, 7, 5, 1), "Setting up (Page 5 of 1 copies) 100%");
    EXPECT_EQ(pressroom::statusTextForKind(text, 13, 5, 1), "");
    EXPECT_EQ(pressroom::applicationNameForCode(text, kSR9), "Writer");
    EXPECT_EQ(pressroom::applicationNameForCode(text, 0), "");
}

// Builds a row that differs from others only in document and times; the remaining fields keep
// their defaults and so cannot decide a comparison.
CPrintStatusItem item(const char* document, StatusTime submit, StatusTime start = {}) {
    CPrintStatusItem i;
    i.document_name = document;
    i.submit_time = submit;
    i.start_time = start;
    return i;
}

// Equal rows compare equal, and the order is strict and weak: sorting gives one visible order
// whatever the rows' order before, and the second click reverses it.
TEST(CompareStatusItems, IsAStrictWeakOrdering) {
    // The set holds the awkward cases: two rows equal in all that is set here, two that differ
    // only in their start time, and one each with a null and an invalid submit time.
    const std::vector<CPrintStatusItem> items = {
        item("b", at(3)),       item("a", at(2)), item("b", at(1)),
        item("a", at(2)),       item("c", kNull), item("a", {0, StatusTime::Invalid}),
        item("b", at(3), at(9))};
    // Document, submit time and start time.
    for (int column : {0, 4, 5}) {
        SCOPED_TRACE(column);
        // The second set of directions turns round exactly the three columns tried here, 0, 4 and
        // 5.
        for (const std::array<int, 6> ascending :
             {std::array<int, 6>{1, 1, 1, 1, 1, 1}, std::array<int, 6>{0, 1, 1, 1, 0, 0}}) {
            const auto less = [&](const CPrintStatusItem* x, const CPrintStatusItem* y) {
                return pressroom::compareStatusItems(x, y, column, ascending) < 0;
            };
            for (const auto& x : items) {
                EXPECT_EQ(pressroom::compareStatusItems(&x, &x, column, ascending), 0);
                for (const auto& y : items) {
                    const int xy = pressroom::compareStatusItems(&x, &y, column, ascending);
                    const int yx = pressroom::compareStatusItems(&y, &x, column, ascending);
                    // The two results must be exact opposites, so a pair that ties one way has to
                    // tie the other way too.
                    EXPECT_EQ(xy, -yx);
                    for (const auto& z : items)
                        if (less(&x, &y) && less(&y, &z)) {
                            EXPECT_TRUE(less(&x, &z));
                        }
                }
            }
            // The same rows are sorted from two opposite starting orders. A stable sort leaves
            // equal rows as they came, so the two results may hold different objects in one place;
            // that is why they are compared by the ordering and not by address.
            std::vector<const CPrintStatusItem*> forward, backward;
            for (const auto& i : items) forward.push_back(&i);
            backward.assign(forward.rbegin(), forward.rend());
            std::stable_sort(forward.begin(), forward.end(), less);
            std::stable_sort(backward.begin(), backward.end(), less);
            for (std::size_t i = 0; i < forward.size(); ++i)
                EXPECT_EQ(pressroom::compareStatusItems(forward[i], backward[i], column, ascending),
                          0);
        }
    }
    // A null row is allowed and goes before a real one when ascending.
    EXPECT_LT(pressroom::compareStatusItems(nullptr, &items[0], 0, {1, 1, 1, 1, 1, 1}), 0);
}

TEST(CompareStatusItems, TheSecondClickReverses) {
    // Both rows have the same submit time, so only the names can decide.
    const CPrintStatusItem a = item("a", at(1));
    const CPrintStatusItem b = item("b", at(1));
    EXPECT_LT(pressroom::compareStatusItems(&a, &b, 0, {1, 1, 1, 1, 1, 1}), 0);
    EXPECT_GT(pressroom::compareStatusItems(&a, &b, 0, {0, 1, 1, 1, 1, 1}), 0);
    // Ties go by submit time in column 4's direction, whatever the clicked column's.
    const CPrintStatusItem early = item("x", at(1));
    const CPrintStatusItem late = item("x", at(2));
    EXPECT_LT(pressroom::compareStatusItems(&early, &late, 0, {0, 1, 1, 1, 1, 1}), 0);
    EXPECT_GT(pressroom::compareStatusItems(&early, &late, 0, {1, 1, 1, 1, 0, 1}), 0);
}

}  // namespace
