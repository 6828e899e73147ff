#pragma once
// CPrintLayoutPage: the Print sheet's layout page. It edits the layout group of the document's
// settings: the layout kind (normal, own page definition, several pages per sheet, poster by
// scale or by number of sheets), the poster's size, scale and sheet counts, the several-pages
// grid and options, duplex, the file information line and the page definition the layouts use.
// While its window exists it is the Print preview's layout source.
#include "platform/ui/controls.h"
#include "platform/ui/image_list.h"
#include "ui/history_combo_box.h"
#include "ui/poster_geometry.h"
#include "ui/print_preview.h"
#include "ui/print_property_page.h"

namespace pressroom {

class CPrintMainDialog;

inline constexpr const char* kFileInfoHistoryKey = "PrintFileInfoHistory\\";

class CPrintLayoutPage : public CPrintPropertyPage, public IPreviewLayoutSource {
public:
    CPrintLayoutPage(CPrintMainDialog* sheet, CPrintDlgPreviewDataSrc* preview, UINT templateId,
                     CPrintUIInterface* ui);
    ~CPrintLayoutPage() override;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    void LoadFromSettings() override;
    void SaveToSettings() override;
    void UpdatePrinterInfo() override;
    void FillPreviewLayout(PrintPreviewSnapshot* record) override;

    const PosterGeometry& GetGeometry() const { return m_geometry; }
    // The layout kind the radios show (0 to 4).
    INT GetLayoutKind() const;

protected:
    void OnPosterSpin(UINT id);
    void OnGridSpin(UINT id);
    void OnNormal();
    void OnKeepProportions();
    void OnKindControl(UINT id);
    void OnDuplex(UINT id);
    void OnFileInfoChosen();
    void OnPageDefinition();
    void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    void writeSpins();
    void updateControls();
    void wakePreview();
    void showFormName(const tagFORM& form, bool markLandscape);
    void showPictures();
    INT gridValue(int which, const WSpinCtrl& spin) const;

    CPrintMainDialog* m_sheet;
    CPrintDlgPreviewDataSrc* m_preview;
    WSpinCtrl m_poster_width;
    WSpinCtrl m_poster_height;
    WSpinCtrl m_scale_x;
    WSpinCtrl m_scale_y;
    WSpinCtrl m_sheets_across;
    WSpinCtrl m_sheets_down;
    WSpinCtrl m_pages_across;
    WSpinCtrl m_pages_down;
    // The grid as loaded, across and down, and whether the person changed each spin since.
    INT m_loaded_grid[2] = {};
    bool m_grid_changed[2] = {};
    CHistoryComboBox m_file_info;
    // The layout pictures (bitmap 30057) and the icons made of them for the four statics.
    CImageList m_images;
    HICON m_pictures[4] = {};
    BOOL m_duplex_capable = FALSE;
    INT m_duplex = 0;
    BOOL m_refreshing = TRUE;
    BOOL m_dialog_ready = FALSE;
    PosterGeometry m_geometry;
};

}  // namespace pressroom
