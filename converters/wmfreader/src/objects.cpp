/*
 * Keeps the live objects in a vector searched in turn by handle, with deleted handles in an
 * ordered set whose first element is the smallest.
 */
#include "objects.h"

#include <algorithm>

namespace wmfreader {

MetaObject* addObject(ImportState& s, MetaObject object) {
    if (!s.free_handles.empty()) {
        object.handle = *s.free_handles.begin();
        s.free_handles.erase(s.free_handles.begin());
    } else {
        // 0xFFFF is not handed out, so the counter cannot wrap to 0 and repeat a live handle.
        if (s.next_handle == 0xFFFF) return nullptr;
        object.handle = s.next_handle++;
    }
    s.objects.push_back(std::move(object));
    // Points into the vector: a later add or delete may leave it dangling.
    return &s.objects.back();
}

MetaObject* findObject(ImportState& s, std::uint16_t handle) {
    const auto it = std::find_if(s.objects.begin(), s.objects.end(),
                                 [&](const MetaObject& o) { return o.handle == handle; });
    return it == s.objects.end() ? nullptr : &*it;
}

void deleteObject(ImportState& s, std::uint16_t handle) {
    const auto it = std::find_if(s.objects.begin(), s.objects.end(),
                                 [&](const MetaObject& o) { return o.handle == handle; });
    if (it == s.objects.end()) return;
    s.objects.erase(it);
    s.free_handles.insert(handle);
}

void freeObjects(ImportState& s) {
    s.objects.clear();
    s.free_handles.clear();
    s.next_handle = 0;
}

}  // namespace wmfreader
