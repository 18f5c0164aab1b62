// Font family enumeration over the installed TrueType faces. The records
// are made under the GDI lock and handed to the callback after it is
// released, so a callback may call back into GDI from any thread.
#include <cstring>
#include <vector>

#include "font.h"
#include "gdiobj.h"
#include "win/winbase.h"
#include "win/winerror.h"

using namespace gdi;

namespace {

struct Entry {
  ENUMLOGFONTEXW elf;
  NEWTEXTMETRICEXW ntm;
};

bool MakeEntry(const InstalledFace &f, const CharSetName &cs, Entry *e) {
  LOGFONTW want{};
  want.lfHeight = -16;
  want.lfWeight = f.info.weight;
  want.lfItalic = f.info.italic ? 1 : 0;
  want.lfCharSet = cs.charSet;
  CopyName(want.lfFaceName, LF_FACESIZE, f.info.family);
  Realized r;
  if (!Realize(want, &r)) return false;
  memset(e, 0, sizeof *e);
  FillTextMetric(r, &e->ntm.ntmTm);
  e->ntm.ntmTm.tmCharSet = cs.charSet;
  // Enumeration describes the face as it is, not a simulation of it.
  e->ntm.ntmTm.tmWeight = f.info.weight;
  e->ntm.ntmTm.tmItalic = f.info.italic ? 255 : 0;
  DWORD flags = 0;
  if (f.info.italic) flags |= NTM_ITALIC;
  if (f.info.weight >= FW_BOLD) flags |= NTM_BOLD;
  if (!flags) flags = NTM_REGULAR;
  e->ntm.ntmTm.ntmFlags = flags;
  memcpy(e->ntm.ntmFontSig.fsUsb, f.info.unicodeRanges, sizeof e->ntm.ntmFontSig.fsUsb);
  memcpy(e->ntm.ntmFontSig.fsCsb, f.info.codePages, sizeof e->ntm.ntmFontSig.fsCsb);
  LOGFONTW &lf = e->elf.elfLogFont;
  lf.lfHeight = e->ntm.ntmTm.tmHeight;
  lf.lfWidth = e->ntm.ntmTm.tmAveCharWidth;
  lf.lfWeight = f.info.weight;
  lf.lfItalic = f.info.italic ? 255 : 0;
  lf.lfCharSet = cs.charSet;
  lf.lfOutPrecision = 3;  // stroke precision: an outline font
  lf.lfClipPrecision = 2;
  lf.lfQuality = 1;
  lf.lfPitchAndFamily = static_cast<BYTE>((f.info.fixedPitch ? FIXED_PITCH : VARIABLE_PITCH) | f.info.family_bits);
  CopyName(lf.lfFaceName, LF_FACESIZE, f.info.family);
  CopyName(e->elf.elfFullName, LF_FULLFACESIZE, f.info.full);
  CopyName(e->elf.elfStyle, LF_FACESIZE, f.info.style);
  CopyName(e->elf.elfScript, LF_FACESIZE, cs.script);
  return true;
}

// The face a family is listed by when all families are asked for: the one
// nearest to a regular upright style.
const InstalledFace *Representative(const std::vector<InstalledFace> &faces, const std::u16string &family) {
  const InstalledFace *best = nullptr;
  long bestScore = 0;
  for (const auto &f : faces) {
    if (f.info.family != family) continue;
    long score = std::labs(long(f.info.weight) - FW_NORMAL) + (f.info.italic ? 10000 : 0);
    if (!best || score < bestScore) {
      best = &f;
      bestScore = score;
    }
  }
  return best;
}

// charSet DEFAULT_CHARSET lists every character set; perCharSet false gives
// the first one only.
bool Collect(HDC hdc, const WCHAR *name, BYTE charSet, bool perCharSet, std::vector<Entry> *out) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (!Get(hdc, kDC)) return false;
  const auto &faces = InstalledFaces();
  const bool all = !name || !name[0];
  std::vector<std::u16string> seen;
  for (const auto &f : faces) {
    const InstalledFace *face = &f;
    if (all) {
      bool dup = false;
      for (const auto &s : seen) dup = dup || s == f.info.family;
      if (dup) continue;
      seen.push_back(f.info.family);
      face = Representative(faces, f.info.family);
    } else if (!SameName(f.info.family, name)) {
      continue;
    }
    for (const auto &cs : CharSetsOf(face->info)) {
      if (charSet != DEFAULT_CHARSET && cs.charSet != charSet) continue;
      Entry e;
      if (MakeEntry(*face, cs, &e)) out->push_back(e);
      if (!perCharSet) break;
    }
  }
  return true;
}

int Deliver(const std::vector<Entry> &list, FONTENUMPROCW proc, LPARAM lParam) {
  int last = 1;
  for (const auto &e : list) {
    last = proc(&e.elf.elfLogFont, reinterpret_cast<const TEXTMETRICW *>(&e.ntm), TRUETYPE_FONTTYPE, lParam);
    if (!last) break;
  }
  return last;
}

}  // namespace

extern "C" {

int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam) {
  if (!lpProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WCHAR name[LF_FACESIZE] = {};
  for (int i = 0; lpLogfont && i < LF_FACESIZE - 1 && lpLogfont[i]; ++i) name[i] = lpLogfont[i];
  std::vector<Entry> list;
  if (!Collect(hdc, name, DEFAULT_CHARSET, false, &list)) return 0;
  return Deliver(list, lpProc, lParam);
}

int WINAPI EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam, DWORD dwFlags) {
  if (!lpLogfont || !lpProc || dwFlags) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WCHAR name[LF_FACESIZE] = {};
  for (int i = 0; i < LF_FACESIZE - 1 && lpLogfont->lfFaceName[i]; ++i) name[i] = lpLogfont->lfFaceName[i];
  std::vector<Entry> list;
  if (!Collect(hdc, name, lpLogfont->lfCharSet, true, &list)) return 0;
  return Deliver(list, lpProc, lParam);
}

}  // extern "C"
