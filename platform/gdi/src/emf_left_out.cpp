/*
 * Logs to stderr what a metafile's playing leaves out, at most one line for each record type left
 * out and one for each type played in part, for the life of one LeftOut object. Both paths put the
 * type into a set before printing, so later records of that type return silently. The two sets are
 * separate, so one type can appear in both kinds of line. A caller with no reason of its own gets
 * one chosen by type. Nothing is returned, so logging does not steer the playing.
 */
#include "emf_left_out.h"

#include <cstdio>
#include <map>

#include "emf_records.h"

namespace platform::gdi {

namespace {

// A type missing from the table still gets a usable label: 5000 gives "type 5000". The number is
// built at run time, hence a string by value rather than a pointer.
std::string recordName(DWORD type) {
    // Built on the first call and kept for the later ones. The values point to string literals, so
    // they stay valid for the whole run.
    static const std::map<DWORD, const char*> kNames = {
        {EMR_POLYBEZIER, "EMR_POLYBEZIER"},
        {EMR_SETMAPPERFLAGS, "EMR_SETMAPPERFLAGS"},
        {EMR_SETCOLORADJUSTMENT, "EMR_SETCOLORADJUSTMENT"},
        {EMR_SETMETARGN, "EMR_SETMETARGN"},
        {EMR_SELECTPALETTE, "EMR_SELECTPALETTE"},
        {EMR_CREATEPALETTE, "EMR_CREATEPALETTE"},
        {EMR_SETPALETTEENTRIES, "EMR_SETPALETTEENTRIES"},
        {EMR_RESIZEPALETTE, "EMR_RESIZEPALETTE"},
        {EMR_REALIZEPALETTE, "EMR_REALIZEPALETTE"},
        {EMR_EXTFLOODFILL, "EMR_EXTFLOODFILL"},
        {EMR_SETMITERLIMIT, "EMR_SETMITERLIMIT"},
        {EMR_FLATTENPATH, "EMR_FLATTENPATH"},
        {EMR_WIDENPATH, "EMR_WIDENPATH"},
        {EMR_FRAMERGN, "EMR_FRAMERGN"},
        {EMR_INVERTRGN, "EMR_INVERTRGN"},
        {EMR_BITBLT, "EMR_BITBLT"},
        {EMR_STRETCHBLT, "EMR_STRETCHBLT"},
        {EMR_MASKBLT, "EMR_MASKBLT"},
        {EMR_PLGBLT, "EMR_PLGBLT"},
        {EMR_SETDIBITSTODEVICE, "EMR_SETDIBITSTODEVICE"},
        {EMR_STRETCHDIBITS, "EMR_STRETCHDIBITS"},
        {EMR_CREATEBRUSHINDIRECT, "EMR_CREATEBRUSHINDIRECT"},
        {EMR_CREATEMONOBRUSH, "EMR_CREATEMONOBRUSH"},
        {EMR_CREATEDIBPATTERNBRUSHPT, "EMR_CREATEDIBPATTERNBRUSHPT"},
        {EMR_EXTCREATEPEN, "EMR_EXTCREATEPEN"},
        {EMR_EXTTEXTOUTA, "EMR_EXTTEXTOUTA"},
        {EMR_EXTTEXTOUTW, "EMR_EXTTEXTOUTW"},
        {EMR_POLYTEXTOUTA, "EMR_POLYTEXTOUTA"},
        {EMR_POLYTEXTOUTW, "EMR_POLYTEXTOUTW"},
        {EMR_SETICMMODE, "EMR_SETICMMODE"},
        {EMR_CREATECOLORSPACE, "EMR_CREATECOLORSPACE"},
        {EMR_SETCOLORSPACE, "EMR_SETCOLORSPACE"},
        {EMR_DELETECOLORSPACE, "EMR_DELETECOLORSPACE"},
        {EMR_GLSRECORD, "EMR_GLSRECORD"},
        {EMR_GLSBOUNDEDRECORD, "EMR_GLSBOUNDEDRECORD"},
        {EMR_PIXELFORMAT, "EMR_PIXELFORMAT"},
        {EMR_DRAWESCAPE, "EMR_DRAWESCAPE"},
        {EMR_EXTESCAPE, "EMR_EXTESCAPE"},
        {EMR_SMALLTEXTOUT, "EMR_SMALLTEXTOUT"},
        {EMR_FORCEUFIMAPPING, "EMR_FORCEUFIMAPPING"},
        {EMR_NAMEDESCAPE, "EMR_NAMEDESCAPE"},
        {EMR_COLORCORRECTPALETTE, "EMR_COLORCORRECTPALETTE"},
        {EMR_SETICMPROFILEA, "EMR_SETICMPROFILEA"},
        {EMR_SETICMPROFILEW, "EMR_SETICMPROFILEW"},
        {EMR_ALPHABLEND, "EMR_ALPHABLEND"},
        {EMR_SETLAYOUT, "EMR_SETLAYOUT"},
        {EMR_TRANSPARENTBLT, "EMR_TRANSPARENTBLT"},
        {EMR_GRADIENTFILL, "EMR_GRADIENTFILL"},
        {EMR_SETLINKEDUFIS, "EMR_SETLINKEDUFIS"},
        {EMR_SETTEXTJUSTIFICATION, "EMR_SETTEXTJUSTIFICATION"},
        {EMR_COLORMATCHTOTARGETW, "EMR_COLORMATCHTOTARGETW"},
        {EMR_CREATECOLORSPACEW, "EMR_CREATECOLORSPACEW"},
        {EMR_INTERSECTCLIPRECT, "EMR_INTERSECTCLIPRECT"},
        {EMR_EXCLUDECLIPRECT, "EMR_EXCLUDECLIPRECT"},
        {EMR_SETWORLDTRANSFORM, "EMR_SETWORLDTRANSFORM"},
        {EMR_MODIFYWORLDTRANSFORM, "EMR_MODIFYWORLDTRANSFORM"},
    };
    const auto found = kNames.find(type);
    // The two branches meet as std::string, so a name found in the table is copied into one.
    return found != kNames.end() ? found->second : "type " + std::to_string(type);
}

// Why each kind of record the player knows but does not play is left out.
const char* notPlayedWhy(DWORD type) {
    // A type can have a name above and no case here. EMR_BITBLT is one: noted without a reason it
    // would be called unknown, so its callers pass their own reason.
    switch (type) {
        case EMR_SELECTPALETTE:
        case EMR_CREATEPALETTE:
        case EMR_SETPALETTEENTRIES:
        case EMR_RESIZEPALETTE:
        case EMR_REALIZEPALETTE:
        case EMR_COLORCORRECTPALETTE:
            return "the picture's colours are drawn as given, without its palette";
        case EMR_SETICMMODE:
        case EMR_CREATECOLORSPACE:
        case EMR_CREATECOLORSPACEW:
        case EMR_SETCOLORSPACE:
        case EMR_DELETECOLORSPACE:
        case EMR_SETICMPROFILEA:
        case EMR_SETICMPROFILEW:
        case EMR_COLORMATCHTOTARGETW:
        case EMR_SETCOLORADJUSTMENT:
            return "colours are drawn as given, without colour management";
        case EMR_EXTFLOODFILL:
            return "a flood fill reads the page's pixels, which a printer does not keep";
        case EMR_FLATTENPATH:
        case EMR_WIDENPATH:
            return "the layer's paths keep their curves and are stroked, not widened";
        // The 10 is only text here; if the drawing layer's limit changes, this message has to
        // change with it.
        case EMR_SETMITERLIMIT:
            return "mitred joins keep the drawing layer's limit of 10";
        case EMR_FRAMERGN:
        case EMR_INVERTRGN:
            return "regions are filled, not framed or inverted, here";
        // EMR_BITBLT, EMR_STRETCHBLT and EMR_STRETCHDIBITS are absent because the player draws
        // them and gives its own reason when one of their bitmaps fails.
        case EMR_MASKBLT:
        case EMR_PLGBLT:
        case EMR_ALPHABLEND:
        case EMR_TRANSPARENTBLT:
        case EMR_SETDIBITSTODEVICE:
            return "this kind of bitmap transfer is not drawn";
        case EMR_GRADIENTFILL:
            return "gradient fills are not drawn";
        case EMR_POLYTEXTOUTA:
        case EMR_POLYTEXTOUTW:
        case EMR_SMALLTEXTOUT:
            return "this form of text is not drawn";
        case EMR_SETMETARGN:
        case EMR_SETLAYOUT:
        case EMR_SETMAPPERFLAGS:
        case EMR_FORCEUFIMAPPING:
        case EMR_SETLINKEDUFIS:
        case EMR_SETTEXTJUSTIFICATION:
            return "this setting is not kept";
        case EMR_GLSRECORD:
        case EMR_GLSBOUNDEDRECORD:
        case EMR_PIXELFORMAT:
        case EMR_DRAWESCAPE:
        case EMR_EXTESCAPE:
        case EMR_NAMEDESCAPE:
            return "device escapes and 3-D records are not sent to the printer";
        // Also takes any number a file may hold, so the result is never null and can always become
        // a string.
        default:
            return "a record the player does not know";
    }
}

}  // namespace

// The first reason given for a type is the one logged. If one EMR_EXTCREATEPEN is refused for its
// count of dash lengths and a later one for lengths adding up to nothing, only the count is
// reported.
void LeftOut::note(DWORD type, const std::string& why) {
    // The insert both tests and records: its second member is false when the type was already
    // there.
    if (!m_named.insert(type).second) return;
    // The temporary string from recordName lives until the call ends, so its c_str() stays valid
    // while printing.
    std::fprintf(stderr, "flarion: enhanced metafile: %s records are not played (%s); left out\n",
                 recordName(type).c_str(), why.c_str());
}

// The literal converts to std::string, which selects the two-argument overload, so both forms
// share m_named and a type is reported once whichever is called first.
void LeftOut::note(DWORD type) { note(type, notPlayedWhy(type)); }

// A pen drawn without its hatch and a later pen refused outright give two lines for the same type,
// one from here and one from note. Within this set the first text stands for the type, even if a
// later call describes another part.
void LeftOut::part(DWORD type, const std::string& what) {
    if (!m_partly.insert(type).second) return;
    std::fprintf(stderr, "flarion: enhanced metafile: %s records: %s\n", recordName(type).c_str(),
                 what.c_str());
}

}  // namespace platform::gdi
