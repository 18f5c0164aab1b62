// Per-sheet data of the preview and font helpers, keyed by the sheet's UI
// root record and dropped with it.
#include <map>
#include <mutex>

#include "ui/pages/pages3.h"
#include "ui/pages/pages3sheet.h"

namespace {

// Keeps the two sample fonts and one saved window procedure of a sheet in a process-wide map keyed
// by its UiData pointer. The map and its mutex are built on first use, and the accessors hold the
// lock for their whole lookup. An entry appears with the first set or save and lasts until it is
// forgotten; the fonts are only stored here, not deleted.
struct SheetData {
  HFONT fonts[2] = {};
  WNDPROC saved = nullptr;
};

std::mutex &Mu() {
  static std::mutex m;
  return m;
}
std::map<const UiData *, SheetData> &Map() {
  static std::map<const UiData *, SheetData> m;
  return m;
}

}  // namespace

void uiPages3_SetSampleFonts(UiData *ui, const HFONT fonts[2]) {
  if (!ui || !fonts) return;
  std::lock_guard<std::mutex> g(Mu());
  SheetData &d = Map()[ui];
  d.fonts[0] = fonts[0];
  d.fonts[1] = fonts[1];
}

int uiPages3_GetSampleFonts(UiData *ui, HFONT fonts[2]) {
  if (!ui || !fonts) return 0;
  std::lock_guard<std::mutex> g(Mu());
  auto it = Map().find(ui);
  // One handle is enough to count as made, so the caller may receive a null beside a valid font.
  if (it == Map().end() || (!it->second.fonts[0] && !it->second.fonts[1])) return 0;
  fonts[0] = it->second.fonts[0];
  fonts[1] = it->second.fonts[1];
  return 1;
}

WNDPROC uiPages3_SaveControlProc(UiData *ui, WNDPROC proc) {
  if (!ui) return proc;
  std::lock_guard<std::mutex> g(Mu());
  SheetData &d = Map()[ui];
  if (!d.saved) d.saved = proc;
  return d.saved;
}

WNDPROC uiPages3_ControlProc(UiData *ui) {
  std::lock_guard<std::mutex> g(Mu());
  auto it = Map().find(ui);
  return it == Map().end() ? nullptr : it->second.saved;
}

void uiPages3_Forget(UiData *ui) {
  std::lock_guard<std::mutex> g(Mu());
  Map().erase(ui);
}

int uiDspCom_GetSampleFonts(UiData *ui, HFONT fonts[2]) { return uiPages3_GetSampleFonts(ui, fonts); }
void uiDspCom_ForgetSheet(UiData *ui) { uiPages3_Forget(ui); }
