// List boxes and combo boxes: one implementation with a kind index (0 list
// box, 1 combo box) that picks each step's window message. A list shows
// the allowed items of one setting (normal display) or one line per
// setting of the row (many display).
#include <cstdlib>
#include <string>

#include "core/cdm.h"
#include "core/resstr.h"
#include "ddm_access.h"
#include "ui/const/cnst.h"
#include "ui/fw/fwinternal.h"
#include "ui/kinds/kinds.h"
#include "win/host.h"

namespace {

// Shows a printer setting in a list box or combo box and stores what the user picks there.
// uiListBox and uiComboBox hand their messages to uiLbCbMessage with the kind index, which Send
// and M turn into the right window message. Display runs through uiLbCbDspApply, which fills and
// selects lines by way of NormalDisp, ManyDisp or a custom fill. A choice runs the other way: the
// line's text is mapped back to a setting or item, because left-out or sorted lines make line
// numbers differ from item indexes, and the value then goes to uiKindSetValue. A refused value
// leads back to uiLbCbDspApply, so the control shows the stored state again.
struct UiLbCbCmd {
  UINT list, combo;
};
// Each pair holds the same operation for both kinds. kSelNotify holds notification codes rather
// than messages; for a combo box it is CBN_SELENDOK, which is sent when a choice is accepted and
// not when the list is cancelled.
constexpr UiLbCbCmd kSelectString{LB_SELECTSTRING, CB_SELECTSTRING}, kAdd{LB_ADDSTRING, CB_ADDSTRING},
    kSetData{LB_SETITEMDATA, CB_SETITEMDATA}, kGetText{LB_GETTEXT, CB_GETLBTEXT},
    kGetCur{LB_GETCURSEL, CB_GETCURSEL}, kGetTextLen{LB_GETTEXTLEN, CB_GETLBTEXTLEN},
    kReset{LB_RESETCONTENT, CB_RESETCONTENT}, kSetCur{LB_SETCURSEL, CB_SETCURSEL},
    kSelNotify{LBN_SELCHANGE, CBN_SELENDOK};
// Indexed by kind. NormalDisp tests this style because a sorted control moves lines while it is
// being filled.
constexpr DWORD kSortStyle[2] = {LBS_SORT, CBS_SORT};
// The same list goes to uiCreatePicList and uiDestroyPicList, so it must hold each icon number
// ItemData asks for and end with UI_PICEND.
constexpr DWORD kPicIcons[] = {859, 384, 252, 253, UI_PICEND};

UINT M(const UiLbCbCmd &c, int index) { return index ? c.combo : c.list; }

// Items or settings with these two actions get no line. CNST_ACT_GREYSHOWN is deliberately not
// among them: ManyDisp still gives such a setting a line, with a substitute text.
bool Greyed(WORD a) { return a == CNST_ACT_GREY || a == CNST_ACT_HIDE; }

// The part of an item name before its last carriage return.
std::u16string uiLbCbCutStr(LPCWSTR name) {
  // A null name counts as an empty one, so callers may pass a lookup result straight in.
  std::u16string s = name ? name : u"";
  size_t cr = s.rfind(u'\r');
  // "A\rB\rC" gives "A\rB"; the part after the last carriage return is what uiHelpText displays. A
  // name without one is returned whole.
  return cr == std::u16string::npos ? s : s.substr(0, cr);
}

LRESULT Send(HWND ctl, const UiLbCbCmd &c, int index, WPARAM w, LPARAM l) {
  return SendMessageW(ctl, M(c, index), w, l);
}

// CB_ERR and CB_ERRSPACE have the same values as the list box codes, so one test serves both
// kinds.
bool IsErr(LRESULT r) { return r == LB_ERR || r == LB_ERRSPACE; }

// The colour a swatch shows: the stamp colour (setting 300) is a code, the
// user's own colour (code 8) lives in setting 1855; other settings hold it.
COLORREF SwatchColour(MsgInfo *ctx, WORD id, ULONG_PTR value) {
  if (id != 300) return COLORREF(value);
  if (value == 8) return COLORREF(ctl_GetDDMValue(ctx->devmode, ctx->printerData, 1855, DDM_TYPE_DWORD));
  // cdmStampColorGet needs somewhere to put a position; only the colour is used here.
  int position = -1;
  return cdmStampColorGet(WORD(value), &position);
}

// Gives the number stored with a line, which uiLbCbDrawItem reads back by the same flags: an icon
// handle for marks and on/off lists, a colour for swatches, otherwise 0. Marks take precedence
// over on/off, and on/off over swatches, so a change here needs the matching change in the
// drawing.
ULONG_PTR ItemData(MsgInfo *ctx, const UiLbCbParam *p, WORD id, WORD action, ULONG_PTR value) {
  if (p->flags & UI_LBCB_MARKS) {
    // The range test relies on the CNST_ACT_MIX10 to CNST_ACT_MIX13 values being consecutive.
    if (action == CNST_ACT_ERROR || (action >= CNST_ACT_MIX10 && action <= CNST_ACT_MIX13))
      return reinterpret_cast<ULONG_PTR>(uiGetCommonIcon(ctx, 859));
    if (action == CNST_ACT_WARNING || action == CNST_ACT_MARGIN)
      return reinterpret_cast<ULONG_PTR>(uiGetCommonIcon(ctx, 384));
    return 0;
  }
  if (p->flags & UI_LBCB_ONOFF) return reinterpret_cast<ULONG_PTR>(uiGetCommonIcon(ctx, value ? 253 : 252));
  if (p->flags & UI_LBCB_SWATCH) return SwatchColour(ctx, id, value);
  return 0;
}

// Adds the allowed items when rebuild is set, and otherwise only counts them to find the line to
// select. Answers 1 on success and 0 when data is missing, a message fails or the chosen item has
// no line.
int NormalDisp(MsgInfo *ctx, const UiIdTbl *row, const UiLbCbParam *p, int index, WORD rowAction, bool rebuild) {
  HWND ctl = uiKindControl(ctx, row);
  SELECT_ITEM_INFO *si = uiGetNowSelInfo(ctx->window, row);
  WORD id = uiTab_GetNowFuncID(ctx->window, row);
  LONG selected = uiTabGetDspSelItemPosByShowPos(ctx->window, row);
  bool editable = index == 1 && (p->flags & UI_LBCB_EDIT);
  // A negative position means that no item matches the value. Only a combo box with an edit field
  // may go on then, since a typed value need not be in the list.
  if (!ctl || !si || (selected < 0 && !editable)) return 0;
  LONG line = 0, selLine = -1;
  std::u16string selName;
  for (LONG i = 0; i < cdmGetSelectItemNum(si); ++i) {
    LPCWSTR name = cdmGetSelectItemName(si, i);
    if (!name) continue;
    WORD a = 0;
    if (uiTabGetItemConstAction(ctx->window, id, i, &a, nullptr) && Greyed(a)) continue;
    std::u16string text = uiLbCbCutStr(name);
    if (rebuild) {
      LRESULT at = Send(ctl, kAdd, index, 0, reinterpret_cast<LPARAM>(text.c_str()));
      if (IsErr(at)) return 0;
      // A sorted control answers with the place it chose, and the item data below must go to that
      // line rather than to the running count.
      line = LONG(at);
      if (!Greyed(rowAction)) {
        SELECT_ITEM_DATA *it = cdmGetSelectItemDevData(si, i);
        ULONG_PTR data = ItemData(ctx, p, id, a, it ? it->value : 0);
        // A zero needs no storing except for a swatch, where 0 is the colour black.
        if ((data || (p->flags & UI_LBCB_SWATCH)) && IsErr(Send(ctl, kSetData, index, WPARAM(line), LPARAM(data))))
          return 0;
      }
    }
    if (i == selected) {
      selLine = line;
      selName = text;
    }
    ++line;
  }
  // A greyed list shows no selection. LB_SETCURSEL with -1 answers LB_ERR even when it works, so
  // its result is not checked.
  if (index == 0 && Greyed(rowAction)) {
    Send(ctl, kSetCur, index, WPARAM(-1), 0);
    return 1;
  }
  // Without a matching line an editable combo box still succeeds, because uiLbCbDspApply puts the
  // value in its edit field afterwards.
  if (selLine < 0) return editable ? 1 : 0;
  LRESULT r = (GetWindowLongW(ctl, GWL_STYLE) & kSortStyle[index])
                  ? Send(ctl, kSelectString, index, WPARAM(-1), reinterpret_cast<LPARAM>(selName.c_str()))
                  : Send(ctl, kSetCur, index, WPARAM(selLine), 0);
  return IsErr(r) ? 0 : 1;
}

// One line per setting of the row: its name and the name of its choice.
int ManyDisp(MsgInfo *ctx, const UiIdTbl *row, const UiLbCbParam *p, int index) {
  HWND ctl = uiKindControl(ctx, row);
  if (!ctl) return 0;
  // Both bits together mean name, tab, value. ManyPosByText cuts at the same tab to get the name
  // back.
  bool tab = (p->lineFlags & 3) == 3;
  if (tab && index == 0 && p->tabStop) {
    int stop = p->tabStop;
    SendMessageW(ctl, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
  }
  // curLine stays -1 when the current setting has no line of its own, and then nothing is
  // selected.
  LONG current = uiTabGetDspPos(ctx->window, row), curLine = -1, lines = 0;
  for (LONG i = 0; i < LONG(row->itemCount); ++i) {
    SELECT_ITEM_INFO *si = uiGetPosSelInfo(ctx->window, row, i);
    UiDmData *d = uiGetPosDmData(ctx, row, i);
    if (!si || !d) continue;
    WORD a = 0;
    uiTabGetFuncConstAction(ctx->window, d->id, &a, nullptr);
    if (Greyed(a)) continue;
    WORD method = cdmGetSelMethod(si);
    if (method == 0) return 0;
    std::u16string name = (p->lineFlags & 1) && cdmGetSelectFuncName(si) ? cdmGetSelectFuncName(si) : u"";
    std::u16string value;
    // The real choice is replaced by string 5157, cut to 16 characters by the size of the buffer.
    if (a == CNST_ACT_GREYSHOWN) {
      WCHAR s[17] = {};
      LoadStringW(uiGetDlgHInst(ctx->window), 5157, s, 17);
      value = s;
    } else if (p->lineFlags & 2) {
      // For an input setting the value is a pointer to its text, not a number, and may be null.
      if (method == SELMETHOD_INPUT)
        value = d->value ? reinterpret_cast<LPCWSTR>(d->value) : u"";
      else
        value = uiLbCbCutStr(cdmGetSelectItemName(si, d->listPos));
    }
    std::u16string text = name + (tab ? u"\t" : u"") + value;
    LRESULT at = Send(ctl, kAdd, index, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (IsErr(at)) return 0;
    if (i == current) curLine = LONG(at);
    // An input setting's value is a pointer, so it must not reach ItemData as an on/off state or a
    // colour.
    if (method != SELMETHOD_INPUT) {
      ULONG_PTR data = ItemData(ctx, p, d->id, a, d->value);
      if (data && IsErr(Send(ctl, kSetData, index, WPARAM(at), LPARAM(data)))) return 0;
    }
    ++lines;
  }
  if (lines) {
    if (curLine >= 0) Send(ctl, kSetCur, index, WPARAM(curLine), 0);
    return 1;
  }
  // When each setting was skipped, one line with string 391 stands in for the empty list.
  WCHAR none[257] = {};
  LoadStringW(uiGetDlgHInst(ctx->window), 391, none, 257);
  return IsErr(Send(ctl, kAdd, index, 0, reinterpret_cast<LPARAM>(none))) ? 0 : 1;
}

// Brings the control in line with the stored setting. With rebuild the lines are filled anew,
// without it only the selection moves; forced empties even a control that has the partial flag.
// There must be no return between the two WM_SETREDRAW messages, or the control would stay frozen.
int uiLbCbDspApply(MsgInfo *ctx, const UiIdTbl *row, const UiLbCbParam *p, int index, bool rebuild, bool forced) {
  HWND ctl = uiKindControl(ctx, row);
  if (!ctl) return 0;
  SendMessageW(ctl, WM_SETREDRAW, FALSE, 0);
  bool many = p->style == UI_LBCB_MANY;
  // Texts in a many list and mark icons depend on the state of settings and constraints, so
  // reselecting a line would not be enough for them.
  if (many || (p->flags & UI_LBCB_MARKS)) rebuild = true;
  LRESULT top = -1;
  if (rebuild) {
    // The scroll position has to be read before the reset, which loses it. It stays -1 for combo
    // boxes and when nothing is refilled, which skips the scrolling below.
    if (index == 0) top = SendMessageW(ctl, LB_GETTOPINDEX, 0, 0);
    // An unforced partial control keeps its lines here, so that a custom fill still finds them;
    // the many branch empties the control itself.
    if (!(p->flags & UI_LBCB_PARTIAL) || forced) Send(ctl, kReset, index, 0, 0);
  }
  int ok = 1;
  // The field custom is read as a fill function here and as a draw function under
  // UI_LBCB_CUSTOMDRAW in uiLbCbMessage, so the flag must match the type of function stored there.
  if (p->flags & UI_LBCB_CUSTOMFILL) {
    auto fill = reinterpret_cast<UI_LBCBFILL>(p->custom);
    ok = fill ? fill(ctx, row, p, index) : 0;
  } else if (!many) {
    if (!uiGetNowSelInfo(ctx->window, row)) {
      EnableWindow(ctl, FALSE);
      ok = 0;
    } else if (uiGetEnable(ctx)) {
      WORD action = 0;
      if (uiCheckFuncConst(ctx->window, row, &action)) ok = NormalDisp(ctx, row, p, index, action, rebuild);
    }
  } else {
    // Partial replacement of lines is a refinement of the full rebuild.
    if ((p->flags & UI_LBCB_PARTIAL) && !forced) Send(ctl, kReset, index, 0, 0);
    ok = ManyDisp(ctx, row, p, index);
  }
  // This comes after the fill because resetting a combo box and selecting a line both change the
  // text of its edit field.
  if (index == 1 && (p->flags & UI_LBCB_EDIT) && p->edit && p->edit->info)
    uiEditSetNowDataToControl(ctx, row, p->edit->info);
  if (top >= 0) {
    LRESULT sel = SendMessageW(ctl, LB_GETCURSEL, 0, 0);
    RECT rc{};
    GetClientRect(ctl, &rc);
    LRESULT h = SendMessageW(ctl, LB_GETITEMHEIGHT, 0, 0);
    LONG visible = h > 0 ? LONG((rc.bottom - rc.top) / h) : 0;
    if (sel > 0 && visible > 0 && sel - top >= visible)
      SendMessageW(ctl, LB_SETTOPINDEX, WPARAM(sel - visible + 2), 0);
    else if (sel > 0)
      SendMessageW(ctl, LB_SETTOPINDEX, WPARAM(top), 0);
  }
  SendMessageW(ctl, WM_SETREDRAW, TRUE, 0);
  // Nothing was painted while redrawing was off, so the whole control is marked for painting now.
  InvalidateRect(ctl, nullptr, TRUE);
  return ok;
}


std::u16string LineText(HWND ctl, int index, LRESULT line) {
  LRESULT n = Send(ctl, kGetTextLen, index, WPARAM(line), 0);
  if (IsErr(n) || n < 0) return {};
  // The reported length leaves out the terminating null that the control also writes, hence one
  // extra character that is cut off again below.
  std::u16string s(size_t(n) + 1, u'\0');
  Send(ctl, kGetText, index, WPARAM(line), reinterpret_cast<LPARAM>(s.data()));
  s.resize(size_t(n));
  return s;
}

// The row's position of the setting whose name is the line's name part.
LONG ManyPosByText(MsgInfo *ctx, const UiIdTbl *row, const UiLbCbParam *p, std::u16string text) {
  // "Size\tA4" becomes "Size". Text without a tab stays whole, because find then answers npos.
  if ((p->lineFlags & 3) == 3) text = text.substr(0, text.find(u'\t'));
  for (LONG i = 0; i < LONG(row->itemCount); ++i) {
    LPCWSTR name = uiGetPosFuncName(ctx->window, row, i);
    if (name && text == name) return i;
  }
  return -1;
}

// The item of the current setting that a line of a normal list shows. The
// list leaves out greyed and hidden items, so a line is found among the
// items shown: two choices of one name (one of them hidden) must not give
// the user the hidden one.
LONG NormalItemByText(MsgInfo *ctx, WORD id, SELECT_ITEM_INFO *si, LRESULT line, const std::u16string &text) {
  // This must agree with the filter in NormalDisp, or the line count below drifts away from the
  // control.
  auto shown = [&](LONG i) {
    WORD a = 0;
    return cdmGetSelectItemName(si, i) && !(uiTabGetItemConstAction(ctx->window, id, i, &a, nullptr) && Greyed(a));
  };
  LONG n = 0;
  // The first pass wants line number and full name to agree, which tells apart two shown items of
  // one name. The counter only advances on shown items, thanks to the order of the tests.
  for (LONG i = 0; i < cdmGetSelectItemNum(si); ++i)
    if (shown(i) && n++ == LONG(line) && text == cdmGetSelectItemName(si, i)) return i;
  // The second pass goes by the cut name alone. It serves names with a carriage return, whose full
  // form never equals the line's text, and sorted lists, where the line number says nothing about
  // the item.
  for (LONG i = 0; i < cdmGetSelectItemNum(si); ++i)
    if (shown(i) && uiLbCbCutStr(cdmGetSelectItemName(si, i)) == text) return i;
  return -1;
}

// The item's value, inverted for on/off lists.
bool ItemValue(SELECT_ITEM_INFO *si, LONG item, const UiLbCbParam *p, ULONG_PTR *v) {
  SELECT_ITEM_DATA *it = si ? cdmGetSelectItemDevData(si, item) : nullptr;
  // On failure *v is left untouched, so callers must test the result before using it.
  if (!it) return false;
  *v = (p->flags & UI_LBCB_ONOFF) ? (it->value ? 0 : 1) : it->value;
  return true;
}

// Stores the choice the user has made in the control. It answers 0 in all cases; a refusal is
// dealt with here by restoring the display.
int SelEndOK(MsgInfo *ctx, const UiIdTbl *row, const UiLbCbParam *p, int index) {
  HWND ctl = uiKindControl(ctx, row);
  LRESULT line = Send(ctl, kGetCur, index, 0, 0);
  if (IsErr(line)) return 0;
  std::u16string text = LineText(ctl, index, line);
  // Read before uiTabSetDspPos below can change it, so that a refusal can return to the former
  // setting.
  LONG before = uiTabGetDspPos(ctx->window, row);
  ULONG_PTR v = 0;
  if (p->style == UI_LBCB_MANY) {
    LONG pos = ManyPosByText(ctx, row, p, text);
    if (pos < 0 || !uiTabSetDspPos(ctx->window, row, pos)) return 0;
    // In a plain many list, picking a line only makes its setting the current one and announces
    // that; no value changes.
    if (!(p->flags & UI_LBCB_ONOFF)) {
      uiSetUpDateMsgInfo(ctx, 1, nullptr, row);
      return 0;
    }
    UiDmData *d = uiGetNowDmData(ctx->window, row);
    // In an on/off list a pick flips the setting: a current value of 1 is stored as 0, and 0 as 1.
    if (!d || !ItemValue(uiGetNowSelInfo(ctx->window, row), d->listPos, p, &v)) return 0;
  } else {
    SELECT_ITEM_INFO *si = uiGetNowSelInfo(ctx->window, row);
    LONG item = si ? NormalItemByText(ctx, uiTab_GetNowFuncID(ctx->window, row), si, line, text) : -1;
    if (item < 0 || !ItemValue(si, item, p, &v)) return 0;
  }
  int r = uiKindSetValue(ctx, row, v);
  if (r == UI_SET_REFUSED) {
    uiTabSetDspPos(ctx->window, row, before);
    uiLbCbDspApply(ctx, row, p, index, false, false);
  }
  return 0;
}

// A double click moves the line's setting on to its next allowed item. It answers 1 when the click
// is not taken up and 0 when it is, even if nothing could change.
int Toggle(MsgInfo *ctx, const UiIdTbl *row, const UiLbCbParam *p, int index) {
  if (!(p->flags & UI_LBCB_TOGGLE)) return 1;
  HWND ctl = uiKindControl(ctx, row);
  LRESULT line = Send(ctl, kGetCur, index, 0, 0);
  if (IsErr(line)) return 1;
  LONG pos = ManyPosByText(ctx, row, p, LineText(ctl, index, line));
  if (pos < 0 || !uiTabSetDspPos(ctx->window, row, pos)) return 1;
  SELECT_ITEM_INFO *si = uiGetNowSelInfo(ctx->window, row);
  UiDmData *d = uiGetNowDmData(ctx->window, row);
  WORD a = 0;
  if (!si || !d) return 1;
  uiTabGetFuncConstAction(ctx->window, d->id, &a, nullptr);
  // A setting shown greyed may not change, and an input setting has no items to step through.
  if (a == CNST_ACT_GREYSHOWN || cdmGetSelMethod(si) == SELMETHOD_INPUT) return 0;
  LONG n = cdmGetSelectItemNum(si);
  // Starts after the current item and wraps round without returning to it: from item 2 of 4 the
  // order is 3, 0, 1. With one item or none the loop does not run.
  for (LONG k = 1; k < n; ++k) {
    LONG item = (d->listPos + k) % n;
    WORD ia = 0;
    if (!cdmGetSelectItemName(si, item)) continue;
    if (uiTabGetItemConstAction(ctx->window, d->id, item, &ia, nullptr) && Greyed(ia)) continue;
    SELECT_ITEM_DATA *it = cdmGetSelectItemDevData(si, item);
    if (!it) return 1;
    // The first allowed item ends the search whatever the result; after a refusal no further item
    // is tried.
    if (uiKindSetValue(ctx, row, it->value) == UI_SET_REFUSED) uiLbCbDspApply(ctx, row, p, index, false, false);
    return 0;
  }
  return 0;
}

// Answers follow WM_VKEYTOITEM: -1 leaves the key to the list box, -2 says it has been dealt with.
// Keys handled here give -2, so the selection only moves when this code moves it.
int VkeyToItem(MsgInfo *ctx, const UiIdTbl *row, const UiLbCbParam *p, int index, WPARAM wParam) {
  if (index == 1) return -2;
  WORD key = LOWORD(wParam);
  // VK_SPACE to VK_DOWN is an unbroken range holding the space bar, page, Home, End and arrow
  // keys.
  if (key < VK_SPACE || key > VK_DOWN) return -1;
  HWND ctl = uiKindControl(ctx, row);
  LRESULT count = SendMessageW(ctl, LB_GETCOUNT, 0, 0), cur = SendMessageW(ctl, LB_GETCURSEL, 0, 0);
  LRESULT target = cur;
  switch (key) {
    case VK_PRIOR: case VK_HOME: target = 0; break;
    case VK_NEXT: case VK_END: target = count - 1; break;
    case VK_LEFT: case VK_UP: target = cur - 1; break;
    case VK_RIGHT: case VK_DOWN: target = cur + 1; break;
    default: break;  // VK_SPACE keeps the line
  }
  if (target < 0 || target >= count) return -2;
  std::u16string text = LineText(ctl, index, target);
  ULONG_PTR v = 0;
  LONG before = uiTabGetDspPos(ctx->window, row);
  if (p->style == UI_LBCB_MANY) {
    LONG pos = ManyPosByText(ctx, row, p, text);
    if (pos < 0 || !uiTabSetDspPos(ctx->window, row, pos)) return -2;
    // Moving in a many list changes only the current setting. The selection is set by hand because
    // -2 keeps the list box from doing it.
    if (key != VK_SPACE) {
      uiSetUpDateMsgInfo(ctx, 1, nullptr, row);
      SendMessageW(ctl, LB_SETCURSEL, WPARAM(target), 0);
      return -2;
    }
    UiDmData *d = uiGetNowDmData(ctx->window, row);
    if (!d || !ItemValue(uiGetNowSelInfo(ctx->window, row), d->listPos, p, &v)) return -2;
  } else {
    SELECT_ITEM_INFO *si = uiGetNowSelInfo(ctx->window, row);
    LONG item = si ? NormalItemByText(ctx, uiTab_GetNowFuncID(ctx->window, row), si, target, text) : -1;
    SELECT_ITEM_DATA *it = item >= 0 ? cdmGetSelectItemDevData(si, item) : nullptr;
    if (!it) return -2;
    v = it->value;
    // ItemValue is not used here because it would always invert. Moving to a line stores that
    // line's value as it stands; only the space bar flips it.
    if (key == VK_SPACE && (p->flags & UI_LBCB_ONOFF)) v = v ? 0 : 1;
  }
  int r = uiKindSetValue(ctx, row, v);
  // The selection follows only after the value is stored. A refusal restores the former setting
  // and display, and a failure leaves both list and selection alone.
  if (r == UI_SET_STORED) {
    SendMessageW(ctl, LB_SETCURSEL, WPARAM(target), 0);
  } else if (r == UI_SET_REFUSED) {
    uiTabSetDspPos(ctx->window, row, before);
    uiLbCbDspApply(ctx, row, p, index, false, false);
  }
  return -2;
}

}  // namespace

// Refreshes the constraint data of each item, testing with the item's own value instead of the
// stored one. Callers run it before uiLbCbDspApply, since the display leaves out greyed items. It
// stops with 0 at the first item that lacks data or fails, with earlier items already updated.
int uiLbCbConstUpDate(MsgInfo *ctx, const UiIdTbl *row) {
  SELECT_ITEM_INFO *si = uiGetNowSelInfo(ctx->window, row);
  UiDmData *d = uiGetNowDmData(ctx->window, row);
  if (!si || !d || !ctx->tbl || !ctx->tbl->ui) return 0;
  for (LONG i = 0; i < cdmGetSelectItemNum(si); ++i) {
    ConstData *c = uiTabGetItemConstTbl(ctx->window, d->id, i);
    SELECT_ITEM_DATA *it = cdmGetSelectItemDevData(si, i);
    if (!c || !it) return 0;
    if (const_UpdateConstDataX(CNST_MODE_DISPLAY, ctx->tbl->ui->printer, ctx->model, ctx->devmode, ctx->printerData,
                               nullptr, d->id, d->type, &it->value, c, nullptr, 2) != 0)
      return 0;
  }
  return 1;
}

namespace {

// Commits the text typed in the edit field. 0 means the value was refused; callers turn that round
// into a nonzero answer. A control without an edit field has nothing to commit and gives 1.
int KillFocus(MsgInfo *ctx, const UiIdTbl *row, const UiLbCbParam *p, int index) {
  if (!(p->flags & UI_LBCB_EDIT) || index != 1 || !p->edit || !p->edit->info) return 1;
  SELECT_ITEM_INFO *si = uiGetNowSelInfo(ctx->window, row);
  if (!si) return 1;
  WORD method = cdmGetSelMethod(si);
  if (method == 0) return 1;
  // The field holds a typed value for the length of its commit.
  cdmSetSelMethod(si, SELMETHOD_INPUT);
  int r = uiEditKillChange(ctx, WM_COMMAND, row, p->edit->info, 1);
  // The method must be put back whatever the commit answered, as ManyDisp and uiHelpText choose
  // their text by it.
  cdmSetSelMethod(si, method);
  return r == UI_SET_REFUSED ? 0 : 1;
}

int Command(MsgInfo *ctx, const UiIdTbl *row, const UiLbCbParam *p, int index, WPARAM wParam) {
  UINT code = HIWORD(wParam);
  // LBN_DBLCLK and CBN_DBLCLK are both 2, so no kind index is needed.
  if (code == 2) return Toggle(ctx, row, p, index);  // double click
  if (code == M(kSelNotify, index)) return SelEndOK(ctx, row, p, index);
  // The stored item is selected again on closing, so a choice that was cancelled does not stay
  // visible.
  if (index == 1 && code == CBN_CLOSEUP) return uiLbCbDspApply(ctx, row, p, index, false, false) ? 0 : 1;
  // Constraints may have changed since the last fill, so the items are checked and filled anew
  // before the user sees them. If the check fails the old lines stay.
  if (index == 1 && code == CBN_DROPDOWN) {
    if (!uiLbCbConstUpDate(ctx, row)) return 1;
    uiLbCbDspApply(ctx, row, p, index, true, false);
    return SelEndOK(ctx, row, p, index);
  }
  if (index == 1 && code == CBN_KILLFOCUS) return KillFocus(ctx, row, p, index) ? 0 : 1;
  return 1;
}

// Window messages are answered in the first switch; whatever is left is tried as a property page
// notification in the second.
int uiLbCbMessage(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const UiLbCbParam *p,
                  int index) {
  if (!uiKindControl(ctx, row) || !p) return 0;
  switch (msg) {
    case WM_DRAWITEM: {
      auto *dis = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
      if (p->flags & UI_LBCB_CUSTOMDRAW) {
        auto draw = reinterpret_cast<UI_LBCBDRAW>(p->custom);
        return draw ? draw(ctx, dis, row, p, index) : 0;
      }
      return uiLbCbDrawItem(ctx, dis, row, p, index, nullptr);
    }
    case WM_VKEYTOITEM:
      return VkeyToItem(ctx, row, p, index, wParam);
    case WM_COMMAND:
      return Command(ctx, row, p, index, wParam);
    case UIM_UPDATEDISPLAY: {
      const UiIdTbl *src = uiGetUpDateIdTblPtr(ctx);
      if (!src || src->controlId == DWORD(-1)) return 0;
      // A list box always shows its items, so its constraints are refreshed now; a combo box waits
      // until it drops down.
      if (index == 0) uiLbCbConstUpDate(ctx, row);
      // A change made in this very control needs no new lines, only a new selection.
      // uiLbCbDspApply still refills many lists and marks.
      bool rebuild = src->controlId != row->controlId && !(index == 0 && (p->flags & UI_LBCB_NOREBUILD));
      uiLbCbDspApply(ctx, row, p, index, rebuild, false);
      return 1;
    }
    case UIM_CHECKINPUT:
      return index == 1 && (p->flags & UI_LBCB_EDIT) ? (KillFocus(ctx, row, p, index) ? 0 : 1) : 0;
    case UIM_RESTOREDATA:
      uiLbCbDspApply(ctx, row, p, index, false, false);
      return 0;
    default:
      break;
  }
  switch (uiKindNotifyCode(msg, lParam)) {
    case UINT(PSN_SETACTIVE):
      // The icons come first, because the fill below stores their handles as item data.
      uiCreatePicList(ctx, nullptr, kPicIcons);
      if (index == 0 && p->style == UI_LBCB_NORMAL) uiLbCbConstUpDate(ctx, row);
      if (wParam != UI_REDISPLAY_AFTER_REFUSAL) uiLbCbDspApply(ctx, row, p, index, true, true);
      if (index == 1 && (p->flags & UI_LBCB_EDIT) && p->edit && p->edit->info)
        uiEditSetActive(ctx, row, p->edit->info);
      return 0;
    case UINT(PSN_KILLACTIVE):
    case UINT(PSN_RESET): {
      // Typed text has to be committed before uiEditFreeEditData releases the edit data. The
      // answer 1 refuses to leave the page.
      int refuse = index == 1 && (p->flags & UI_LBCB_EDIT) ? (KillFocus(ctx, row, p, index) ? 0 : 1) : 0;
      uiDestroyPicList(ctx, nullptr, kPicIcons);
      uiEditFreeEditData(ctx, row);
      return refuse;
    }
    // The property sheet sends PSN_KILLACTIVE to the active page before PSN_APPLY, so typed text
    // has already been committed by now.
    case UINT(PSN_APPLY):
      uiDestroyPicList(ctx, nullptr, kPicIcons);
      uiEditFreeEditData(ctx, row);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

namespace {

void FillColour(HDC hdc, const RECT &r, COLORREF c) {
  if (HBRUSH b = CreateSolidBrush(c)) {
    FillRect(hdc, &r, b);
    DeleteObject(b);
  }
}

}  // namespace

// Draws one line: background, then the mark, on/off icon or swatch, then the item's own icon, then
// the text. The optional drawText takes the place of TextOutW. It answers 1 when the line was
// drawn.
int uiLbCbDrawItem(MsgInfo *ctx, const DRAWITEMSTRUCT *dis, const UiIdTbl *row, const UiLbCbParam *p, int index,
                   int (*drawText)(HDC, int, int, LPCWSTR, int)) {
  // An itemID of -1 means an empty control. A pure change of focus is ignored, as no focus frame
  // is drawn here.
  if (!ctx || !dis || !row || !p || dis->itemID == UINT(-1) || !dis->hDC ||
      !(dis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)))
    return 0;
  HDC hdc = dis->hDC;
  HWND ctl = dis->hwndItem;
  ULONG_PTR data = dis->itemData;
  WCHAR text[129] = {};
  LRESULT len = Send(ctl, kGetTextLen, index, WPARAM(dis->itemID), 0);
  // The control copies text without knowing the buffer's size, so the length is checked first. The
  // limit of 128 leaves room for the terminating null.
  if (!IsErr(len) && len >= 0 && len <= 128) Send(ctl, kGetText, index, WPARAM(dis->itemID), reinterpret_cast<LPARAM>(text));
  int fg, bg;
  if (dis->itemState & ODS_DISABLED) {
    fg = COLOR_GRAYTEXT;
    bg = index == 0 ? COLOR_WINDOW : COLOR_BTNFACE;
  } else if (dis->itemState & ODS_SELECTED) {
    fg = COLOR_HIGHLIGHTTEXT;
    bg = COLOR_HIGHLIGHT;
  } else {
    fg = COLOR_WINDOWTEXT;
    bg = COLOR_WINDOW;
  }
  // The device context belongs to the control, so the old colours are kept and put back at the
  // end.
  COLORREF oldFg = SetTextColor(hdc, GetSysColor(fg)), oldBg = SetBkColor(hdc, GetSysColor(bg));
  RECT r = dis->rcItem;
  FillColour(hdc, r, GetSysColor(bg));
  TEXTMETRICW tm{};
  GetTextMetricsW(hdc, &tm);
  // Only a handle under the marks or on/off flag; for a swatch the same number is a colour, which
  // is why each branch tests its flag first.
  auto icon = reinterpret_cast<HICON>(data);
  if ((p->flags & UI_LBCB_MARKS) && icon) {
    uiKindDrawIcon(hdc, r.left, r.top + ((p->flags & UI_LBCB_ITEMICON) ? 6 : 0), icon);
  } else if ((p->flags & UI_LBCB_ONOFF) && icon) {
    uiKindDrawIcon(hdc, r.left, r.top, icon);
  } else if (p->flags & UI_LBCB_SWATCH) {
    // A one-pixel black frame around the item's colour.
    LONG side = tm.tmHeight;
    // A square as high as the text, centred in the line. For a line from 10 to 30 and a text
    // height of 16 it runs from 12 to 28.
    RECT sq{r.left + 2, (r.top + r.bottom - side) / 2, r.left + 2 + side, (r.top + r.bottom - side) / 2 + side};
    FillColour(hdc, sq, RGB(0, 0, 0));
    RECT in{sq.left + 1, sq.top + 1, sq.right - 1, sq.bottom - 1};
    if (in.right > in.left && in.bottom > in.top) FillColour(hdc, in, COLORREF(data));
  }
  if ((p->flags & UI_LBCB_ITEMICON) && p->itemIcon) {
    LONG left = r.left + ((p->flags & UI_LBCB_MARKS) ? 16 : 0), top = r.top + 1;
    SELECT_ITEM_INFO *si = uiGetNowSelInfo(ctx->window, row);
    // The item is looked up by the line's text, since the line number need not be the item's
    // index.
    SELECT_ITEM_DATA *it = si ? cdmGetSelectItemDevDataByItemName(si, text) : nullptr;
    WORD id = it ? p->itemIcon(row->controlId, &it->value, ctx->devmode, ctx->printerData) : 0;
    if (id) {
      HICON item = LoadIconW(resource_get_hInstance_forBitmap(), reinterpret_cast<LPCWSTR>(ULONG_PTR(id)));
      if (item) {
        uiKindDrawIcon(hdc, left, top, item);
        DestroyIcon(item);
      }
    }
  }
  // The text starts right of whatever was drawn: 4 pixels in for a plain line, 20 after a mark or
  // swatch, and 47 with both a mark and an item icon.
  int x = r.left + ((p->flags & (UI_LBCB_ONOFF | UI_LBCB_MARKS | UI_LBCB_SWATCH)) ? 20 : 4) +
          ((p->flags & UI_LBCB_ITEMICON) ? 27 : 0);
  int y = (r.top + r.bottom - tm.tmHeight) / 2;
  int n = int(std::char_traits<char16_t>::length(text));
  if (drawText)
    drawText(hdc, x, y, text, n);
  else
    TextOutW(hdc, x, y, text, n);
  SetTextColor(hdc, oldFg);
  SetBkColor(hdc, oldBg);
  return 1;
}

int uiListBox(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  return uiLbCbMessage(ctx, msg, wParam, lParam, row, static_cast<const UiLbCbParam *>(param), 0);
}
int uiComboBox(MsgInfo *ctx, UINT msg, WPARAM wParam, LPARAM lParam, const UiIdTbl *row, const void *param) {
  return uiLbCbMessage(ctx, msg, wParam, lParam, row, static_cast<const UiLbCbParam *>(param), 1);
}
