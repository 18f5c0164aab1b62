// The edit kind: shows a number or a text setting and turns what the user
// typed into a value, with fixed decimals, millimetre/inch conversion,
// display scales and character checks.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/encipher.h"
#include "core/resstr.h"
#include "ui/kinds/kinds.h"
#include "win/host.h"

namespace {

// Moves a setting between its stored value and the text of an edit control. Activating the page
// limits the control, shows the setting and attaches a small record that later messages look up.
// Losing focus, leaving the page or an input check reads the text, checks and parses it, converts
// it back and hands it to uiKindSetValue; a value that is not stored makes the control show the
// setting again. Live controls also store on each EN_CHANGE. The unit conversion rewrites the
// decimals and the decimal flag inside the shared edit info, so display has to come before typed
// text is parsed.
constexpr DWORD kNumberAllow1[] = {9219, 0}, kNumberAllow2[] = {9233, 0};

UiEditInfo *InfoOf(const void *param) {
  auto *p = static_cast<const UiEditParam *>(param);
  return p ? p->info : nullptr;
}

UiEditData *DataOf(MsgInfo *ctx, const UiIdTbl *row) {
  // The record is found by window and control ID. It is null until uiEditSetActive attaches one,
  // so callers have to test it.
  return static_cast<UiEditData *>(uiTabGetCtlKeepDataX(0, ctx->window, row->controlId, 0));
}

bool IsSigned(const UiEditInfo *info) { return (info->flags & UI_EDIT_SIGNED) != 0; }

int Decimals(const UiEditInfo *info) {
  // Both the flag and a format are needed; otherwise the number is treated as whole.
  return (info->flags & UI_EDIT_DECIMAL) && info->format ? int(info->format->decimals) : 0;
}

LONG Pow10(int n) {
  LONG p = 1;
  // The cap at nine keeps the result in a 32-bit LONG: 10^9 fits, 10^10 would not.
  for (int i = 0; i < n && i < 9; ++i) p *= 10;
  return p;
}

// Stored to displayed (2) or back (1): the scale, then the unit.
LONG ToDisplay(HWND dialog, WORD id, WORD type, LONG v, UiEditInfo *info) {
  if (!info->format) return v;
  if (info->format->scale) uiCalcSetData(2, id, 0, v, &v);
  if (info->flags & UI_EDIT_MMINCH) uiEdit_ChangeMMorInch(dialog, 2, id, type, v, &v, info);
  return v;
}
LONG ToStored(HWND dialog, WORD id, WORD type, LONG v, UiEditInfo *info) {
  if (!info->format) return v;
  // The reverse order of ToDisplay: the unit was applied last for display, so it has to come off
  // first, before the scale is undone.
  if (info->flags & UI_EDIT_MMINCH) uiEdit_ChangeMMorInch(dialog, 1, id, type, v, &v, info);
  if (info->format->scale) uiCalcSetData(1, id, 0, v, &v);
  return v;
}


}  // namespace

// Converts for a fixed set of setting IDs and also refreshes the decimals in info. An ID outside
// the set returns 0 with the value passed through unchanged, so callers can use the result either
// way.
int uiEdit_ChangeMMorInch(HWND dialog, int direction, WORD id, WORD, LONG value, LONG *result, UiEditInfo *info) {
  if (!result) return 0;
  *result = value;
  WORD unit = uiData_GetDspUnit(uiGetUiData(dialog));
  // For these IDs only the low 16 bits hold the measure to convert; for the two IDs on the next
  // line the whole value does.
  bool lowWord = id == 268 || id == 269 || id == 324 || (id >= 1825 && id <= 1828);
  bool whole = id == 460 || id == 461;
  if (!lowWord && !whole) return 0;
  int decimals = 0;
  uiGetMmInchDotPos(id, unit, &decimals);
  // This writes to the format that info points to, which Decimals reads later when text is built
  // or parsed.
  if (info && info->format) info->format->decimals = DWORD(decimals);
  auto convert = [&](LONG v) { return direction == 1 ? uiInchToMMByDdmId(v) : uiMMToInchByDdmId(v, id); };
  // The edit shows and reads the decimals its limits are written with:
  // paper margins in tenths of a millimetre show one even in millimetres.
  if (lowWord && info)
    info->flags = decimals > 0 ? WORD(info->flags | UI_EDIT_DECIMAL) : WORD(info->flags & ~UI_EDIT_DECIMAL);
  // Unit 0 needs no conversion, but the decimals and the flag above had to be set first, because
  // they depend on the unit too.
  if (!unit) return 1;
  if (whole) {
    *result = convert(value);
  } else {
    // The high word is carried over untouched. With 0x00020064, convert receives 0x64 (100), and
    // its result, cut to 16 bits, is joined to 0x00020000 again.
    DWORD v = DWORD(value);
    *result = LONG((v & 0xFFFF0000u) | (DWORD(convert(LONG(v & 0xFFFF))) & 0xFFFFu));
  }
  return 1;
}

// Parses a decimal text into an integer scaled by 10^decimals, without floating point and so
// without rounding. With two decimals "12.5" gives i = 12 and f = 5, padded to 50, and the result
// is 1250. Returns 0, or -2 with *value left unchanged.
int uiEditGetFloatData(const char *text, WORD flags, int decimals, LONG *value) {
  if (!text || !value || decimals < 0 || decimals > 9) return -2;
  std::string s(text);
  // The sign is kept apart from the integer part, since "-0.5" has an integer part of 0 that could
  // not carry the minus. With one decimal it becomes (10 * 0 + 5) * -1 = -5.
  LONG sign = 1;
  if (!s.empty() && s[0] == '-') {
    sign = -1;
    s.erase(0, 1);
  }
  size_t dot = s.find('.');
  std::string ip = s.substr(0, dot), fp = dot == std::string::npos ? "" : s.substr(dot + 1);
  if (fp.find('.') != std::string::npos) return -2;
  LONG i = 0, f = 0;
  // An empty integer part counts as 0 when a fraction follows, so ".5" is accepted while an empty
  // text, "-" and "." are refused.
  if (ip.empty() ? fp.empty() : !uiComAtoDW(ip.c_str(), &i)) return -2;
  if (i < 0) return -2;
  int digits = int(fp.size());
  if (digits) {
    if (!uiComAtoDW(fp.c_str(), &f) || f < 0) return -2;
    // More digits than the format has are an error unless the lenient flag is set; then they are
    // cut, not rounded.
    if (digits > decimals) {
      if (!(flags & UI_EDIT_LENIENT) || digits > 18) return -2;
      // Cut the extra digits, keeping the leading ones.
      long long ff = 0;
      // With two decimals "1.2345" builds 2, then 23, so the value becomes 123.
      for (int k = 0; k < decimals; ++k) ff = ff * 10 + (fp[size_t(k)] - '0');
      f = LONG(ff);
      digits = decimals;
    }
  }
  // Pad the fraction to the format's decimals.
  for (int k = digits; k < decimals; ++k) f *= 10;
  // Snaps the first decimal to 0 or 5: 1 to 4 become 0, 6 to 9 become 5, and 0 and 5 stay. Later
  // digits are kept. With two decimals "3.72" has f = 72, d = 7 and rest = 2, so f becomes 52 and
  // the value 352.
  if ((flags & UI_EDIT_HALVES) && decimals > 0) {
    LONG unitDigit = Pow10(decimals - 1);
    LONG d = f / unitDigit, rest = f % unitDigit;
    if (d >= 1 && d <= 4) f = rest;
    else if (d >= 6 && d <= 9) f = 5 * unitDigit + rest;
  }
  // The product is formed in 64 bits because 10^9 times a large integer part overflows a LONG. At
  // most it is about 2.1 * 10^18, which still fits, so the range test below sees the true value.
  long long v = (static_cast<long long>(Pow10(decimals)) * i + f) * sign;
  if (v > 0x7FFFFFFFLL || v < -0x7FFFFFFFLL - 1) return -2;
  *value = LONG(v);
  return 0;
}

// Turns the current setting into text and writes it to the control. Returns 1 only when a text was
// written for an offered setting; a setting that is not offered blanks the control and gives 0.
int uiEditSetNowDataToControl(MsgInfo *ctx, const UiIdTbl *row, UiEditInfo *info) {
  HWND ctl = uiKindControl(ctx, row);
  UiDmData *d = ctl ? uiGetNowDmData(ctx->window, row) : nullptr;
  if (!d || !info) return 0;
  if (!uiKindOffered(ctx, row)) {
    SetWindowTextW(ctl, u"");
    return 0;
  }
  std::u16string text;
  if (info->flags & UI_EDIT_NUMBER) {
    // This has to run before the flag and the decimals are read below, because the unit conversion
    // inside it can change both.
    LONG v = ToDisplay(ctx->window, d->id, d->type, LONG(cdmDmConvertDWORD(d->type, d->value)), info);
    if (info->flags & UI_EDIT_DECIMAL) {
      WCHAR buf[32] = {};
      if (!uiCom_FloatNumtoStr(buf, 32, Decimals(info), IsSigned(info), UI_EDIT_DECIMAL, v)) return 0;
      text = buf;
    } else {
      LPWSTR s = nullptr;
      // A signed value is sign-extended to pointer width. An unsigned one goes through DWORD, so
      // the bits of -1 print as 4294967295 and the upper half stays zero in a 64-bit build.
      if (!uiNumtoStr(&s, 0, IsSigned(info), d->type, ULONG_PTR(IsSigned(info) ? ULONG_PTR(LONG_PTR(v)) : DWORD(v))))
        return 0;
      text = s;
      free(s);
    }
  } else {
    auto stored = reinterpret_cast<LPCWSTR>(d->value);
    // A stored text that does not decode is shown as it is stored. The decoded copy belongs to
    // this function and is freed once text holds it.
    if (info->flags & UI_EDIT_CIPHER) {
      LPWSTR plain = nullptr;
      if (stored && kvlib_EncodeOrDecodeData(2, stored, &plain) && plain) {
        text = plain;
        free(plain);
      } else if (stored) {
        text = stored;
      }
    } else if (stored) {
      text = stored;
    }
  }
  SetWindowTextW(ctl, text.c_str());
  if (uiGetEnable(ctx)) uiCheckFuncConst(ctx->window, row, nullptr);
  return 1;
}

// Reads and checks the control's text without storing anything. Returns 0 when *value is usable,
// -2 when the input is refused and -1 when it could not be read. The caller frees *text after each
// of these, including -2. For a text setting *value points into *text, so that buffer has to stay
// alive until the value has been stored.
int uiEditGetInputData(MsgInfo *ctx, const UiIdTbl *row, ULONG_PTR *value, LPWSTR *text, UiEditInfo *info,
                       DWORD check) {
  if (text) *text = nullptr;
  HWND ctl = uiKindControl(ctx, row);
  UiDmData *d = ctl ? uiGetNowDmData(ctx->window, row) : nullptr;
  if (!d || !info || !value || !text) return -1;
  LONG minimum = 0, maximum = 0;
  if (!uiGetMinMax(ctx, row, &minimum, &maximum)) return -1;
  int len = GetWindowTextLengthW(ctl);
  // Too long a text is refused before the buffer exists, so *text is still null on this path.
  if (len < 0 || DWORD(len) > info->maxText) return -2;
  auto *t = static_cast<LPWSTR>(calloc(size_t(info->maxText) + 2, sizeof(WCHAR)));
  if (!t) return -1;
  GetWindowTextW(ctl, t, int(info->maxText) + 1);
  *text = t;
  // Two bytes for each character plus room for the terminator.
  size_t bytes = size_t(info->maxText) * 2 + 2;
  std::string ansi(bytes, '\0');
  uiComWideCharToMultiByte_forDeviceUI(t, ansi.data(), int(bytes));
  // Cuts the buffer to what the conversion wrote, so that ansi.size() is the length in bytes of
  // the device code page.
  ansi.resize(strlen(ansi.c_str()));
  HMODULE res = resource_get_hInstance();
  auto charsPass = [&](const DWORD *a1, const DWORD *a2, const DWORD *d1, const DWORD *d2, WORD flags, int dec) {
    BYTE *r1 = uiComMakeCharTable(res, a1), *r2 = uiComMakeCharTable(res, a2);
    BYTE *x1 = uiComMakeCharTable(res, d1), *x2 = uiComMakeCharTable(res, d2);
    int ok = uiIsStr(t, r1, r2, x1, x2, flags, dec);
    free(r1), free(r2), free(x1), free(x2);
    return ok != 0;
  };
  if (info->flags & UI_EDIT_NUMBER) {
    LONG v = 0;
    // A zero check skips only the character test; the text still has to parse.
    bool ok = !check || charsPass(kNumberAllow1, kNumberAllow2, nullptr, nullptr, info->flags, Decimals(info));
    if (ok) {
      if (info->flags & UI_EDIT_DECIMAL)
        ok = uiEditGetFloatData(ansi.c_str(), info->flags, Decimals(info), &v) == 0;
      else
        ok = uiComAtoDW(ansi.c_str(), &v) != 0;
    }
    // A number that does not parse goes on as out of range, so that the
    // value path names the range.
    if (!ok) v = ToDisplay(ctx->window, d->id, d->type, maximum + 1, info);
    *value = ULONG_PTR(LONG_PTR(v));
    return 0;
  }
  if (check) {
    const UiCharRule *r = info->rule;
    bool ok = !r || charsPass(r->allow1, r->allow2, r->deny1, r->deny2, info->flags, 0);
    // Text limits count bytes, not characters: five two-byte characters have length 10 here.
    LONG n = LONG(ansi.size());
    // With the lenient flag an empty text passes even when the minimum is above zero.
    if (ok && !(n == 0 && (info->flags & UI_EDIT_LENIENT))) ok = n >= minimum && n <= maximum;
    if (!ok) {
      *value = 0;
      return -2;
    }
  }
  *value = reinterpret_cast<ULONG_PTR>(t);
  return 0;
}

namespace {

void ErrMsgWindow(MsgInfo *ctx, const UiIdTbl *row, UiEditInfo *info, UiEditData *data) {
  // Nothing is shown without a message ID. The showingError flag stays set while the message is
  // up, so a further refusal for the same control in that time returns here and opens no second
  // message.
  if (!info->rule || info->rule->messageId == UI_NONE || (data && data->showingError)) return;
  if (data) data->showingError = 1;
  WORD id = uiTab_GetNowFuncID(ctx->window, row);
  std::u16string name;
  SELECT_ITEM_INFO *si = uiGetNowSelInfo(ctx->window, row);
  if (si && cdmGetSelectFuncName(si)) name = cdmGetSelectFuncName(si);
  LONG minimum = 0, maximum = 0;
  uiGetMinMax(ctx, row, &minimum, &maximum);
  DWORD msgId = info->rule->messageId;
  LPWSTR text = nullptr;
  // The letters have to match the arguments in number and order: s takes the name, d a number. IDs
  // without a case leave text null and are shown directly by ID below.
  switch (msgId) {
    case 425:
      uiMakeMsg(nullptr, &text, 1022, msgId, "sdddd", name.c_str(), minimum, maximum, maximum, maximum / 2);
      break;
    case 445:
    case 447:
    case 743:
      uiMakeMsg(nullptr, &text, 1022, msgId, "sdd", name.c_str(), minimum, maximum);
      break;
    case 737:
      uiMakeMsg(nullptr, &text, 1022, msgId, "sd", name.c_str(), maximum);
      break;
    case 738:
      // Setting 5147 is announced with a lower limit of 1, whatever uiGetMinMax returned.
      uiMakeMsg(nullptr, &text, 1022, msgId, "sdd", name.c_str(), id == 5147 ? LONG(1) : minimum, maximum);
      break;
    default:
      break;
  }
  if (text)
    uiMsgWindow(ctx->window, 265, nullptr, MB_OK | MB_ICONWARNING, UI_NONE, text);
  else
    uiMsgWindow(ctx->window, 265, nullptr, MB_OK | MB_ICONWARNING, msgId, nullptr);
  free(text);
  if (data) data->showingError = 0;
}

}  // namespace

// Commits what the control shows. The result tells the caller what happened: UI_SET_REFUSED is the
// one that keeps a page open in uiEdit, while UI_SET_FAILED does not.
int uiEditKillChange(MsgInfo *ctx, UINT, const UiIdTbl *row, UiEditInfo *info, DWORD check) {
  HWND ctl = uiKindControl(ctx, row);
  UiDmData *d = ctl ? uiGetNowDmData(ctx->window, row) : nullptr;
  if (!d || !info) return UI_SET_FAILED;
  // A disabled control is neither read nor stored.
  if (!IsWindowEnabled(ctl)) return 3;
  ULONG_PTR value = 0;
  LPWSTR text = nullptr;
  int r = uiEditGetInputData(ctx, row, &value, &text, info, check);
  if (r == -1) {
    // Nothing was stored: the control shows the setting again.
    uiEditSetNowDataToControl(ctx, row, info);
    free(text);
    return UI_SET_FAILED;
  }
  if (r == -2) {
    ErrMsgWindow(ctx, row, info, DataOf(ctx, row));
    // Focus goes back to the control after the message so that the user can correct the entry; the
    // old setting is then shown again in place of the refused text.
    SetFocus(ctl);
    uiEditSetNowDataToControl(ctx, row, info);
    uiSetUpDateMsgInfo(ctx, 1, nullptr, row);
    free(text);
    return UI_SET_REFUSED;
  }
  LPWSTR cipher = nullptr;
  if (info->flags & UI_EDIT_NUMBER) {
    // A number that did not parse arrives as maximum + 1 in display form and takes the same way
    // back as a typed one.
    LONG v = ToStored(ctx->window, d->id, d->type, LONG(LONG_PTR(value)), info);
    value = IsSigned(info) ? ULONG_PTR(LONG_PTR(v)) : ULONG_PTR(DWORD(v));
  } else if ((info->flags & UI_EDIT_CIPHER) && text && text[0]) {
    if (!kvlib_EncodeOrDecodeData(1, text, &cipher) || !cipher) {
      free(text);
      return UI_SET_FAILED;
    }
    value = reinterpret_cast<ULONG_PTR>(cipher);
  }
  // The value may point into text or cipher, so both are freed only after this call.
  int set = uiKindSetValue(ctx, row, value);
  if (set != UI_SET_STORED) {
    uiEditSetNowDataToControl(ctx, row, info);
    if (set == UI_SET_REFUSED) SetFocus(ctl);
  }
  free(cipher);
  free(text);
  return set;
}

// Prepares the control when its page becomes active. It may run again for the same control, in
// which case the attached record is reused. Returns 0 when no record could be attached.
int uiEditSetActive(MsgInfo *ctx, const UiIdTbl *row, UiEditInfo *info) {
  HWND ctl = uiKindControl(ctx, row);
  if (!ctl || !info) return 0;
  WCHAR cls[16] = {};
  GetClassNameW(ctl, cls, 16);
  // A combo box takes its limit through CB_LIMITTEXT, an edit control through EM_LIMITTEXT, so the
  // window class decides which message is sent.
  bool combo = std::u16string(cls) == u"ComboBox" || std::u16string(cls) == u"COMBOBOX";
  SendMessageW(ctl, combo ? CB_LIMITTEXT : EM_LIMITTEXT, WPARAM(info->maxText), 0);
  uiEditSetNowDataToControl(ctx, row, info);
  UiEditData *data = DataOf(ctx, row);
  if (!data) {
    // Zeroed memory gives null text pointers and cleared flags, which the free calls and the flag
    // tests elsewhere rely on.
    data = static_cast<UiEditData *>(calloc(1, sizeof(UiEditData)));
    if (!data) return 0;
    // Once attached, the record is released by uiEditFreeEditData; if attaching fails it has to be
    // freed here.
    if (uiTabAddCtlKeepDataX(0, ctx->window, row->controlId, 0, data) != 0) {
      free(data);
      return 0;
    }
  }
  // A live text takes back a refused keystroke to what the control shows now.
  int len = GetWindowTextLengthW(ctl);
  std::u16string shown(size_t(len > 0 ? len : 0) + 1, u'\0');
  GetWindowTextW(ctl, shown.data(), len + 1);
  free(data->lastGood);
  data->lastGood = uiComDupString(shown.c_str());
  return 1;
}

void uiEditFreeEditData(MsgInfo *ctx, const UiIdTbl *row) {
  if (!ctx || !row) return;
  UiEditData *data = DataOf(ctx, row);
  // PSN_APPLY or PSN_RESET can arrive after PSN_KILLACTIVE has already released the record, so
  // finding none is normal.
  if (!data) return;
  free(data->committed);
  free(data->lastGood);
  free(data);
  uiTabDelCtlKeepDataX(0, ctx->window, row->controlId, 0);
}

namespace {

// Stores a live text on each change and remembers the last one that was stored, so that an
// overlong entry can be undone.
int EnChange(MsgInfo *ctx, const UiIdTbl *row, UiEditInfo *info) {
  static bool bEnchange = false;
  UiEditData *data = DataOf(ctx, row);
  HWND ctl = uiKindControl(ctx, row);
  // The static flag is shared by all edit controls. It stops the EN_CHANGE that uiEditKillChange
  // causes by rewriting the control from entering this function again.
  if (!data || !ctl || bEnchange) return 0;
  int len = GetWindowTextLengthW(ctl);
  std::u16string text(size_t(len > 0 ? len : 0) + 1, u'\0');
  GetWindowTextW(ctl, text.data(), len + 1);
  text.resize(size_t(len > 0 ? len : 0));
  LONG minimum = 0, maximum = 0;
  // Without readable limits the control's own maximum is the limit.
  if (!uiGetMinMax(ctx, row, &minimum, &maximum) || maximum <= 0) maximum = LONG(info->maxText) * 2;
  std::string ansi(text.size() * 2 + 2, '\0');
  uiComWideCharToMultiByte_forDeviceUI(text.c_str(), ansi.data(), int(ansi.size()));
  LONG bytes = LONG(strlen(ansi.c_str()));
  // Both limits matter: five two-byte characters make 10 bytes and exceed a maximum of 8, although
  // a maxText of 8 characters would allow them.
  if (bytes > maximum || DWORD(text.size()) > info->maxText) {
    // Too long: the keystroke is taken back.
    SetWindowTextW(ctl, data->lastGood ? data->lastGood : u"");
    return 0;
  }
  int r = uiKindSetValue(ctx, row, reinterpret_cast<ULONG_PTR>(text.c_str()));
  // Only a stored text becomes the one to fall back to.
  if (r == UI_SET_STORED) {
    free(data->lastGood);
    data->lastGood = uiComDupString(text.c_str());
  }
  // A field with unit conversion is also committed through the full path, but only while the user
  // is typing in it; changes written by the program lack the focus.
  if ((info->flags & UI_EDIT_MMINCH) && IsWindowEnabled(ctl) && GetFocus() == ctl) {
    bEnchange = true;
    uiEditKillChange(ctx, WM_COMMAND, row, info, 1);
    bEnchange = false;
  }
  return 0;
}

}  // namespace

// Routes page notifications first, then window messages, to the functions above. For leaving the
// page and for an input check, 1 means refused.
int uiEdit(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  UiEditInfo *info = InfoOf(param);
  if (!uiKindControl(ctx, row) || !info) return 0;
  if (info->flags & UI_EDIT_CIPHER && !(info->flags & UI_EDIT_NUMBER) && (info->flags & UI_EDIT_LIVE)) {
    // Live enciphered texts keep a committed form the host cannot size yet.
    HostStub("uiEdit live enciphered text");
    return 0;
  }
  BYTE checks = BYTE(info->checks);
  switch (uiKindNotifyCode(msg, lParam)) {
    case UINT(PSN_SETACTIVE):
      return uiEditSetActive(ctx, row, info) ? 0 : -1;
    case UINT(PSN_KILLACTIVE): {
      int refuse = 0;
      // Cancel discards the typed text, so nothing is checked or stored.
      if (uiGetDialogButtonKind(ctx) != LONG(UI_BTN_CANCEL))
        refuse = uiEditKillChange(ctx, msg, row, info, checks & UI_CHECK_KILLACTIVE) == UI_SET_REFUSED ? 1 : 0;
      uiEditFreeEditData(ctx, row);
      return refuse;
    }
    case UINT(PSN_RESET):
    case UINT(PSN_APPLY):
      uiEditFreeEditData(ctx, row);
      return 0;
    default:
      break;
  }
  switch (msg) {
    case WM_COMMAND: {
      UiEditData *data = DataOf(ctx, row);
      if (HIWORD(wParam) == EN_KILLFOCUS) {
        // Without a record the page is not active yet or has been left, and a late loss of focus
        // must not store anything.
        if (data && !data->busy) uiEditKillChange(ctx, msg, row, info, checks & UI_CHECK_KILLFOCUS);
        return 0;
      }
      if (HIWORD(wParam) == EN_CHANGE) {
        if (info->flags & UI_EDIT_LIVE) EnChange(ctx, row, info);
        return 0;
      }
      return 1;
    }
    case UIM_UPDATEDISPLAY:
      if (!uiGetUpDateIdTblPtr(ctx)) return 0;
      // The live control that caused the update already shows its text; writing it again would
      // move the caret while the user types.
      if ((info->flags & UI_EDIT_LIVE) && uiGetUpDateIdTblPtr(ctx) == row) return 0;
      uiEditSetNowDataToControl(ctx, row, info);
      return 0;
    case UIM_RESTOREDATA:
      uiEditSetNowDataToControl(ctx, row, info);
      return 0;
    case UIM_CHECKINPUT:
      return uiEditKillChange(ctx, msg, row, info, checks & UI_CHECK_INPUT) == UI_SET_REFUSED ? 1 : 0;
    default:
      return 0;
  }
}
