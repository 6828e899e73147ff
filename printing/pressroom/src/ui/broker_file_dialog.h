#pragma once
// The file-dialog manager's binding to the outside component through the object broker: the
// broker is started for the binding's life (unless the process had started it already), dialog
// objects are broker dialogs, and each chosen item is read through its notification connection.
#include <memory>

#include "ui/file_dialog_manager.h"

namespace pressroom {

class CBrokerFileDialogBinding final : public CFileDialogBinding {
public:
    CBrokerFileDialogBinding() = default;
    ~CBrokerFileDialogBinding() override;
    CBrokerFileDialogBinding(const CBrokerFileDialogBinding&) = delete;
    CBrokerFileDialogBinding& operator=(const CBrokerFileDialogBinding&) = delete;

    // FALSE when the broker cannot be started (no process data repository).
    BOOL Init() override;
    void Release() override;
    std::unique_ptr<IFileDlgObject> CreateDialogObject() override;

private:
    bool m_started = false;  // this binding started the broker and stops it
};

}  // namespace pressroom
