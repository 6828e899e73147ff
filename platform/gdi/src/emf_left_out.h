#pragma once
// The records of an enhanced metafile its player leaves out, in the log: each kind named once a
// playing, with why, since the picture is otherwise printed short with no trace.
#include <set>
#include <string>

#include "platform/gdi/types.h"

namespace platform::gdi {

class LeftOut {
public:
    // A record left out, and why.
    void note(DWORD type, const std::string& why);
    // A record of a kind the player does not play at all.
    void note(DWORD type);
    // A record played only in part: what of it is left out, and why.
    void part(DWORD type, const std::string& what);

private:
    std::set<DWORD> m_named, m_partly;
};

}  // namespace platform::gdi
