// The constraint engine over a whole set of settings: bringing a DEVMODE
// from outside into agreement with the model file, the poster check of a
// whole DEVMODE, and the search behind a sheet's Default button.
#include "cnst_internal.h"
#include "core/cdm.h"
#include "core/kvlib.h"
#include "core/selitem.h"
#include "ddm_cdm.h"
#include "transedge.h"
#include "win/winbase.h"

using namespace cnsti;

namespace {

constexpr WORD kPaperSize = 0x0008;
constexpr WORD kOrientation = 0x0007;
constexpr WORD kCopies = 0x000C;

// Both ends belong to the range, so a single setting is written with first equal to last.
struct Range {
  WORD first, last;
};
// Walked in order until an entry whose first is 0. The order matters, because a solution written
// for one setting is already in the DEVMODE when a later one is read.
constexpr Range kCheckIDs[] = {
    {0x1001, 0x1108}, {0x1401, 0x1443}, {0x0008, 0x0008}, {0x0010, 0x0010}, {0x000D, 0x000D}, {0x0007, 0x0007},
    {0x000C, 0x000C}, {0x0106, 0x0106}, {0x0109, 0x0109}, {0x000E, 0x000E}, {0x0012, 0x0012}, {0, 0},
};

// Meant for number types only: the item carries the address of the DWORD itself, whereas a string
// item carries the address of a pointer to its text.
bool WriteNumber(const CNST_ENV *env, WORD id, WORD type, DWORD value) {
  CNST_ITEM it{id, type, &value};
  return cnstUtil_SetDevmodeValue(env, &it) == 0;
}

// Returns 0 only when the default was both written and noted in changed, so that the new paper
// reaches the message built from that list.
WORD SetDefaultPaper(const CNST_ENV *env, CNST_LIST *changed) {
  DWORD v = 0;
  WORD type = 0;
  if (!DefaultNumber(env, kPaperSize, &v, &type) || !WriteNumber(env, kPaperSize, type, v)) return 1;
  return cnstUtil_AddWordArray(changed, kPaperSize) ? 1 : 0;
}

// Edge and position settings follow the orientation, the pages per sheet
// and their source settings.
WORD BindingEdge(const CNST_ENV *env, CNST_LIST *changed) {
  // Both are read once for all steps, and a setting that cannot be read fails the whole binding.
  Value nup, orient;
  if (Read(env, 0x0127, &nup) != DMA_OK || Read(env, kOrientation, &orient) != DMA_OK) return 1;
  struct Step {
    WORD source, target;
  };
  static constexpr Step kSteps[] = {{0x0145, 0x010B}, {0x0146, 0x0140}, {0x0158, 0x0155}};
  for (const Step &s : kSteps) {
    Value src, cur;
    if (Read(env, s.source, &src) != DMA_OK || Read(env, s.target, &cur) != DMA_OK) return 1;
    TRANSEDGE_RECORD rec{static_cast<WORD>(AsLong(orient.type, orient.cell)),
                         static_cast<WORD>(AsLong(nup.type, nup.cell)),
                         static_cast<WORD>(AsLong(src.type, src.cell))};
    WORD out = 0;
    int rc = s.target == 0x010B ? TransEdge_TranslateOtherToMargin(&rec, &out)
                                : TransEdge_TranslateOtherToPos(s.target, &rec, &out);
    if (rc != 0) return 1;
    // A target that already agrees stays out of changed. With 3 stored and 3 translated nothing is
    // written; with 3 stored and 1 translated the target is written and noted.
    if (static_cast<DWORD>(AsLong(cur.type, cur.cell)) == out) continue;
    if (!WriteNumber(env, s.target, cur.type, out) || cnstUtil_AddWordArray(changed, s.target)) return 1;
  }
  return 0;
}

}  // namespace

// Turns a form ID in the paper size setting into a paper ID of the model. A built-in form that the
// model holds is mapped by number; other forms are searched by name among the model's papers.
// Returns 0 when the setting is settled, 1 for a missing argument or a failed read or write, 2
// when the form has no name and 3 when no paper matches.
WORD cnstDev_ChangeFormIdToPaperId(HANDLE printer, const CNST_ENV *env) {
  if (!env || !env->model || !printer) return 1;
  Value v;
  if (Read(env, kPaperSize, &v) != DMA_OK) return 1;
  WORD form = static_cast<WORD>(v.cell);
  DDDFILE *main = env->model->main, *linked = env->model->linked;
  if (IsSystemBuiltinPaperID(printer, form) == 1 && CheckPaperIDinModel(main, linked, form) == 1) {
    WORD paper = FormID2DddID(form);
    if (paper != form) {
      DWORD cell = paper;
      ddm_SetValue(kPaperSize, env->devmode, env->printerData, v.type, v.size, &cell);
    }
    return 0;
  }
  LPWSTR name = GetFormNameByID(printer, form);
  if (!name) return 2;
  WORD rc = 3;  // no paper of the model carries the form's name
  // Item numbers start at 1 and there is no count to go by, so the search ends at the first number
  // that yields no option item.
  for (WORD i = 1;; ++i) {
    Rec item, paper;
    WORD kind = 0;
    if (ddma_GetItemDataX(FALSE, main, linked, kPaperSize, i, &kind, &item.p) != DDD_OK || !IsItemKind(item.Kind()))
      break;
    if (ddma_GetRefDataX(FALSE, main, linked, item.p, &kind, &paper.p) != DDD_OK) break;
    LPCWSTR n = ddd_GetNameFromData(paper.p);
    if (!n) break;
    if (std::u16string(n) == name) {
      auto *it = static_cast<const DDD_OPTITEM_REC *>(item.p);
      const void *b = ddd_ValueBytes(&it->value);
      WORD w = 0;
      // Copying the bytes keeps the read independent of how the value is aligned inside the
      // record.
      if (b && it->value.size >= 2) memcpy(&w, b, 2);
      rc = WriteNumber(env, kPaperSize, DDM_TYPE_SHORT, w) ? 0 : 1;
      break;
    }
  }
  free(name);  // the forms layer allocates with malloc
  return rc;
}

// With formFlag set the stored number is first translated from a form ID. Either way, a paper for
// which the model has no record gives way to the default paper. It has to come before
// cnstDev_CheckDDD, so that constraints are solved against a paper the model knows.
WORD cnstDev_CheckPaperSize(BOOL formFlag, HANDLE printer, const CNST_ENV *env, CNST_LIST *changed) {
  if (!env || !env->model || !printer || !changed) return 1;
  if (formFlag && cnstDev_ChangeFormIdToPaperId(printer, env) != 0) return SetDefaultPaper(env, changed);
  Value v;
  if (Read(env, kPaperSize, &v) == DMA_OK) {
    Rec r;
    WORD kind = 0;
    if (ddma_GetDataX(FALSE, env->model->main, env->model->linked, kPaperSize, &v.cell, &kind, &r.p) == DDD_OK)
      return 0;
  }
  return SetDefaultPaper(env, changed);
}

// Checks each readable setting of kCheckIDs in apply mode: solutions go straight into the DEVMODE
// and the IDs they write are collected in changed. The first failure ends both loops, yet what was
// written up to then stays. Returns 0 or 1.
WORD cnstDev_CheckDDD(HANDLE printer, const CNST_ENV *env, CNST_LIST *changed) {
  if (!env || !env->model || !changed) return 1;
  WORD result = 0;
  for (const Range *r = kCheckIDs; r->first && result == 0; ++r) {
    // The counter is wider than a WORD, so it could step past a last of 0xFFFF and still end the
    // loop.
    for (DWORD id = r->first; id <= r->last && result == 0; ++id) {
      Value v;
      // A setting that cannot be read is passed over and does not count as a failure.
      if (Read(env, static_cast<WORD>(id), &v) != DMA_OK) continue;
      // Orientation records are checked against the other orientation; the
      // setting keeps its own value afterwards.
      if (id == kOrientation && !WriteNumber(env, kOrientation, v.type, AsLong(v.type, v.cell) == 2 ? 1 : 2)) {
        result = 1;
        break;
      }
      // The item points at the value read before the flip. With orientation 1 stored, the DEVMODE
      // holds 2 during the check, while the item and the record look-up still use 1.
      CNST_ITEM item{static_cast<WORD>(id), v.type, &v.cell};
      Rec rec;
      WORD kind = 0;
      // Copies are looked up by setting alone, the others by their value. A setting without a
      // record is no failure, as there is nothing to check.
      WORD rc = ddma_GetDataX(TRUE, env->model->main, env->model->linked, static_cast<WORD>(id),
                              id == kCopies ? nullptr : LookupBytes(&item), &kind, &rec.p);
      if (rc == DDD_OK && (IsOptionKind(rec.Kind()) || IsItemKind(rec.Kind()))) {
        if (cnstUtil_CheckConstAcceptX(CNST_MODE_DEVMODE, FALSE, 0, printer, env, &item, nullptr, rec.p, changed)) {
          result = 1;
        } else {
          // The second pass carries no value, because the solutions of the first may have
          // rewritten the setting since v was read.
          CNST_ITEM current{static_cast<WORD>(id), 0, nullptr};
          if (cnstUtil_CheckConstAcceptX(CNST_MODE_DEVMODE, FALSE, 1, printer, env, &current, nullptr, rec.p, changed))
            result = 1;
        }
      } else if (rc != DDD_OK && rc != DDD_ERR_NOTFOUND) {
        result = 1;
      }
      // This also runs after a failed check, since the DEVMODE would otherwise keep the flipped
      // orientation.
      if (id == kOrientation && !WriteNumber(env, kOrientation, v.type, static_cast<DWORD>(v.cell))) result = 1;
    }
  }
  // The binding comes last because solutions may have changed the orientation or the source
  // settings it reads.
  if (BindingEdge(env, changed)) result = 1;
  return result;
}

// Returns 1 on failure, 2 when the reset of the print type cannot be noted, 3 when there is
// nothing to tell the user and 4 when text holds a message about the changed settings. Changes
// made before a failure remain in the DEVMODE.
WORD const_CheckAndSolveDEVMODE(BOOL formFlag, const CNST_UI *ui, HANDLE printer, PFINFO model, void *devmode,
                                void *printerData, int stringId, LPWSTR *text) {
  if (!ui || !ui->resources || !printer || !model || !devmode || !printerData || !text) return 1;
  *text = nullptr;
  CNST_ENV env{model, devmode, printerData};
  CNST_LIST changed;
  cnstList_Init(&changed, 5);
  WORD result = 1;
  // The body runs once; the loop exists so that each break still reaches the release of the list.
  do {
    if (cnstDev_CheckPaperSize(formFlag, printer, &env, &changed)) break;
    if (cnstDev_CheckDDD(printer, &env, &changed)) break;
    Value user;
    if (Read(&env, 0x1409, &user) != DMA_OK || user.type != DDM_TYPE_STRING) break;
    // For a string setting the cell holds a pointer to the text, not the text itself.
    if (StrAt(reinterpret_cast<const void *>(user.cell), 64).empty()) {
      Value printType;
      if (Read(&env, 0x014E, &printType) != DMA_OK) break;
      LONG t = AsLong(printType.type, printType.cell);
      if (t == 1 || t == 2) {
        // Secure and sample print need a user ID to release the job.
        if (!WriteNumber(&env, 0x014E, printType.type, 0)) break;
        if (cnstUtil_AddWordArray(&changed, 0x014E)) {
          result = 2;
          break;
        }
      }
    }
    if (changed.count == 0) {
      result = 3;
      break;
    }
    int made = cnsMkMsg_ConfirmUpdatedDEVMODE(ui, &env, cnstList_Data(&changed), changed.count, stringId, text);
    result = made == 1 ? 4 : made == -1 ? 3 : 1;
  } while (false);
  cnstList_Clear(&changed);
  return result;
}

// Returns 12 when the check finds nothing, 11 when it finds a conflict and the message was made,
// and 1 otherwise. Unlike const_CheckAndSolveDEVMODE it keeps no list of changes; the IDs from the
// check only feed the message.
WORD const_CheckDEVMODE_POSTER(const CNST_UI *ui, HANDLE printer, PFINFO model, void *devmode, void *printerData,
                               LPWSTR *text) {
  if (!text) return 1;
  *text = nullptr;
  if (!ui || !ui->resources || !printer || !model || !devmode || !printerData) return 1;
  CNST_ENV env{model, devmode, printerData};
  CNST_ITEM none{0, 0, nullptr};
  WORD *ids = nullptr;
  WORD rc = cnst_HardCheckPOSTERCheck(&env, &none, &ids);
  if (rc == 0) return 12;
  WORD result = 1;
  if ((rc == 13 || rc == 14) && cnsMkMsg_MakePOSTERMessage(ui, &env, &none, rc == 13 ? 19 : 18, ids, text))
    result = 11;
  if (ids) GlobalFree(ids);
  return result;
}

// Looks for the next setting whose default-mode check gives an action. Returns 2 with the setting
// in last and the IDs involved in outList, 1 when no setting is left to report, and -1 on failure.
// The caller owns the list, which can be null even with 2, because a record without conditions
// adds no IDs.
int cdmAllDataConstUpdate(HMODULE resources, HANDLE printer, PFINFO model, void *devmode, void *printerData,
                          WORD **outList, HWND, void *skipArray, WORD *last) {
  if (!outList || !model || !devmode || !printerData || !skipArray || !last) return -1;
  *outList = nullptr;
  auto *skip = static_cast<CDM_SKIP *>(skipArray);
  cdmInitSkipFlag(skip);
  ConstData *state = const_AllocConstData();
  if (!state) return -1;
  CNST_ENV env{model, devmode, printerData};
  int result = 1;
  for (DWORD kind = 0; kind < CDM_KIND_COUNT && result == 1; ++kind) {
    const CdmDmDataFuncRow *table = nullptr;
    WORD rows = 0;
    if (!local_GetCdmDmDataFuncTbl(kind, &table, &rows, nullptr)) break;
    for (WORD r = 0; r < rows && result == 1; ++r) {
      const WORD id = table[r].id;
      CDM_UNITS units{};
      SELECT_ITEM_INFO *info =
          local_CreateSelectInfoExceptItemInfo(resources, model, id, printer, nullptr, &units, devmode, printerData,
                                               &units);
      if (!info) continue;
      Value v;
      WORD method = cdmGetSelMethod(info);
      if (Read(&env, id, &v) != DMA_OK || method == 0) {
        result = -1;
      } else if (method != 4 && method != 6) {
        // One state serves all rows, so the result of the row before must be dropped first.
        cnstUtil_ClearConstInfo(state);
        WORD *ids = nullptr;
        WORD rc = const_UpdateConstDataX(CNST_MODE_DEFAULT, printer, model, devmode, printerData, nullptr, id, v.type,
                                         &v.cell, state, &ids, 0);
        if (rc) {
          result = -1;
        } else if (state->action != 0 && !cdmFindSkipDataByDdmID(skip, id, TRUE)) {
          // A setting reported twice running goes on the skip list as well, so a conflict that
          // does not go away cannot hold up the search. The first report only sets last; the
          // second adds the ID and still returns 2.
          if (id == *last && !cdmSkipAddID(skip, id, TRUE)) {
            result = -1;
          } else {
            *last = id;
            *outList = ids;
            // The list now belongs to the caller, and clearing the pointer keeps the release below
            // from freeing it.
            ids = nullptr;
            result = 2;
          }
        }
        if (ids) GlobalFree(ids);
      }
      if (!cdmSelectInfoFree(info)) result = -1;
    }
  }
  // A failure after a hit, such as the release of the select info, must not leave the caller a
  // list along with -1.
  if (result == -1 && *outList) {
    GlobalFree(*outList);
    *outList = nullptr;
  }
  const_FreeConstData(state);
  return result;
}
