#pragma once
// The prelude of a drawing record: resource definitions, the value record and the attribute
// records, each written only when it changed.
#include "state.h"

namespace vecwriter {

void writeResourceDefinitions(Context& c);
void writeValueRecord(Context& c);
void writeFillAttributes(Context& c, bool force);
void writeLineAttributes(Context& c);
// The value record and the fill and line attributes that the attribute block asks for, each
// written only when it changed.
void SRV2UpdateAttributes(Context& c);

}  // namespace vecwriter
