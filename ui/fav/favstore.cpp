// The favourites of a sheet as the Add and Edit dialogs keep them: the work
// area's list in display order, new numbers, the order list "UserIndex"
// (largest-count WORDs, 0 after the last) and the favourite of the sheet's
// last applied settings (number 2). The order list is written after the
// favourites it names, so a failed step leaves at most a favourite outside it.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/cddd.h"
#include "core/resstr.h"
#include "core/selitem.h"
#include "core/usrreg.h"
#include "ddm_access.h"
#include "ui/const/cnst.h"
#include "ui/fav/fav.h"
#include "ui/fw/uifw.h"
#include "win/windows.h"

namespace {

constexpr DdmID kOrientation = 0x0007;
constexpr DdmID kAppMargin = 0x0183;    // 387
constexpr DdmID kFavoritePos = 0x01BA;  // 442
constexpr WORD kFavoriteList = 0x9018;

LPWSTR Dup(LPCWSTR s) { return uiComDupString(s ? s : u""); }

void CopyName(WCHAR *dst, LPCWSTR src) {
  size_t n = src ? std::char_traits<char16_t>::length(src) : 0;
  if (n > 32) n = 32;
  if (n) memcpy(dst, src, n * sizeof(WCHAR));
  dst[n] = 0;
}

void FreeInfo(UserSelInfo *info) {
  if (!info) return;
  free(info->comment);
  free(info);
}

void ClearList(ChainList *l) {
  if (!l) return;
  while (l->count) {
    FreeInfo(static_cast<UserSelInfo *>(uiComChainListGetDataByIndex(l, 0)));
    uiComChainListDeleteByIndex(l, 0);
  }
}

// Index 0 is the first line; a new first line goes in front of it.
bool AddFront(ChainList *l, UserSelInfo *info) {
  if (!l->count) return uiComChainListAdd(l, info->number, 0, info) != 0;
  return uiComChainListAddByIndex(l, 0, info->number, 0, info) != 0;
}

DWORD OrderLength(const WORD *order, WORD largest) {
  DWORD n = 0;
  while (n < largest && order[n]) ++n;
  return n;
}

// Removes number from the order list; the later numbers move up.
void DropNumber(WORD *order, WORD largest, WORD number) {
  DWORD w = 0;
  for (DWORD i = 0; i < largest && order[i]; ++i)
    if (order[i] != number) order[w++] = order[i];
  while (w < largest) order[w++] = 0;
}

void SetByte(BYTE *devmode, DdmID id, BYTE v) {
  ULONG_PTR cell = v;
  ddm_SetValue(id, devmode, nullptr, DDM_TYPE_BYTE, 1, &cell);
}

// The margins that go with favourite number: stored for the settings'
// orientation when the application margins are on, else none.
bool StoreMargins(HANDLE printer, PFINFO model, WORD number, BYTE *devmode) {
  if (CoreDDM_GetValueEx(devmode, nullptr, kAppMargin) == 1)
    return SaveCurrentUserUserSelPpMgn(printer, model, number,
                                       static_cast<WORD>(CoreDDM_GetValueEx(devmode, nullptr, kOrientation))) != FALSE;
  DeleteCurrentUserUserSelPpMgn(printer, number);
  return true;
}

}  // namespace

extern "C" {

UserSelInfo *uiUed_GetUserSel(const UserSelWorkArea *work, DWORD position) {
  return work ? static_cast<UserSelInfo *>(uiComChainListGetDataByIndex(work->list, position)) : nullptr;
}

UserSelWorkArea *uiUedAllocUserSelWorkArea(HANDLE printer, PFINFO model, BYTE *current, BYTE *printerData) {
  auto *w = static_cast<UserSelWorkArea *>(calloc(1, sizeof(UserSelWorkArea)));
  if (!w) return nullptr;
  w->list = uiComChainListCreate();
  if (!w->list) {
    free(w);
    return nullptr;
  }
  // The model's favourites are a pseudo setting that the option records
  // do not carry: their count comes with the choices made for it.
  SELECT_ITEM_INFO *si = model ? cdmCreateSelectItemInfo(resource_get_hInstance(), model, kFavoriteList, printer,
                                                         nullptr, nullptr, current, printerData, nullptr)
                               : nullptr;
  if (si) {
    LONG count = cdmGetSelectItemNum(si);
    cdmSelectInfoFree(si);
    if (count > 0 && count <= 0xFFFF - FAV_MODEL_COUNT_EXTRA) w->modelCount = static_cast<WORD>(count);
  }
  w->largest = static_cast<WORD>(w->modelCount + FAV_MODEL_COUNT_EXTRA);
  uiUed_ReloadUserSelList(w, printer, current, printerData);
  return w;
}

int uiUed_ReloadUserSelList(UserSelWorkArea *w, HANDLE printer, BYTE *current, BYTE *printerData) {
  if (!w || !w->list) return 0;
  ClearList(w->list);
  std::vector<WORD> order(w->largest, 0);
  if (!printer || !LoadCurrentUserUserInfo(printer, order.data(), w->largest)) return 0;
  for (DWORD i = 0; i < w->largest && order[i]; ++i) {
    auto *info = static_cast<UserSelInfo *>(calloc(1, sizeof(UserSelInfo)));
    if (!info) break;
    WCHAR comment[FAV_COMMENT_CHARS] = {};
    DWORD flag = 1;
    if (!LoadCurrentUserUserSel(printer, current, printerData, order[i], nullptr, info->name, 34, comment,
                                FAV_COMMENT_CHARS, &flag, w->largest)) {
      free(info);
      continue;  // a favourite that cannot be read is not listed
    }
    info->comment = Dup(comment);
    info->flag = flag;
    info->number = order[i];
    if (!uiComChainListAdd(w->list, info->number, 0, info)) {
      FreeInfo(info);
      return 0;
    }
  }
  return 1;
}

void uiUedFreeUserSelWorkArea(UserSelWorkArea **work) {
  if (!work || !*work) return;
  ClearList((*work)->list);
  uiComChainListDestroy(&(*work)->list);
  free((*work)->treeDevmode);
  free(*work);
  *work = nullptr;
}

WORD local_UadUserSelCreateIndex(const WORD *order, WORD largest) {
  if (!order) return 0;
  return local_GetNoUseUserSelIndex(order, OrderLength(order, largest), largest);
}

int local_CheckOverWriteUserSel(const FavFileEnv *env, UserSelWorkArea *work, WORD *order, LPCWSTR name) {
  if (!env || !work || !order || !name) return 0;
  for (DWORD i = 0; i < work->list->count; ++i) {
    UserSelInfo *info = uiUed_GetUserSel(work, i);
    if (!info || std::u16string(info->name) != name) continue;
    if (info->flag != 1) return 0;
    DropNumber(order, work->largest, static_cast<WORD>(info->number));
    uiComChainListDeleteByIndex(work->list, i);
    FreeInfo(info);
    return 1;
  }
  return 1;
}

int local_SetUserSel(const FavFileEnv *env, UserSelWorkArea *work, WORD *order, BYTE *devmode, LPCWSTR name,
                     LPCWSTR comment) {
  if (!env || !work || !order || !devmode || !name) return 0;
  WORD number = local_UadUserSelCreateIndex(order, work->largest);
  if (!number) return 0;
  DWORD one = 1;
  SetByte(devmode, kFavoritePos, 0);
  if (!SaveCurrentUserUserSel(env->printer, number, devmode, name, comment ? comment : u"", &one)) return 0;
  if (!StoreMargins(env->printer, env->model, number, devmode)) return 0;
  // In front of the order list, the last number falling off; written once
  // the favourite itself is stored, so the list never names a missing one.
  std::vector<WORD> next(work->largest, 0);
  next[0] = number;
  for (DWORD i = 1; i < work->largest; ++i) next[i] = order[i - 1];
  if (!SaveCurrentUserUserInfo(env->printer, next.data(), work->largest)) return 0;
  memcpy(order, next.data(), work->largest * sizeof(WORD));
  auto *info = static_cast<UserSelInfo *>(calloc(1, sizeof(UserSelInfo)));
  if (!info) return 0;
  CopyName(info->name, name);
  info->comment = Dup(comment);
  info->flag = 1;
  info->number = number;
  if (!AddFront(work->list, info)) {
    FreeInfo(info);
    return 0;
  }
  work->differs = 0;
  return 1;
}

int uiUad_AddFavorite(const FavFileEnv *env, UserSelWorkArea *work, BYTE *devmode, LPCWSTR name, LPCWSTR comment) {
  if (!env || !work || !devmode || !name || !name[0]) return FAV_ADD_FAILED;
  std::vector<WORD> order(work->largest, 0);
  if (!LoadCurrentUserUserInfo(env->printer, order.data(), work->largest)) return FAV_ADD_FAILED;
  if (!local_CheckOverWriteUserSel(env, work, order.data(), name)) return FAV_ADD_REFUSED;
  if (OrderLength(order.data(), work->largest) >= work->largest) return FAV_ADD_FULL;
  return local_SetUserSel(env, work, order.data(), devmode, name, comment) ? FAV_ADD_DONE : FAV_ADD_FAILED;
}

void uiUed_FreeLine(UedAllList *line) {
  if (!line) return;
  free(line->comment);
  free(line->devmode);
  free(line);
}

int uiUed_Commit(const FavFileEnv *env, UserSelWorkArea *work, UedAllList *const *lines, DWORD count,
                 LONG *position) {
  if (!env || !work || (!lines && count) || count > work->largest) return 0;
  // Setting 442 follows its favourite; a deleted one gives the base favourite's line.
  if (position) {
    UserSelInfo *old = *position >= 0 ? uiUed_GetUserSel(work, static_cast<DWORD>(*position)) : nullptr;
    LONG found = -1, base = -1;
    for (DWORD i = 0; i < count; ++i) {
      if (old && found < 0 && lines[i]->number == old->number) found = static_cast<LONG>(i);
      if (base < 0 && lines[i]->number == 1) base = static_cast<LONG>(i);
    }
    *position = found >= 0 ? found : (base >= 0 ? base : 0);
  }
  std::vector<WORD> order(work->largest, 0);
  for (DWORD i = 0; i < count; ++i) {
    const UedAllList *l = lines[i];
    if (!SaveCurrentUserUserSel(env->printer, static_cast<WORD>(l->number), nullptr, l->name,
                                l->comment ? l->comment : u"", nullptr))
      return 0;
    order[i] = static_cast<WORD>(l->number);
  }
  if (!SaveCurrentUserUserInfo(env->printer, order.data(), work->largest)) return 0;
  ClearList(work->list);
  for (DWORD i = 0; i < count; ++i) {
    auto *info = static_cast<UserSelInfo *>(calloc(1, sizeof(UserSelInfo)));
    if (!info) return 0;
    memcpy(info->name, lines[i]->name, sizeof info->name);
    info->name[33] = 0;
    info->comment = lines[i]->comment;  // moved, not copied
    lines[i]->comment = nullptr;
    info->flag = lines[i]->flag;
    info->number = lines[i]->number;
    if (!uiComChainListAdd(work->list, info->number, 0, info)) {
      FreeInfo(info);
      return 0;
    }
  }
  return 1;
}

int uiUedCloseUserSel(UiData *ui, BYTE *devmode, BYTE *printerData, DWORD applied) {
  int ok = 1;
  if (ui && applied && devmode) {
    std::vector<BYTE> dm(devmode, devmode + VRD_FULL_SIZE);
    CNST_ENV env{ui->model, dm.data(), printerData};
    cnstDev_ChangeFormIdToPaperId(ui->printer, &env);
    ok = SaveCurrentUserUserSel(ui->printer, 2, dm.data(), nullptr, nullptr, nullptr) &&
         StoreMargins(ui->printer, ui->model, 2, dm.data());
  }
  auto *work = static_cast<UserSelWorkArea *>(uiGetUserSelWorkAreabyUiData(ui));
  uiUedFreeUserSelWorkArea(&work);
  uiSetUserSelWorkArea(ui, nullptr);
  return ok;
}

}  // extern "C"
