/*
 * Answers a caller's questions about a printer's capabilities from public fields, so a test
 * changes an answer by assigning to a field and the next call sees it. The spooler and name are
 * fixed at construction.
 */
#pragma once
// A printer as the DEVMODE wrapper sees it: the spooler object's printer of that name, with
// capabilities that the test sets.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/devmode.h"
#include "printing/print_spooler.h"

namespace devmode_test {

class FakePrinter final : public pressroom::IDevModePrinter {
public:
    FakePrinter(pressroom::IPrintSpooler* spooler, std::string name)
        : m_spooler(spooler), m_name(std::move(name)) {}

    pressroom::IPrintSpooler* GetSpooler() override { return m_spooler; }
    std::string GetName() override { return m_name; }
    std::string GetDriverName() override { return "Test Raster"; }
    BOOL HasPaper(WORD id) override { return papers.count(id) ? TRUE : FALSE; }
    // The result is the position in `bins`, not the id: with the defaults, 260 gives 1. A repeated
    // id gives its first position.
    HRESULT FindBin(WORD id, INT* index) override {
        for (std::size_t i = 0; i < bins.size(); ++i)
            if (bins[i] == id) {
                *index = static_cast<INT>(i);
                return S_OK;
            }
        // S_FALSE passes SUCCEEDED, so a caller must compare with S_OK; `*index` keeps its old
        // value.
        return S_FALSE;
    }
    // Matches case-sensitively and leaves the form argument unfilled, even on a hit.
    BOOL FindFormByName(const char* name, pressroom::CForm*) override {
        return forms.count(name) ? TRUE : FALSE;
    }
    BOOL IsColorCapable() override { return colour; }
    BOOL HasCollateField() override { return collate; }
    INT GetMaxCopies() override { return max_copies; }
    std::vector<std::pair<INT, INT>> GetResolutions() override { return resolutions; }

    std::set<WORD> papers{9, 300};
    std::vector<WORD> bins{7, 260};
    std::set<std::string> forms{"A4", "Card"};
    BOOL colour = TRUE;
    BOOL collate = TRUE;
    INT max_copies = 20;
    std::vector<std::pair<INT, INT>> resolutions{{600, 600}, {300, 300}};

private:
    // Borrowed: no reference is taken or released here.
    pressroom::IPrintSpooler* m_spooler;
    std::string m_name;
};

}  // namespace devmode_test
