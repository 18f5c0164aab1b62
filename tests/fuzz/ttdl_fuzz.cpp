// A font file as the engine hands it over: table directory, collection
// members, glyph locations, metrics, character maps and composites, through
// the soft-font header and character builders into a memory sink.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "render/ttdl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  TtTableInfo ti;
  const BYTE *file = size ? data : nullptr;
  if (xltext_CreateTableInfo(file, DWORD(size), u"@Face", &ti) != 0) return 0;
  XlMemorySink sink;
  sink.limit = 1u << 22;
  XlStateCache state{};
  xl_initcgs(&state);
  XlOutput out{};
  xl_output_initMemory(&out, &sink, XL_SIDE_RENDERER, &state);
  DlCache cache;
  xlfont_InitCache(&cache);
  for (DWORD caps : {DWORD(0), CAPS_GLYPH_METRICS_IN_CHAR}) {
    DlContext c{&cache, &out, caps, 600, 600};
    DlRun run{FONTKIND_TRUETYPE, "F:OL:1", XL_TT_SYMBOLSET, 12.0f, 0};
    WORD keys[16];
    DWORD n = ti.numGlyphs < 16 ? ti.numGlyphs : 16;
    for (DWORD i = 0; i < n; ++i) keys[i] = WORD(i);
    GLYPHPOS gp[16] = {};
    if (xltext_SendFontHeader(&c, &run, n, keys, &ti) == 0)
      xltext_SendChar(&c, &run, nullptr, n, gp, keys, &ti);
    xlfont_DeleteCache(&c);
    sink.bytes.clear();
  }
  BOOL map4, symbol;
  xltext_CheckCmapSubtable4(&ti, &map4, &symbol);
  IFIMETRICS ifi{};
  ifi.wcFirstChar = 0;
  ifi.wcLastChar = 0xFFFF;
  ifi.wcDefaultChar = 0x20;
  WCHAR text[8];
  WORD glyphs[8];
  for (int i = 0; i < 8; ++i) text[i] = WCHAR(size > size_t(i) * 2 + 1 ? data[i * 2] << 8 | data[i * 2 + 1] : i);
  xltext_ConvertSymbolGlyph(&ti, &ifi, text, 8, glyphs);
  xlfont_FreeCache(&cache);
  return 0;
}
