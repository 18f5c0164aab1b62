// The job's colour-conversion parameters and the conversion of text and
// graphics colours.
#include "spool/color.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "core/logout.h"
#include "ddm_access.h"
#include "spool/recomp_code.h"
#include "spool/spoolint.h"
#include "win/windows.h"

namespace {

// Message-box values of the ICC warning (OK and Cancel, information icon).
constexpr int kIdOk = 1;
constexpr UINT kOkCancelInformation = 0x00000001 | 0x00000040;

// Indexed by the setting's value. The closing 0 makes index 3 give no white point, just as an
// index out of range does.
constexpr int kWhitePoints[] = {5000, 6500, 9300, 0};
// Index 5 likewise gives 0, and ColorConv_CreateParam then leaves CC_WHITEPOINT unset.
constexpr int kGammas[] = {10, 14, 18, 22, 26, 0};

// Lightness, chroma and contrast of objects 4, 1, 2, 3.
constexpr DdmID LightOf(int object) { return (DdmID)(0x0112 + object); }
// The object number is an offset into four consecutive setting ids: ChromaOf(2) is 0x0118, and
// offset 0 gives CC_ID_CHROMA_ALL.
constexpr DdmID ChromaOf(int object) { return (DdmID)(0x0116 + object); }
constexpr DdmID ContrastOf(int object) { return (DdmID)(0x011A + object); }
// These numbers serve the setting ids alone. The conversion functions further down count text as 0
// and graphics as 1, so the two numberings must not be mixed.
constexpr int kObjAll = 0, kObjText = 1, kObjGraph = 2, kObjImage = 3;

// One object's adjustment values. any() is false for three zeros as well as for a failed read, so
// a neutral adjustment sets no flag and costs no conversion step.
struct Lcc {
  LONG l = 0, c = 0, k = 0;
  bool read = false;
  bool any() const { return read && (l || c || k); }
};

// The reads stop at the first failure. Values fetched before it stay in the result, but read is
// false and any() then ignores them.
Lcc ReadLcc(const ColorSettings *s, int object) {
  Lcc v;
  v.read = ColorConv_ReadSetting(s, LightOf(object), &v.l) && ColorConv_ReadSetting(s, ChromaOf(object), &v.c) &&
           ColorConv_ReadSetting(s, ContrastOf(object), &v.k);
  return v;
}

// A profile file name setting as ANSI, at most 258 bytes with its NUL.
bool ReadProfileName(const ColorSettings *s, DdmID id, char out[258], WCHAR wide[130]) {
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR value = 0;
  ColorSettingGet get = s->get ? s->get : CoreDDM_GetValue;
  // For a string setting the value is the address of the text, so the type is checked before
  // anything is read through it.
  if (get(id, s->devmode, nullptr, &type, &size, &value) != 0 || type != DDM_TYPE_STRING || !value) return false;
  const BYTE *b = reinterpret_cast<const BYTE *>(value);
  // Stops at 129 characters to leave room for the NUL in wide[130]; a longer name is cut there,
  // not refused.
  DWORD n = 0;
  for (; n < 129; ++n) {
    char16_t c;
    memcpy(&c, b + n * 2, 2);  // the field may sit at an odd address
    if (!c) break;
    wide[n] = c;
  }
  wide[n] = 0;
  // An empty name counts as no name, so the profile flags that depend on it stay unset.
  if (!n) return false;
  // The length -1 converts the NUL too. In a double-byte code page 128 two-byte characters need
  // 257 bytes and fit; 129 need 259, the call returns 0 and the name is refused.
  int len = WideCharToMultiByte(CP_ACP, 0, wide, -1, out, 258, nullptr, nullptr);
  if (len <= 0) return false;
  out[257] = 0;
  return true;
}

// Loads the engine's module, its entry points and an instance into the block. Each failure simply
// returns with engine still 0, which ColorConv_CreateParam turns into -5; a module already loaded
// stays in the block for ColorConv_DisposeParam to release.
void BindEngine(ColorConvParam *p, const ColorConvHost *host) {
  if (!host || !host->dllPath || p->engine) return;
  WCHAR path[MAX_PATH];
  if (!host->dllPath(host->arg, 4, path, MAX_PATH)) return;
  p->engineModule = LoadLibraryW(path);
  if (!p->engineModule) return;
  HMODULE m = p->engineModule;
  p->QIE_LoadQIE32 = reinterpret_cast<QIE_LoadQIE32_t>(GetProcAddress(m, "QIE_LoadQIE32"));
  p->QIE_FreeQIE32 = reinterpret_cast<QIE_FreeQIE32_t>(GetProcAddress(m, "QIE_FreeQIE32"));
  p->QIE_CreateParam_Begin32 =
      reinterpret_cast<QIE_CreateParam_Begin32_t>(GetProcAddress(m, "QIE_CreateParam_Begin32"));
  p->QIE_CreateParam32 = reinterpret_cast<QIE_CreateParam32_t>(GetProcAddress(m, "QIE_CreateParam32"));
  p->QIE_CreateParam_End32 = reinterpret_cast<QIE_CreateParam_End32_t>(GetProcAddress(m, "QIE_CreateParam_End32"));
  p->QIE_DeleteParam32 = reinterpret_cast<QIE_DeleteParam32_t>(GetProcAddress(m, "QIE_DeleteParam32"));
  p->QIE_ColorConvert32 = reinterpret_cast<QIE_ColorConvert32_t>(GetProcAddress(m, "QIE_ColorConvert32"));
  // The seven entry points are required before an instance is made, so a nonzero engine means that
  // each of them can be called.
  if (!p->QIE_LoadQIE32 || !p->QIE_FreeQIE32 || !p->QIE_CreateParam_Begin32 || !p->QIE_CreateParam32 ||
      !p->QIE_CreateParam_End32 || !p->QIE_DeleteParam32 || !p->QIE_ColorConvert32)
    return;
  WCHAR data[MAX_PATH];
  if (!host->dllPath(host->arg, 1, data, MAX_PATH)) return;
  p->engine = p->QIE_LoadQIE32(data);
}

}  // namespace

// On failure *value is left as it was, so callers either test the result or set a default first.
BOOL ColorConv_ReadSetting(const ColorSettings *s, DdmID id, LONG *value) {
  if (!s || !value) return FALSE;
  WORD type = 0;
  DWORD size = 0;
  ULONG_PTR v = 0;
  ColorSettingGet get = s->get ? s->get : CoreDDM_GetValue;
  if (get(id, s->devmode, nullptr, &type, &size, &v) != 0) return FALSE;
  switch (type) {
    // The type decides how the same bits are read: 0xFFFF becomes -1 as a SHORT but 65535 as a
    // WORD.
    case DDM_TYPE_SHORT: *value = (SHORT)(WORD)v; break;
    case DDM_TYPE_BYTE: *value = (BYTE)v; break;
    case DDM_TYPE_FLAG:
    case DDM_TYPE_WORD: *value = (WORD)v; break;
    case DDM_TYPE_LONG:
    case DDM_TYPE_DWORD: *value = (LONG)(DWORD)v; break;
    // Other types are refused; for a string the value would be an address, not a number.
    default: return FALSE;
  }
  return TRUE;
}

int ColorConv_WhitePointOf(LONG index) {
  return index >= 0 && index < (LONG)(sizeof kWhitePoints / sizeof *kWhitePoints) ? kWhitePoints[index] : 0;
}
int ColorConv_GammaOf(LONG index) {
  return index >= 0 && index < (LONG)(sizeof kGammas / sizeof *kGammas) ? kGammas[index] : 0;
}

// Turns an unusable profile into the user's choice: OK gives 0 and the job goes on without it,
// anything else hands the caller's code back. With no messageBox callback the answer stays OK.
int ColorConv_ICCErrorMessageBox(const ColorConvHost *host, LPCWSTR profileName, int code) {
  static const WCHAR kBuiltIn[] =
      u"ICCプロファイルが使用できません。\n色補正を実施せず印刷処理を続行します。";
  static const WCHAR kCaption[] = u"警告";
  WCHAR text[1024];
  const WCHAR *shown = kBuiltIn;
  WCHAR fmt[512];
  // Without a profile name or a loadable string 1, the built-in text is shown, which names no
  // file.
  if (host && host->resources && profileName && LoadStringW(host->resources, 1, fmt, 512) > 0) {
    // The string holds one %s (or %ls) for the file name.
    size_t o = 0;
    // The name replaces the first placeholder only. It is copied by hand and not through a format
    // function, so a % within the file name stays plain text.
    bool put = false;
    for (size_t i = 0; fmt[i] && o + 1 < 1024; ++i) {
      size_t skip = 0;
      if (!put && fmt[i] == u'%' && fmt[i + 1] == u's') skip = 2;
      if (!put && fmt[i] == u'%' && fmt[i + 1] == u'l' && fmt[i + 2] == u's') skip = 3;
      if (skip) {
        for (size_t k = 0; profileName[k] && o + 1 < 1024; ++k) text[o++] = profileName[k];
        // The loop adds one itself: for %ls skip is 3, so i moves by 2 here and by 1 there.
        i += skip - 1;
        put = true;
      } else {
        text[o++] = fmt[i];
      }
    }
    text[o] = 0;
    shown = text;
  }
  int answer = kIdOk;
  if (host && host->messageBox) answer = host->messageBox(host->arg, shown, kCaption, kOkCancelInformation);
  return answer == kIdOk ? 0 : code;
}

// Works in three stages: the settings become condition flags, the flags become conversion
// parameters, and then failures are settled, with the user asked about profiles and the job failed
// for a missing engine.
int ColorConv_CreateParam(ColorConvParam **block, const ColorSettings *settings, const ColorConvHost *host) {
  if (!block) return -1;
  *block = nullptr;
  if (!settings || !settings->devmode) return -1;
  // The zeroed block makes each parameter pointer null and the engine 0, which later code reads as
  // not available. The pointers set below aim at records inside this same block, so it must not be
  // copied or moved by value.
  ColorConvParam *p = static_cast<ColorConvParam *>(calloc(1, sizeof(ColorConvParam)));
  if (!p) return -2;
  *block = p;
  LONG colorMode, perObj, objects, profType, textGrayH, graphGrayH, enhance;
  // If one of these cannot be read, the call still succeeds: the block stays zeroed and no
  // conversion is set up.
  if (!ColorConv_ReadSetting(settings, CC_ID_COLORMODE, &colorMode) ||
      !ColorConv_ReadSetting(settings, CC_ID_PER_OBJECT, &perObj) ||
      !ColorConv_ReadSetting(settings, CC_ID_ADJ_OBJECTS, &objects) ||
      !ColorConv_ReadSetting(settings, CC_ID_PROFILE_TYPE, &profType) ||
      !ColorConv_ReadSetting(settings, CC_ID_TEXT_GRAYH, &textGrayH) ||
      !ColorConv_ReadSetting(settings, CC_ID_GRAPH_GRAYH, &graphGrayH) ||
      !ColorConv_ReadSetting(settings, CC_ID_ENHANCE, &enhance))
    return 0;

  WORD f = 0;
  Lcc text, graph, image, all;
  // With per-object settings, bits 1, 2 and 4 of objects select text, graphics and images, each
  // with its own values. Otherwise any of these bits turns on one common set for the three.
  if (perObj == 1) {
    if (objects & 1) text = ReadLcc(settings, kObjText);
    if (objects & 2) graph = ReadLcc(settings, kObjGraph);
    if (objects & 4) image = ReadLcc(settings, kObjImage);
    if (text.any()) f |= CC_TEXT_ADJ;
    // The gray variant needs an adjustment that is itself in force, a colour mode other than 1 and
    // gray handling switched on.
    if ((f & CC_TEXT_ADJ) && colorMode != 1 && textGrayH == 1) f |= CC_TEXT_GRAY;
    if (graph.any()) f |= CC_GRAPH_ADJ;
    if ((f & CC_GRAPH_ADJ) && colorMode != 1 && graphGrayH == 1) f |= CC_GRAPH_GRAY;
    if (image.any()) f |= CC_IMAGE_ADJ;
  } else if (objects & 7) {
    all = ReadLcc(settings, kObjAll);
    if (all.any()) f |= CC_COMMON_ADJ;
    // Text and graphics share one gray record here, so gray handling for either of them is enough
    // to build it.
    if ((f & CC_COMMON_ADJ) && colorMode != 1 && (textGrayH == 1 || graphGrayH == 1)) f |= CC_COMMON_GRAY;
  }
  LONG wpIndex = -1, gmIndex = -1;
  // Profile type 1 leads to white point and gamma, type 2 to profile files. The two exclude each
  // other, which is what lets whitePoint and monitorProfile share the record sharedCst.
  if (profType == 1 && ColorConv_ReadSetting(settings, CC_ID_WHITEPOINT, &wpIndex) &&
      ColorConv_ReadSetting(settings, CC_ID_GAMMA, &gmIndex) && ColorConv_WhitePointOf(wpIndex) &&
      ColorConv_GammaOf(gmIndex))
    f |= CC_WHITEPOINT;
  char monitorName[258] = {0}, imageName[258] = {0};
  WCHAR monitorWide[130] = {0}, imageWide[130] = {0};
  LONG v = 0;
  bool monitorRead = false;
  if (profType == 2) {
    monitorRead = ReadProfileName(settings, CC_ID_MONITOR_NAME, monitorName, monitorWide);
    if (ColorConv_ReadSetting(settings, CC_ID_MONITOR_PROF, &v) && v == 1 && monitorRead) f |= CC_MONITOR_PROF;
    LONG same = -1;
    if (ColorConv_ReadSetting(settings, CC_ID_IMAGE_PROF, &v) && v == 1 &&
        ColorConv_ReadSetting(settings, CC_ID_IMAGE_IS_MONITOR, &same)) {
      if ((same == 1 && monitorRead) ||
          (same == 0 && ReadProfileName(settings, CC_ID_IMAGE_NAME, imageName, imageWide)))
        f |= CC_IMAGE_PROF;
    }
  }
  if (enhance != 0) f |= CC_ENGINE;
  p->conditions = f;

  // The flags say what the settings ask for, the pointers what could be made. When a create call
  // fails, its pointer stays null and the step is left out without an error.
  if (f & CC_TEXT_ADJ && cil_Create_LCC_Param_sBGR(&p->textAdjRec, text.l, text.c, text.k) == CIL_OK)
    p->textAdj = &p->textAdjRec;
  // Gray has no chroma, so only lightness and contrast go in.
  if (f & CC_TEXT_GRAY && cil_Create_LCC_Param_sGray(&p->textGrayRec, text.l, text.k) == CIL_OK)
    p->textGray = &p->textGrayRec;
  if (f & CC_GRAPH_ADJ && cil_Create_LCC_Param_sBGR(&p->graphAdjRec, graph.l, graph.c, graph.k) == CIL_OK)
    p->graphAdj = &p->graphAdjRec;
  if (f & CC_GRAPH_GRAY && cil_Create_LCC_Param_sGray(&p->graphGrayRec, graph.l, graph.k) == CIL_OK)
    p->graphGray = &p->graphGrayRec;
  if (f & CC_IMAGE_ADJ && cil_Create_LCC_Param_sBGR(&p->imageAdjRec, image.l, image.c, image.k) == CIL_OK)
    p->imageAdj = &p->imageAdjRec;
  // One record serves three pointers. The common flag is never set together with the per-object
  // ones, so textAdjRec is not filled twice.
  if (f & CC_COMMON_ADJ && cil_Create_LCC_Param_sBGR(&p->textAdjRec, all.l, all.c, all.k) == CIL_OK)
    p->textAdj = p->graphAdj = p->imageAdj = &p->textAdjRec;
  if (f & CC_COMMON_GRAY && cil_Create_LCC_Param_sGray(&p->textGrayRec, all.l, all.k) == CIL_OK)
    p->textGray = p->graphGray = &p->textGrayRec;
  if (f & CC_WHITEPOINT &&
      cil_Create_CST_Param_WpGm(&p->sharedCst, ColorConv_WhitePointOf(wpIndex), ColorConv_GammaOf(gmIndex)) == CIL_OK)
    p->whitePoint = &p->sharedCst;

  int result = 0;
  LPCWSTR failedName = nullptr;
  if (f & CC_MONITOR_PROF) {
    if (cil_Create_CST_Param_Prof(&p->sharedCst, monitorName) == CIL_OK) {
      p->monitorProfile = &p->sharedCst;
    } else {
      result = -3;
      failedName = monitorWide;
    }
  }
  // Skipped once the monitor profile has failed, so the user gets one warning at most.
  if (result == 0 && (f & CC_IMAGE_PROF)) {
    LONG same = 0;
    ColorConv_ReadSetting(settings, CC_ID_IMAGE_IS_MONITOR, &same);
    if (same == 1) {
      // Borrows the monitor's record instead of building a second one; ColorConv_DisposeParam has
      // to tell this case apart.
      p->imageProfile = p->monitorProfile;
    } else if (cil_Create_CST_Param_Prof(&p->imageCst, imageName) == CIL_OK) {
      p->imageProfile = &p->imageCst;
    } else {
      result = -4;
      failedName = imageWide;
    }
  }
  if (f & CC_ENGINE) BindEngine(p, host);
  // Runs before the engine check: OK resets the result to 0 and the engine is then still tested,
  // while a cancel keeps its own code.
  if (result == -3 || result == -4) result = ColorConv_ICCErrorMessageBox(host, failedName, result);
  // Images printed plainly would pass for enhanced ones: enhancement the
  // job asks for and cannot have fails the job.
  if (result == 0 && (f & CC_ENGINE) && !p->engine) {
    Logout_OutputString(u"image enhancement is on and its engine cannot be used: the job fails");
    if (host && host->engineUnusable) host->engineUnusable(host->arg);
    result = -5;
  }
  if (result != 0) ColorConv_DisposeParam(block);
  return result;
}

// Copes with a partly built block, as ColorConv_CreateParam calls it on failure. A block that is
// already null gives 0, so a second call does no harm.
int ColorConv_DisposeParam(ColorConvParam **block) {
  if (!block) return -1;
  ColorConvParam *p = *block;
  if (!p) return 0;
  // Both pointers can only mean sharedCst, so it is disposed of once whichever is set.
  if (p->whitePoint || p->monitorProfile) cil_Dispose_CST_Param(&p->sharedCst);
  // Compares addresses because imageProfile may be the monitor's record, already disposed of on
  // the line before.
  if (p->imageProfile == &p->imageCst) cil_Dispose_CST_Param(&p->imageCst);
  if (p->engine) {
    if (p->QIE_DeleteParam32) p->QIE_DeleteParam32(p->engine);
    if (p->QIE_FreeQIE32) p->QIE_FreeQIE32(p->engine);
  }
  // Comes after the engine calls, whose code lives in this module, and outside their test, since a
  // module can be loaded without an instance having been made.
  if (p->engineModule) FreeLibrary(p->engineModule);
  free(p);
  *block = nullptr;
  return 0;
}

// Null stands both for an unknown slot and for a parameter that was not made. Slot 4 is the
// engine's instance number cast to a pointer and must not be dereferenced.
void *ColorConv_GetParamAddr(ColorConvParam *p, int slot) {
  if (!p) return nullptr;
  switch (slot) {
    case 1: return p->imageAdj;
    case 2: return p->whitePoint;
    case 3: return p->imageProfile;
    case 4: return reinterpret_cast<void *>((uintptr_t)p->engine);
    case 5: return reinterpret_cast<void *>(p->QIE_LoadQIE32);
    case 6: return reinterpret_cast<void *>(p->QIE_FreeQIE32);
    case 7: return reinterpret_cast<void *>(p->QIE_CreateParam_Begin32);
    case 8: return reinterpret_cast<void *>(p->QIE_CreateParam32);
    case 9: return reinterpret_cast<void *>(p->QIE_CreateParam_End32);
    case 10: return reinterpret_cast<void *>(p->QIE_DeleteParam32);
    case 11: return reinterpret_cast<void *>(p->QIE_ColorConvert32);
    default: return nullptr;
  }
}

int ColorConv_CheckConditionTextGraph(ColorConvParam *p, const LONG *judge, const ColorJudgeObject *obj,
                                      int object, LONG colorMode, BOOL grayHandling, BOOL black, BOOL stamp) {
  if (!p || (object != 0 && object != 1)) return -1;
  // A stamp keeps zero steps, so ColorConv_ConvertTextGraphObject copies its pixels unchanged.
  WORD steps = 0;
  if (!stamp) {
    // The judgement is consulted only when gray handling is on; otherwise the object counts as
    // colour.
    bool gray = grayHandling && ColorJudge_JudgeObjectColorForGrayH(judge, obj, 1) == CJ_GRAY;
    const cil_LCC_Param_sBGR *adj = object == 0 ? p->textAdj : p->graphAdj;
    const cil_LCC_Param_sGray *grayAdj = object == 0 ? p->textGray : p->graphGray;
    if (gray) steps |= CC_STEP_FLATGRAY | (grayAdj ? CC_STEP_GRAYADJ : 0);
    // Outside mode 1 the colour steps are for objects not judged gray. In mode 1 they run unless
    // black is on. A gray object in mode 1 can therefore carry both flat gray and colour steps,
    // and the conversion then passes over the latter.
    bool colourSteps = (colorMode != 1 && (!grayHandling || !gray)) || (colorMode == 1 && !black);
    if (colourSteps) {
      if (adj) steps |= CC_STEP_ADJ;
      if (p->whitePoint) steps |= CC_STEP_WHITEPOINT;
      if (p->monitorProfile) steps |= CC_STEP_MONITOR;
    }
    if (black) steps |= CC_STEP_BLACK;
  }
  // The choice is kept in the block per object kind and overwritten by the next object, so it has
  // to be used before another check.
  if (object == 0)
    p->textSteps = steps;
  else
    p->graphSteps = steps;
  return 0;
}

int ColorConv_ConvertTextGraphObject(ColorConvParam *p, WORD steps, int object, const BYTE *src, BYTE *dst,
                                     DWORD width, DWORD rows) {
  if (!p || !src || !dst) return -1;
  if (width >= 65536 || rows >= 65536) return -5;
  size_t pixels = (size_t)width * rows;
  if (!steps) {
    memcpy(dst, src, pixels * 3);
    return 1;
  }
  // Zero pixels still ask for one byte, so a null result can only mean that memory ran out.
  BYTE *work = static_cast<BYTE *>(calloc(1, pixels ? pixels * 3 : 1));
  if (!work) {
    memcpy(dst, src, pixels * 3);
    return -5;
  }
  const BYTE *cur = src;
  // The steps alternate between two buffers: the first writes to work, the second to dst, the
  // third to work again. No step reads and writes the same buffer, and src is never written.
  auto next = [&]() { return cur == work ? dst : work; };
  bool gray = false;
  if (steps & CC_STEP_FLATGRAY) {
    BYTE *out = next();
    cil_ColorToFlatGray(cur, out, width, rows);
    cur = out;
    // From here a pixel is one byte, which changes the black step, the final copy and the return
    // value.
    gray = true;
    const cil_LCC_Param_sGray *g = object == 0 ? p->textGray : p->graphGray;
    if ((steps & CC_STEP_GRAYADJ) && g) {
      out = next();
      cil_LCC_Conv_sGray(g, cur, out, (DWORD)pixels);
      cur = out;
    }
  }
  // The colour steps work on three-byte pixels: after the flat gray there
  // are none left to convert.
  if (!gray) {
    if ((steps & CC_STEP_WHITEPOINT) && p->whitePoint) {
      BYTE *out = next();
      cil_CST_Conv_sBGR(p->whitePoint, cur, out, (DWORD)pixels);
      cur = out;
    }
    if ((steps & CC_STEP_MONITOR) && p->monitorProfile) {
      BYTE *out = next();
      cil_CST_Conv_sBGR(p->monitorProfile, cur, out, (DWORD)pixels);
      cur = out;
    }
    const cil_LCC_Param_sBGR *adj = object == 0 ? p->textAdj : p->graphAdj;
    if ((steps & CC_STEP_ADJ) && adj) {
      BYTE *out = next();
      cil_LCC_Conv_sBGR(adj, cur, out, (DWORD)pixels);
      cur = out;
    }
  }
  if (steps & CC_STEP_BLACK) {
    BYTE *out = next();
    if (gray) {
      // Only full white survives: 255 stays 255, while 254 already becomes 0.
      for (size_t i = 0; i < pixels; ++i) out[i] = cur[i] == 255 ? 255 : 0;
    } else {
      cil_ColorToBlack(cur, out, width, rows);
    }
    cur = out;
  }
  size_t bytes = gray ? pixels : pixels * 3;
  // An odd number of steps ends in work and needs this copy; an even number has already ended in
  // dst.
  if (cur != dst) memcpy(dst, cur, bytes);
  free(work);
  return gray ? 2 : 1;
}

int ColorConv_ConvertTextGraph(ColorConvParam *p, const LONG *judge, const ColorSettings *settings, const BYTE *src,
                               BYTE *dst, DWORD width, DWORD rows, int object, int strict, BOOL stamp) {
  if (!p || !settings || !src || !dst || (object != 0 && object != 1)) return -1;
  LONG colorMode, grayH, black;
  if (!ColorConv_ReadSetting(settings, CC_ID_COLORMODE, &colorMode) ||
      !ColorConv_ReadSetting(settings, object == 0 ? CC_ID_TEXT_GRAYH : CC_ID_GRAPH_GRAYH, &grayH) ||
      !ColorConv_ReadSetting(settings, CC_ID_BLACK, &black))
    return -1;
  // Tested before the judge is given the pixels, not just before the conversion.
  if (width >= 65536 || rows >= 65536) return -5;
  // Value 1 blackens text, 2 graphics and 3 both.
  BOOL blackOn = object == 0 ? (black == 1 || black == 3) : (black == 2 || black == 3);
  ColorJudgeObject obj = ColorJudge_DirectObject(src, width, rows);
  (void)strict;
  // Leaves the steps in the block, where the next call picks up those of this object kind.
  ColorConv_CheckConditionTextGraph(p, judge, &obj, object, colorMode, grayH == 1, blackOn, stamp);
  return ColorConv_ConvertTextGraphObject(p, object == 0 ? p->textSteps : p->graphSteps, object, src, dst, width,
                                          rows);
}

void ColorToBlanceGray(const BYTE *pixels, BYTE *gray, DWORD pixelsPerRow, DWORD rows) {
  size_t n = (size_t)pixelsPerRow * rows;
  for (size_t i = 0; i < n; ++i) {
    const BYTE *p = pixels + i * 3;
    // The weights for blue, green and red add up to 256, so the shift keeps white at 255; pure
    // green gives 255 * 151 >> 8 = 150. Byte i is written after bytes 3i to 3i + 2 are read, so
    // gray may be the same buffer as pixels.
    gray[i] = (BYTE)((28u * p[0] + 151u * p[1] + 77u * p[2]) >> 8);
  }
}

void BGRtoRGB(BYTE *pixels, DWORD pixelsPerRow, DWORD rows) {
  if (!pixels) return;
  RecompCode_SwapOuterBytes(pixels, (size_t)pixelsPerRow * rows);
}

// Gives 1 when each three-byte entry is pure black or pure white, even if just one of the two
// occurs. A single entry such as 254, 255, 255 gives 0, as does a null or empty palette.
int CheckBWPalette(const BYTE *palette, DWORD entries) {
  if (!palette || !entries) return 0;
  for (DWORD i = 0; i < entries; ++i) {
    const BYTE *e = palette + (size_t)i * 3;
    bool black = !e[0] && !e[1] && !e[2];
    bool white = e[0] == 255 && e[1] == 255 && e[2] == 255;
    if (!black && !white) return 0;
  }
  return 1;
}
