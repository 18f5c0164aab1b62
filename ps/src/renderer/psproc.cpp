/*
 * Writes the plug-in's own PostScript into the job at the injection points the core driver
 * reports. Command is the entry: it refreshes the settings, counts pages and sheets at the start
 * of a page, and calls Features, which picks what to insert for that point from the private
 * devmode and the current PPD options. The Insert helpers build on InsertText, which opens a
 * marked block at the first text of a command; Command closes it. Page counters, resource names
 * and the new-sheet flag persist between commands, so the order of injection points matters.
 */
#include "psproc.h"

#include <cstdio>
#include <cstring>

#include "kvpslog.h"
#include "multiunit.h"
#include "plugin.h"

namespace kvps {

namespace {
const DEVMODEW &Dm(const BYTE *bytes) { return *reinterpret_cast<const DEVMODEW *>(bytes); }

// Micrometres as points with five decimals.
void Points(uint32_t micrometres, char *out, size_t size) {
  // One inch is 25400 micrometres or 72 points, and the value is kept in units of 1/100000 point:
  // 10000 micrometres give 2834645, printed as 28.34645, with the rest cut off. The product needs
  // 64 bits, as 32 would overflow above 596 micrometres.
  uint64_t v = uint64_t(micrometres) * 7200000ULL / 25400ULL;
  std::snprintf(out, size, "%llu.%05llu", static_cast<unsigned long long>(v / 100000),
                static_cast<unsigned long long>(v % 100000));
}
}  // namespace

// Also runs again when ResetPDEV moves the Functions to a new device, so everything tied to the
// device is fetched anew. The page counters are left alone, since the document goes on.
HRESULT PSProcServer::Initialize(RenderingSystem *rs) {
  HRESULT hr = RenderingFunction::Initialize(rs);
  if (FAILED(hr)) return hr;
  if (!devobj_ || !core_) return E_FAIL;
  pd_ = PdValue(devobj_->hPrinter, GetPrinterDataReader());
  dm_.Point(GetPrivateDevmode());
  return S_OK;
}

void PSProcServer::InsertText(const char *text) {
  if (!text) return;
  // The opening marker is written with the first text, so a command that inserts nothing leaves no
  // empty block in the output.
  if (!inserted_) {
    WriteText("%-OEMPluginInsertBegin\r\n");
    inserted_ = true;
  }
  WriteText(text);
}

void PSProcServer::InsertResource(const char *name, const char *body) {
  bool known = false;
  for (int i = 0; i < resourceCount_; ++i) known = known || std::strcmp(resources_[i], name) == 0;
  // The first resource creates the plug-in's dictionary and leaves it open, so that definitions in
  // the bodies land in it. Command writes the matching "end" at the end of the prolog.
  if (resourceCount_ == 0) InsertText("userdict /OEMPluginDict 100 dict dup begin put\r\n");
  if (!known && resourceCount_ < kMaxResources) {
    std::snprintf(resources_[resourceCount_], sizeof resources_[0], "%s", name);
    ++resourceCount_;
  }
  InsertText("%%BeginResource: file ");
  InsertText(name);
  InsertText("\r\n");
  InsertText(body);
  InsertText("\r\n");
  InsertText("%%EndResource\r\n");
}

// Asks the core for the option's PostScript and wraps it as a feature. If the lookup fails or the
// data is not binary, nothing at all is inserted. The buffer has one byte more than the size
// passed, which keeps the text terminated.
void PSProcServer::InsertPPDFeature(const char *feature, const char *option) {
  if (!core_ || !devobj_) return;
  char invocation[1025] = {};
  DWORD type = 0, needed = 0;
  if (FAILED(core_->GetOptionAttribute(devobj_, 0, feature, option, "Invocation", &type,
                                       reinterpret_cast<PBYTE>(invocation), 1024, &needed)) ||
      type != kADT_BINARY)
    return;
  // The invocation is text up to its first NUL, within the size reported.
  if (needed < 1024) invocation[needed] = 0;
  InsertText("featurebegin{\r\n");
  InsertText("%%BeginFeature: *");
  InsertText(feature);
  InsertText(" ");
  InsertText(option);
  InsertText("\r\n");
  InsertText(invocation);
  InsertText("\r\n");
  InsertText("%%EndFeature\r\n");
  InsertText("}featurecleanup\r\n");
}

void PSProcServer::InsertNonPPDFeature(const char *name, const char *option, const char *code) {
  InsertText("featurebegin{\r\n");
  InsertText("%%BeginNonPPDFeature: OEMPlugin");
  InsertText(name);
  if (option && *option) {
    InsertText(" ");
    InsertText(option);
  }
  InsertText("\r\n");
  InsertText(code);
  InsertText("\r\n");
  InsertText("%%EndNonPPDFeature\r\n");
  InsertText("}featurecleanup\r\n");
}

// The argument goes in front as operands: "5" with setsignatureimageshift gives "5/Custom/ProcSet
// findresource/setsignatureimageshift get exec". It also appears as the option in the feature
// comment.
void PSProcServer::InsertProcSetCall(const char *name, const char *procedure, const char *argument) {
  char code[sizeof text_];
  std::snprintf(code, sizeof code, "%s/Custom/ProcSet findresource/%s get exec", argument, procedure);
  InsertNonPPDFeature(name, argument, code);
}

bool PSProcServer::ReadSetting(const char *keyword, int type, void *out, size_t size) {
  if (dm_.Get(keyword, type, out, size, false)) return true;
  KVPS_LOG(kLogWarn, "Invalid Feature Keyword [%s].\n", keyword);
  return false;
}

// Decides whether a page opens a new sheet side. The current devmode and slot become the previous
// ones before new values are read, so this must run once per page.
void PSProcServer::PageAccounting() {
  std::memcpy(dmBefore_, dmNow_, sizeof dmNow_);
  std::memcpy(slotBefore_, slotNow_, sizeof slotNow_);
  if (publicDm_) std::memcpy(dmNow_, publicDm_, sizeof dmNow_);
  slotNow_[0] = 0;
  GetFeatureOption("InputSlot", slotNow_, sizeof slotNow_);
  if (cLogical_ == 0) {
    cLogical_ = cPhysical_ = cNup_ = 1;
    long n = 1;
    pagesPerSide_ = GetFeatureNumber("%PagePerSheet", &n) && n > 0 ? n : 1;
    // Settled on the first page for the whole document: 2 or 6 pages per side with portrait
    // orientation, which is 1 in dmOrientation.
    rotateEligible_ = (pagesPerSide_ == 2 || pagesPerSide_ == 6) && Dm(dmNow_).dmOrientation == 1;
    newSheet_ = true;
  } else {
    const DEVMODEW &a = Dm(dmNow_), &b = Dm(dmBefore_);
    // A page joins the current side while paper and slot are unchanged and there is room. With 4
    // per side, pages 1 to 4 count cNup_ from 1 to 4; page 5 finds it full, so cPhysical_ becomes
    // 2 and cNup_ restarts at 1. A change of paper or slot does the same earlier.
    if (a.dmPaperSize == b.dmPaperSize && a.dmPaperLength == b.dmPaperLength && a.dmPaperWidth == b.dmPaperWidth &&
        std::strcmp(slotNow_, slotBefore_) == 0 && long(cNup_) < pagesPerSide_) {
      newSheet_ = false;
    } else {
      cNup_ = 0;
      ++cPhysical_;
      newSheet_ = true;
    }
    ++cLogical_;
    ++cNup_;
  }
  KVPS_LOG(kLogInfo, "PageCount: cLogical(%d), cPhysical(%d), cNup(%d)\n", int(cLogical_), int(cPhysical_), int(cNup_));
}

// Picks the rotation origin from the device block's margins and calls the VerticalRotation
// procedure. Portrait without mirroring uses m[2] and m[1], landscape m[2] and m[3]; mirroring
// swaps m[2] and m[0]. The procedure pops y before x, so x is written first.
void PSProcServer::RotationOrigin() {
  char mirroring[64], orientation[64];
  if (!GetFeatureOption("%Mirroring", mirroring, sizeof mirroring) ||
      !GetFeatureOption("%Orientation", orientation, sizeof orientation))
    return;
  const OemPdev *pdev = devobj_ ? static_cast<const OemPdev *>(devobj_->pdevOEM) : nullptr;
  DWORD m[4] = {};
  if (pdev) std::memcpy(m, pdev->margins, sizeof m);
  const bool mirror = std::strcmp(mirroring, "True") == 0;
  const bool portrait = std::strcmp(orientation, "Portrait") == 0;
  const bool landscape = std::strcmp(orientation, "Landscape") == 0;
  DWORD x, y;
  if (mirror) {
    x = portrait || landscape ? m[0] : m[2];
    y = landscape ? m[3] : m[1];
  } else {
    x = portrait || landscape ? m[2] : m[0];
    y = landscape ? m[3] : m[1];
  }
  char px[32], py[32];
  Points(x, px, sizeof px);
  Points(y, py, sizeof py);
  std::snprintf(text_, sizeof text_, "%s %s OEMPluginDict /VerticalRotation get exec\r\n", px, py);
  InsertText(text_);
}

// The blocks run from top to bottom and several share an injection point, so their order here is
// the order of their code in the job.
void PSProcServer::Features(DWORD index) {
  if (index == kInjectNewSheetEnd) {
    char format[63];
    if (pd_.HasCapability(0x8) && rotateEligible_ && GetFeatureOption("%OutputFormat", format, sizeof format)) {
      if (std::strcmp(format, "Portability") == 0)
        InsertText(
            "userdict pagesave restore\r\ngrestore\r\ngrestore\r\n180 rotate\r\nclippath pathbbox exch 4 -1 roll add 3 1 "
            "roll add translate\r\nstartpage\r\ngsave userdict begin /pagesave save def end mysetup concat "
            "colspRefresh\r\n");
      else
        InsertText(
            "grestore\r\ngrestore\r\n180 rotate\r\nclippath pathbbox exch 4 -1 roll add 3 1 roll add "
            "translate\r\nstartpage\r\ngsave mysetup concat colspRefresh\r\n");
    }
  }
  if (index == PSINJECT_ENDSETUP) {
    uint32_t on = 0;
    int32_t w = 0, h = 0;
    // The flag and both sizes must be readable before anything is written. A 600 by 400 size gives
    // [600 400] with direction 1; 400 by 600 gives direction 0.
    if (ReadSetting("$IntUserSize", kPsFlag, &on, sizeof on) && on &&
        ReadSetting("$IntUserPtWidth", kPsS32, &w, sizeof w) && ReadSetting("$IntUserPtHeight", kPsS32, &h, sizeof h)) {
      std::snprintf(text_, sizeof text_,
                    "/Custom /ProcSet findresource dup /setinsertsheet known {\r\n    /setinsertsheet get 2 dict "
                    "dup\r\n    /ManualPageSize [%ld %ld] put\r\n    dup /ManualDirection %d put\r\n    exch exec "
                    "pop\r\n}{pop} ifelse",
                    long(w), long(h), uint32_t(w) >= uint32_t(h) ? 1 : 0);
      char code[sizeof text_];
      std::memcpy(code, text_, sizeof code);
      InsertNonPPDFeature("IntManualSize", "Custom", code);
    }
  }
  // The two points belong together: the end of the prolog defines the procedure and the end of
  // each page setup may call it. With "None" neither happens.
  if (index == PSINJECT_ENDPROLOG || index == PSINJECT_ENDPAGESETUP) {
    char rotation[64] = {};
    if (ReadSetting("$ImageRotation", kPsKeyword, rotation, sizeof rotation)) {
      if (index == PSINJECT_ENDPROLOG && std::strcmp(rotation, "None") != 0) {
        InsertResource("OEMVerticalRotation 1.0 0",
                       "/VerticalRotation{2 dict begin/OrgY exch def/OrgX exch def mysetup 180 matrix\r\nrotate "
                       "matrix concatmatrix dup 4 OrgX put dup 5 OrgY put mysetup matrix\r\ninvertmatrix concat "
                       "concat end}bind def");
      } else if (index == PSINJECT_ENDPAGESETUP) {
        short o = Dm(dmNow_).dmOrientation;
        bool rotate = std::strcmp(rotation, "All") == 0 || (std::strcmp(rotation, "PortOnly") == 0 && o == 1) ||
                      (std::strcmp(rotation, "LandOnly") == 0 && o == 2);
        if (rotate) RotationOrigin();
      }
    }
  }
  if (index == PSINJECT_ENDSETUP) {
    uint32_t off = 0;
    if (ReadSetting("$DisableFrameNup", kPsFlag, &off, sizeof off) && off)
      InsertNonPPDFeature("FrameNup", "False", "/framenup where {pop /framenup false store} if");
    char where[64] = {};
    if (ReadSetting("$BindMarginLocation", kPsKeyword, where, sizeof where) && std::strcmp(where, "None") != 0) {
      struct Edge {
        const char *a, *b;
        int front, back;
      };
      // Front and back codes are mirrored, because the same paper edge lies on the opposite side
      // once the sheet is turned: "LeftSef" gives 3 in front and 4 behind.
      static const Edge kEdges[] = {{"TopSef", "TopLef", 1, 2},
                                    {"BottomSef", "BottomLef", 2, 1},
                                    {"LeftSef", "LeftLef", 3, 4},
                                    {"RightSef", "RightLef", 4, 3}};
      int front = 0, back = 0;
      for (const Edge &e : kEdges)
        if (std::strcmp(where, e.a) == 0 || std::strcmp(where, e.b) == 0) {
          front = e.front;
          back = e.back;
        }
      int32_t fw = 0, bw = 0;
      if (ReadSetting("$BindMarginFrontWidth", kPsS32, &fw, sizeof fw) &&
          ReadSetting("$BindMarginBackWidth", kPsS32, &bw, sizeof bw)) {
        MultiUnitValue f, b;
        // The settings are in micrometres and the procedure gets millimetres, so 5000 stands for 5
        // mm. The argument is front code, front width, back code, back width.
        f.Set(uint32_t(fw), kUnitMicrometre);
        b.Set(uint32_t(bw), kUnitMicrometre);
        char fs[64], bs[64], arg[200];
        f.Format(fs, sizeof fs, 3, kUnitMillimetre);
        b.Format(bs, sizeof bs, 3, kUnitMillimetre);
        std::snprintf(arg, sizeof arg, "%d %s %d %s", front, fs, back, bs);
        InsertProcSetCall("ImageShift", "setimageshift", arg);
      }
    }
    uint32_t saddle = 0;
    int32_t sw = 0;
    if (ReadSetting("$SaddleMargin", kPsFlag, &saddle, sizeof saddle) && saddle &&
        ReadSetting("$SaddleMarginWidth", kPsS32, &sw, sizeof sw)) {
      MultiUnitValue v;
      v.Set(uint32_t(sw), kUnitMicrometre);
      char s[64];
      v.Format(s, sizeof s, 3, kUnitMillimetre);
      InsertProcSetCall("SignatureImageShift", "setsignatureimageshift", s);
    }
  }
  if (index == kInjectNewSheetBegin) {
    // With one page per side the value is 1 for anything but portrait. With more it follows
    // rotateEligible_: 2 portrait pages give 1, 4 pages give 0.
    int value = (pagesPerSide_ == 1 && Dm(dmNow_).dmOrientation != 1) || (pagesPerSide_ != 1 && rotateEligible_);
    char arg[16];
    std::snprintf(arg, sizeof arg, "%d", value);
    InsertProcSetCall("PaperOrientation", "setpaperorientation", arg);
  }
  if (index == PSINJECT_BEGINSETUP) {
    uint32_t on = 0;
    if (ReadSetting("$ColorBalanceAdjustment", kPsFlag, &on, sizeof on) && on) {
      static const char *const kColours[] = {"Cyan", "Magenta", "Yellow", "Black"};
      static const char *const kLevels[] = {"High", "Middle", "Low"};
      for (const char *c : kColours)
        for (const char *l : kLevels) {
          char keyword[64], arg[64];
          // The keyword is put together from colour and level, for example
          // "$ColorDensity_CyanHigh", and a value of 3 is sent as "/Cyan/High 3".
          std::snprintf(keyword, sizeof keyword, "$ColorDensity_%s%s", c, l);
          uint32_t v = 0;
          // A density that cannot be read is left out rather than guessed.
          if (!ReadSetting(keyword, kPsU32, &v, sizeof v)) continue;
          std::snprintf(arg, sizeof arg, "/%s/%s %d", c, l, int(v));
          InsertProcSetCall("ColorDensity", "setcolorbalance", arg);
        }
    }
  }
  if (index == PSINJECT_ENDSETUP) {
    char mode[64] = {};
    char a[256], b[256];
    // Both options must be readable, though just the second one's value is used: its current
    // choice is inserted again as a PPD feature.
    if (ReadSetting("$GraphicsMode", kPsKeyword, mode, sizeof mode) && std::strcmp(mode, "General") == 0 &&
        GetFeatureOption("KVRGBCorrection", a, sizeof a) && GetFeatureOption("KVRGBCCorrection", b, sizeof b))
      InsertPPDFeature("KVRGBCCorrection", b);
  }
}

// Runs one injection point. The inserted_ flag starts false for each command, so the begin and end
// markers pair up within it.
HRESULT PSProcServer::Command(DWORD index) {
  inserted_ = false;
  // The devmode may have been replaced since the last page, so the reader is pointed at the
  // current one before any setting is read.
  if (index == PSINJECT_BEGINDEFAULTS || index == PSINJECT_BEGINPAGESETUP) dm_.Point(GetPrivateDevmode());
  if (index == PSINJECT_DOCSUPPLIEDRES) {
    for (int i = 0; i < resourceCount_; ++i) {
      // These are continuation lines of a document comment, so they are written directly, without
      // the markers InsertText would put in front.
      WriteText("%%+ procset ");
      WriteText(resources_[i]);
      WriteText("\r\n");
    }
    return S_OK;
  }
  // Counting comes first because the calls below depend on newSheet_. The flag keeps its value
  // until the next page's setup, so the start and end of one page's setup agree on it.
  if (index == PSINJECT_BEGINPAGESETUP) PageAccounting();
  if (newSheet_ && index == PSINJECT_BEGINPAGESETUP) Features(kInjectNewSheetBegin);
  if (newSheet_ && index == PSINJECT_ENDPAGESETUP) Features(kInjectNewSheetEnd);
  Features(index);
  // Closes the dictionary that the first InsertResource left open. It must follow Features, which
  // inserts the resource at this same point, and come before the end marker.
  if (index == PSINJECT_ENDPROLOG && resourceCount_ > 0) WriteText("end\r\n");
  if (inserted_) WriteText("%-OEMPluginInsertEnd\r\n");
  return S_OK;
}

}  // namespace kvps
