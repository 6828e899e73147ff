#pragma once
// The gallery: one of each plain control in a themed dialog (the tree and the slider themed too),
// with a few items and states, so that a script can try each and a render shows the look of all
// of them.
#include "platform/resources/templates.h"
#include "platform/ui/control_bars.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/dialog_class.h"
#include "platform/ui/list_view.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/tree_view.h"
#include "skinkit/themed_controls.h"
#include "skinkit/themed_dialog.h"

namespace uiscript {

// Control ids of the gallery.
enum GalleryId : int {
    kGalleryName = 1001,      // edit
    kGalleryCollate = 1002,   // check box
    kGalleryPortrait = 1003,  // radio buttons
    kGalleryLandscape = 1004,
    kGalleryPaper = 1005,  // drop-down list
    kGalleryForms = 1006,  // list view (report)
    kGalleryTree = 1007,   // tree view
    kGallerySlider = 1008,
    kGalleryProgress = 1009,
    kGalleryTabs = 1010,
    kGalleryToolbar = 1011,
    kGalleryStatus = 1012,
    kGalleryLabel = 1013,
    kGalleryGroup = 1014,
    kGalleryApply = 1015,  // push button
};

// The gallery's template (dialog units).
platform::DialogTemplate galleryTemplate();

class GalleryDialog : public VtrTheming::CThemedDialog {
public:
    GalleryDialog();

protected:
    BOOL OnInitDialog() override;

private:
    platform::DialogTemplate m_template;
    CComboBox m_paper;
    CListCtrl m_forms;
    VtrTheming::ThemedTree m_tree;
    VtrTheming::ThemedSlider m_slider;
    CProgressCtrl m_progress;
    CTabCtrl m_tabs;
    CToolBarCtrl m_toolbar;
};

}  // namespace uiscript
