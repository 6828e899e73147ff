#pragma once
// pressroom's file dialog: a request (typed properties by id and option bits, kept in the
// registry between uses), the response (option bits and the chosen files) and the manager that
// shows the outside file-dialog component with them. The component is reached through a binding
// (class objects, dialog objects, typed properties, result items).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/print_reg_key.h"
#include "platform/base/types.h"
#include "platform/window/window.h"

namespace pressroom {

// Property ids of the request and of result items.
inline constexpr DWORD kFileDlgOptions = 0x2200;
inline constexpr DWORD kFileDlgDialogRect = 0x22007;
inline constexpr DWORD kFileDlgCallerText = 0x22009;
inline constexpr DWORD kFileDlgInitial = 0x2200D;  // set to an empty value on creation
inline constexpr DWORD kFileDlgRegistryKey = 0x22012;
inline constexpr DWORD kFileDlgTreeSplitter = 0x22014;
inline constexpr DWORD kFileDlgViewSplitter = 0x22015;
inline constexpr DWORD kFileDlgPreviewState = 0x2201D;
inline constexpr DWORD kFileDlgPreviewRect = 0x2201E;
// Show's answer when the person cancelled.
inline constexpr LONG kFileDlgCancelled = 2;

// One result item of a dialog object.
class IFileDlgResultItem {
public:
    virtual ~IFileDlgResultItem() = default;
    virtual DWORD GetDword(DWORD id) = 0;
    virtual std::int64_t GetInt64(DWORD id) = 0;
    virtual std::string GetString(DWORD id) = 0;
};

// One dialog object of the component.
class IFileDlgObject {
public:
    virtual ~IFileDlgObject() = default;
    virtual void SetString(DWORD id, const std::string& text) = 0;
    virtual void SetDword(DWORD id, DWORD value) = 0;
    virtual void SetRect(DWORD id, const RECT& rect) = 0;
    // FALSE when the object has no such property.
    virtual BOOL GetDword(DWORD id, DWORD& value) = 0;
    virtual BOOL GetRect(DWORD id, RECT& rect) = 0;
    // Modal over `owner`; kFileDlgCancelled when the person cancelled.
    virtual LONG Show(HWND owner) = 0;
    virtual std::vector<std::unique_ptr<IFileDlgResultItem>> Results() = 0;
};

// The component's binding for this thread.
class CFileDialogBinding {
public:
    virtual ~CFileDialogBinding() = default;
    virtual BOOL Init() = 0;
    virtual void Release() = 0;
    // A new dialog object with its initial property set to an empty value; null on failure.
    virtual std::unique_ptr<IFileDlgObject> CreateDialogObject() = 0;
};

class CFileDlgInParams {
public:
    class CBaseProperty {
    public:
        explicit CBaseProperty(DWORD id) : m_id(id) {}
        virtual ~CBaseProperty() = default;
        DWORD GetId() const { return m_id; }
        virtual void ApplyTo(IFileDlgObject& dialog) const = 0;

    private:
        DWORD m_id;
    };

    CFileDlgInParams() = default;
    virtual ~CFileDlgInParams() = default;

    // Takes the place of a property of the same id, else is appended; owned from then on.
    void SetProperty(std::unique_ptr<CBaseProperty> property);
    void SetDialogRect(const RECT& rect);
    void SetPreviewRect(const RECT& rect);
    void SetPreviewState(DWORD value);
    void SetTreeSplitter(DWORD value);
    void SetViewSplitter(DWORD value);
    void SetString(DWORD id, const char* text);
    void SetOption1000(BOOL on);
    void SetOption2000(BOOL on);
    // TRUE clears 0x200000, FALSE sets it.
    void SetOption200000Cleared(BOOL cleared);
    DWORD GetOptions() const { return m_options; }
    void SetOptions(DWORD options) { m_options = options; }
    std::size_t GetPropertyCount() const { return m_properties.size(); }

    void ApplyTo(IFileDlgObject& dialog) const;
    void LoadFromRegistry(foundation::CPrintRegKey& key);

private:
    DWORD m_options = 0;
    std::vector<std::unique_ptr<CBaseProperty>> m_properties;
};

class CFileDlgOutParams {
public:
    struct FileRecord {
        DWORD kind = 0;               // 0x10400
        DWORD value = 0;              // 0x10420, read only when kind is nonzero
        std::string name;             // 0x10421
        std::string path;             // 0x10422, the chosen file's full path
        std::string text;             // 0x10428
        std::string type;             // 0x10423
        std::int64_t values[4] = {};  // 0x10424 to 0x10427, read only when kind is nonzero
    };

    CFileDlgOutParams() = default;
    virtual ~CFileDlgOutParams() = default;

    // Holds the dialog object, replacing (and releasing) the previous one.
    void ReadFrom(std::unique_ptr<IFileDlgObject> dialog);
    void SaveToRegistry(foundation::CPrintRegKey& key);
    DWORD GetOptions() const { return m_options; }
    const std::vector<FileRecord>& GetFiles() const { return m_files; }

private:
    DWORD m_options = 0;
    std::unique_ptr<IFileDlgObject> m_dialog;
    std::vector<FileRecord> m_files;
};

class CFileDlgManager {
public:
    explicit CFileDlgManager(CFileDialogBinding& binding) : m_binding(binding) {}
    virtual ~CFileDlgManager();
    CFileDlgManager(const CFileDlgManager&) = delete;
    CFileDlgManager& operator=(const CFileDlgManager&) = delete;

    BOOL Init();
    // FALSE when the person cancelled (the results are read either way) or no dialog was made.
    BOOL Show(HWND owner, CFileDlgInParams& in, CFileDlgOutParams& out);

private:
    CFileDialogBinding& m_binding;
    BOOL m_bound = FALSE;
};

}  // namespace pressroom
