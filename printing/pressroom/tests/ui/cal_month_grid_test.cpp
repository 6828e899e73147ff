// The month grid against ncal's: the same days in the same cells, weeks from Sunday (en_US) and
// from Monday (de_DE), over leap years, century years and months that start on either end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/locale_info.h"
#include "testing/tool_run.h"
#include "ui/cal_month.h"

namespace {

using pressroom::CCalMonth;

platform::LocaleFacts sundayFirst() { return platform::LocaleFacts{}; }

// In this field 0 means Monday, not "unset".
platform::LocaleFacts mondayFirst() {
    platform::LocaleFacts facts;
    facts.first_weekday = 0;
    return facts;
}

// ncal's rows of a month: after the title and the day names, one line a week, three characters
// a column; a blank cell is 0.
std::vector<std::vector<int>> ncalRows(int month, int year, bool monday) {
    // The options -b and -h ask for the horizontal layout without a highlight on today, which
    // would put extra characters into the fixed columns.
    const auto run = testing_support::runTool("ncal -b -h " + std::string(monday ? "-M " : "") +
                                              std::to_string(month) + " " + std::to_string(year));
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::vector<int>> rows;
    std::size_t at = 0;
    for (int line = 0; at < run.output.size(); ++line) {
        std::size_t end = run.output.find('\n', at);
        // A last line without a newline ends at the text's end; `at` then goes one past it and the
        // loop stops.
        if (end == std::string::npos) end = run.output.size();
        const std::string text = run.output.substr(at, end - at);
        at = end + 1;
        if (line < 2) continue;
        std::vector<int> row(7, 0);
        bool any = false;
        // A line may be shorter than seven columns; the cells it lacks keep their 0.
        for (std::size_t column = 0; column < 7 && column * 3 < text.size(); ++column) {
            const std::string cell = text.substr(column * 3, 2);
            // Single-digit days are padded on the left: " 1" has its digit at position 1 and "29"
            // at 0, so the conversion starts there.
            const auto digit = cell.find_first_of("0123456789");
            if (digit == std::string::npos) continue;
            row[column] = std::stoi(cell.substr(digit));
            any = true;
        }
        // Blank filler lines are dropped here, and empty grid rows are dropped in the test, so
        // both sides hold just the weeks that have days.
        if (any) rows.push_back(row);
    }
    return rows;
}

TEST(CalMonthGrid, MatchesNcal) {
    if (testing_support::runTool("ncal -b -h 1 2024").status != 0)
        GTEST_SKIP() << "ncal is not installed";
    struct Case {
        const char* name;
        platform::LocaleSource source;
        bool monday;
    };
    const Case cases[] = {{"Sunday first", sundayFirst, false},
                          {"Monday first", mondayFirst, true}};
    // February has 28 days in 1900 and 29 in 2000. August 2021 starts on a Sunday: with Monday
    // first, six blank cells and 31 days make 37, which needs all six rows, while with Sunday
    // first five are enough.
    const std::vector<std::pair<int, int>> months = {{2, 2024}, {2, 2023}, {2, 1900},  {2, 2000},
                                                     {3, 2024}, {9, 2024}, {12, 1999}, {1, 2000},
                                                     {6, 2025}, {8, 2021}, {10, 2023}, {5, 2022}};
    for (const Case& c : cases) {
        // The source is set before the grid is made, so the grid cannot pick up the previous
        // case's first weekday.
        platform::setLocaleSource(c.source);
        for (const auto& [month, year] : months) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(month) + "/" +
                         std::to_string(year));
            CCalMonth grid;
            COleDateTime first;
            first.SetDate(year, month, 1);
            grid.SetMonth(first);
            std::vector<std::vector<int>> ours;
            for (int row = 0; row < 6; ++row) {
                std::vector<int> days(7, 0);
                bool any = false;
                for (int column = 0; column < 7; ++column) {
                    // A cell outside the month gives 0, the same mark that `ncalRows` uses for a
                    // blank.
                    days[column] = grid.DayAt(row, column);
                    any = any || days[column] != 0;
                }
                if (any) ours.push_back(days);
            }
            EXPECT_EQ(ours, ncalRows(month, year, c.monday));
        }
    }
    // Puts the default source back so that later tests do not inherit the last case's locale.
    platform::setLocaleSource(nullptr);
}

}  // namespace
