/*
 * Implements length-prefixed strings, variants and one-dimensional arrays that own their contents.
 * The three lean on each other: clearing a variant may free a string or destroy an array,
 * destroying an array clears its elements, and those may be variants again; copying recurses the
 * same way. Strings and arrays keep a hidden header in front of the pointer callers hold, so the
 * functions that step back to it need pointers created here.
 */
#include "platform/com/variant.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

// What a BSTR points into: the byte length, then the characters and a terminator.
constexpr std::size_t kLengthPrefix = sizeof(std::uint32_t);

// The result is also the address malloc returned, which is why SysFreeString passes it to free.
std::uint32_t* bstrHeader(BSTR text) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<BYTE*>(text) - kLengthPrefix);
}

// An array record with its element type in front of it.
struct ArrayBlock {
    // Written once by SafeArrayCreateVector and read back through blockOf when elements are
    // copied, cleared or replaced.
    VARTYPE vt;
    SAFEARRAY array;
};

// Valid just for arrays made by SafeArrayCreateVector; any other SAFEARRAY has no type stored in
// front of it.
ArrayBlock* blockOf(SAFEARRAY* array) {
    return reinterpret_cast<ArrayBlock*>(reinterpret_cast<BYTE*>(array) -
                                         offsetof(ArrayBlock, array));
}

std::size_t elementCount(const SAFEARRAY* array) { return array->rgsabound[0].cElements; }

// Frees what one element owns, in place.
void clearElement(BYTE* element, VARTYPE vt) {
    // Text and interface slots keep their old pointer afterwards, so the caller must overwrite or
    // free the storage and not clear it twice.
    switch (vt) {
        case VT_BSTR:
            SysFreeString(*reinterpret_cast<BSTR*>(element));
            break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            if (auto* object = *reinterpret_cast<IUnknown**>(element)) object->Release();
            break;
        case VT_VARIANT:
            VariantClear(reinterpret_cast<VARIANT*>(element));
            break;
        default:
            break;
    }
}

void clearElements(SAFEARRAY* array, VARTYPE vt) {
    const std::size_t count = elementCount(array);
    auto* data = static_cast<BYTE*>(array->pvData);
    for (std::size_t i = 0; i < count; ++i) clearElement(data + i * array->cbElements, vt);
}

// Copies one element into empty storage: texts are duplicated, interfaces get a reference and
// variants are copied deeply.
HRESULT copyElement(VARTYPE vt, ULONG size, const BYTE* source, BYTE* target) {
    switch (vt) {
        case VT_BSTR: {
            const BSTR text = *reinterpret_cast<const BSTR*>(source);
            BSTR dup = nullptr;
            if (text != nullptr) {
                // Copying by stored length keeps zeros inside the text. A null text stays null and
                // is not a failure.
                dup = SysAllocStringLen(text, SysStringLen(text));
                if (dup == nullptr) return E_OUTOFMEMORY;
            }
            *reinterpret_cast<BSTR*>(target) = dup;
            return S_OK;
        }
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            auto* object = *reinterpret_cast<IUnknown* const*>(source);
            if (object != nullptr) object->AddRef();
            *reinterpret_cast<IUnknown**>(target) = object;
            return S_OK;
        }
        case VT_VARIANT:
            // The target is raw storage and VariantCopy clears its destination first; without
            // this, stray bytes could be released as if they were owned.
            VariantInit(reinterpret_cast<VARIANT*>(target));
            return VariantCopy(reinterpret_cast<VARIANT*>(target),
                               reinterpret_cast<const VARIANT*>(source));
        default:
            std::memcpy(target, source, size);
            return S_OK;
    }
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    const std::size_t bytes = std::size_t{length} * sizeof(OLECHAR);
    // The limit applies to bytes, not characters: with a 64-bit size_t, 0x7FFFFFFF characters take
    // 0xFFFFFFFE bytes and pass, while 0x80000000 take 0x100000000 and give null.
    if (bytes > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    auto* block = static_cast<BYTE*>(std::malloc(kLengthPrefix + bytes + sizeof(OLECHAR)));
    if (block == nullptr) return nullptr;
    const auto byte_length = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &byte_length, kLengthPrefix);
    auto* chars = reinterpret_cast<BSTR>(block + kLengthPrefix);
    // Without a source text the caller gets a zeroed buffer of the requested length to fill in.
    if (text != nullptr)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    // The terminator lies beyond the recorded length, so it is never counted.
    chars[length] = 0;
    return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (text == nullptr) return nullptr;
    UINT length = 0;
    while (text[length] != 0) ++length;
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
    if (text != nullptr) std::free(bstrHeader(text));
}

UINT SysStringByteLen(BSTR text) {
    if (text == nullptr) return 0;
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, bstrHeader(text), kLengthPrefix);
    return bytes;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

void VariantInit(VARIANT* value) {
    if (value == nullptr) return;
    // Zeroing the whole variant also nulls its pointer fields, so clearing it again releases
    // nothing.
    std::memset(value, 0, sizeof *value);
    value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* value) {
    if (value == nullptr) return E_INVALIDARG;
    // A by-reference variant borrows its target, so it is emptied without releasing anything.
    if ((value->vt & VT_BYREF) == 0) {
        // VT_ARRAY is a flag combined with an element type, so it is tested as a bit before vt is
        // compared as a whole.
        if ((value->vt & VT_ARRAY) != 0) {
            if (value->parray != nullptr) {
                const HRESULT hr = SafeArrayDestroy(value->parray);
                // A locked array stops the clear here, and the variant still owns it unchanged.
                if (FAILED(hr)) return hr;
            }
        } else if (value->vt == VT_BSTR) {
            SysFreeString(value->bstrVal);
        } else if ((value->vt == VT_UNKNOWN || value->vt == VT_DISPATCH) &&
                   value->punkVal != nullptr) {
            value->punkVal->Release();
        }
    }
    VariantInit(value);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* destination, const VARIANT* source) {
    if (destination == nullptr || source == nullptr) return E_INVALIDARG;
    // Going on would replace the held text or array with a duplicate and invalidate pointers into
    // the old one.
    if (destination == source) return S_OK;
    // The copy is completed in a local, so a failure leaves the destination untouched. The plain
    // assignment suffices for simple and borrowed values; the branches below replace or reference
    // what is owned.
    VARIANT copy = *source;
    if ((source->vt & VT_BYREF) == 0) {
        if ((source->vt & VT_ARRAY) != 0) {
            copy.parray = nullptr;
            if (source->parray != nullptr) {
                const HRESULT hr = SafeArrayCopy(source->parray, &copy.parray);
                if (FAILED(hr)) return hr;
            }
        } else if (source->vt == VT_BSTR && source->bstrVal != nullptr) {
            copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
            if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
        } else if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) &&
                   source->punkVal != nullptr) {
            // The reference is taken before the destination is cleared, in case the destination
            // holds the last one to this same object.
            source->punkVal->AddRef();
        }
    }
    const HRESULT cleared = VariantClear(destination);
    if (FAILED(cleared)) {
        // The destination refused to let go of its locked array, so the finished copy has no other
        // owner and is released here.
        VariantClear(&copy);
        return cleared;
    }
    *destination = copy;
    return S_OK;
}

ULONG SafeArrayElementSize(VARTYPE vt) {
    switch (vt) {
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_R4:
        case VT_ERROR:
            return 4;
        case VT_R8:
        case VT_CY:
        case VT_DATE:
            return 8;
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return sizeof(void*);
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            // Zero marks an unsupported element type, and SafeArrayCreateVector relies on it to
            // refuse one.
            return 0;
    }
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower_bound, ULONG count) {
    const ULONG size = SafeArrayElementSize(vt);
    if (size == 0) return nullptr;
    // The count is widened before multiplying: 0x20000000 elements of eight bytes need 0x100000000
    // bytes, which a 32-bit product would lose.
    const std::size_t bytes = std::size_t{count} * size;
    auto* block = new (std::nothrow) ArrayBlock{};
    if (block == nullptr) return nullptr;
    block->vt = vt;
    SAFEARRAY& array = block->array;
    array.cDims = 1;
    array.cbElements = size;
    array.rgsabound[0] = {count, lower_bound};
    // Zeroed elements are empty texts, null interfaces and VT_EMPTY variants.
    array.pvData = std::calloc(bytes == 0 ? 1 : bytes, 1);
    // An empty vector still asks for one byte, so null here means a lack of memory and not a lack
    // of elements.
    if (array.pvData == nullptr) {
        delete block;
        return nullptr;
    }
    return &array;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
    if (dims != 1 || bounds == nullptr) return nullptr;
    return SafeArrayCreateVector(vt, bounds[0].lLbound, bounds[0].cElements);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (array == nullptr) return S_OK;
    // Checked before anything is freed, so the caller can unlock the array and try again.
    if (array->cLocks != 0) return DISP_E_ARRAYISLOCKED;
    ArrayBlock* block = blockOf(array);
    // The elements go first, because the pointers they own are stored in the data block freed
    // next.
    clearElements(array, block->vt);
    std::free(array->pvData);
    delete block;
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) {
    if (array == nullptr || copy == nullptr) return E_INVALIDARG;
    *copy = nullptr;
    const VARTYPE vt = blockOf(array)->vt;
    // The new array starts with no locks, even when the source is locked.
    SAFEARRAY* out =
        SafeArrayCreateVector(vt, array->rgsabound[0].lLbound, array->rgsabound[0].cElements);
    if (out == nullptr) return E_OUTOFMEMORY;
    const std::size_t count = elementCount(array);
    const auto* from = static_cast<const BYTE*>(array->pvData);
    auto* to = static_cast<BYTE*>(out->pvData);
    for (std::size_t i = 0; i < count; ++i) {
        const HRESULT hr = copyElement(vt, out->cbElements, from + i * array->cbElements,
                                       to + i * out->cbElements);
        if (FAILED(hr)) {
            // Elements not reached yet are still zero, so destroying the partial array releases
            // just the copies already made.
            SafeArrayDestroy(out);
            return hr;
        }
    }
    *copy = out;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array != nullptr ? array->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array != nullptr ? array->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
    if (array == nullptr || vt == nullptr) return E_INVALIDARG;
    *vt = blockOf(array)->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) {
    if (array == nullptr || bound == nullptr) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound;
    return S_OK;
}

// The bound is inclusive: lower bound 0 with 3 elements gives 2, and with no elements gives -1,
// one below the lower bound.
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) {
    if (array == nullptr || bound == nullptr) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *bound = static_cast<LONG>(std::int64_t{array->rgsabound[0].lLbound} +
                               array->rgsabound[0].cElements - 1);
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (array == nullptr || data == nullptr) return E_INVALIDARG;
    // Each access needs a matching SafeArrayUnaccessData, or SafeArrayDestroy keeps refusing the
    // array.
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
    if (array == nullptr) return E_INVALIDARG;
    // Refusing an unmatched call keeps the lock count from wrapping below zero.
    if (array->cLocks == 0) return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* index, void* value) {
    if (array == nullptr || index == nullptr || value == nullptr) return E_INVALIDARG;
    // The difference is taken in 64 bits so extreme bounds cannot overflow. With lower bound -1
    // and 3 elements, index 1 gives offset 2 and is accepted; index 2 gives 3 and is refused.
    const std::int64_t offset = std::int64_t{*index} - array->rgsabound[0].lLbound;
    if (offset < 0 || offset >= std::int64_t{array->rgsabound[0].cElements}) return DISP_E_BADINDEX;
    const VARTYPE vt = blockOf(array)->vt;
    // Texts and interfaces are given as themselves, everything else by its address.
    const bool by_itself = vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH;
    // For texts and interfaces the address of the parameter acts as the source slot, so
    // copyElement sees a place holding a pointer, just as in an array.
    const BYTE* source =
        by_itself ? reinterpret_cast<const BYTE*>(&value) : static_cast<const BYTE*>(value);
    BYTE* element = static_cast<BYTE*>(array->pvData) + offset * array->cbElements;
    // The new value is made before the old one goes, so a failed copy changes nothing.
    alignas(VARIANT) BYTE copy[sizeof(VARIANT)];
    const HRESULT hr = copyElement(vt, array->cbElements, source, copy);
    if (FAILED(hr)) return hr;
    clearElement(element, vt);
    // Ownership moves to the element with these bytes, so the local buffer must not be cleared
    // afterwards.
    std::memcpy(element, copy, array->cbElements);
    return S_OK;
}
