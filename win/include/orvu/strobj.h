// The glyph runs of a text call, for the host engine and the drivers alike:
// the engine hands a string's glyphs as one array or run by run.
#pragma once

#include <cstdint>

#include "win/winddi.h"

// Calls run(n, glyphs, before) for every run of the string in order, where
// `before` counts the glyphs of the runs ahead of it; a false from run stops
// the walk with false. Where the caller indexes the string's text by the
// runs, `strict` fails a run with no glyphs or past the string's glyph count;
// without it a run with no glyphs is passed over and the count goes unchecked.
template <class Run>
bool strobj_ForEachRun(STROBJ *pstro, bool strict, Run run) {
  if (pstro->pgp) return run(ULONG(pstro->cGlyphs), pstro->pgp, ULONG(0));
  STROBJ_vEnumStart(pstro);
  ULONG done = 0;
  for (;;) {
    ULONG n = 0;
    GLYPHPOS *gp = nullptr;
    BOOL more = STROBJ_bEnum(pstro, &n, &gp);
    if (n && (!gp || (strict && uint64_t(done) + n > pstro->cGlyphs))) {
      if (strict) return false;
    } else if (n && !run(n, gp, done)) {
      return false;
    }
    done += n;
    if (!more) return true;
  }
}
