// Constraints built into the driver: the stamp buttons and settings against
// poster printing and the stamp store, colour matching against the system,
// a setting that is never shown, the stamp-none solution and the poster
// division check.
#include <mutex>
#include <string>

#include "cnst_internal.h"
#include "core/cddd.h"
#include "core/keptsource.h"
#include "core/kvlib.h"
#include "core/resstr.h"
#include "core/usrreg.h"
#include "registry/hostreg.h"
#include "win/host.h"
#include "win/hostspool.h"
#include "win/winbase.h"

using namespace cnsti;

namespace {

constexpr WORD kIcmMode = 0x0125;
constexpr WORD kPosterDivision = 0x0128;
constexpr WORD kStampName = 0x0129;
constexpr WORD kStampText = 0x012B;
constexpr WORD kComposition = 0x0141;
constexpr WORD kNeverShown = 0x0504;
constexpr WORD kStampFirstPage = 0x0506;
constexpr WORD kStampNew = 0x9001;
constexpr WORD kStampEdit = 0x9002;
constexpr WORD kStampDelete = 0x9003;

// Whether poster printing is chosen; false on a failed read.
bool Poster(const CNST_ENV *env, const CNST_ITEM *item, bool *poster) {
  Value v;
  // ValueOf prefers the value proposed in the item, so a change of this setting is judged before
  // it is stored.
  if (!ValueOf(env, item, kComposition, &v)) return false;
  *poster = AsLong(v.type, v.cell) == 1;
  return true;
}

// The number of stamps in the user's store, counted again only when what
// the count was read from may read differently: the registry (the store,
// and the printer's ID in its key's name) and the printer's kept model
// (which names the key). A model that is not kept is always counted anew.
int StampCount(HANDLE printer, void *model, DWORD *count) {
  // Guards the kept pair below. It is released while the store is counted, so two callers may
  // count at once and the last to finish keeps its pair.
  static std::mutex lock;
  static KeptSource keptFrom;
  static DWORD kept = 0;
  KeptSource from;
  bool known = false;
  // The model is opened just to learn the source. If that fails, the count is neither looked up
  // nor kept.
  if (PFINFO f = cddd_Open(printer)) {
    known = KeptSourceOf(printer, f, &from);
    cddd_Close(f);  // the count opens it again
  }
  if (known) {
    std::lock_guard<std::mutex> g(lock);
    // A source without a model means that nothing has been kept yet.
    if (keptFrom.model && keptFrom == from) {
      *count = kept;
      return STAMP_OK;
    }
  }
  // Counted after the sources were read: a change in between only makes the
  // next look count again.
  int rc = kvStamp_GetEntryNum(printer, count, model);
  // A failed count leaves the older pair in place, which still matches its own source.
  if (rc == STAMP_OK && known) {
    std::lock_guard<std::mutex> g(lock);
    keptFrom = std::move(from);
    kept = *count;
  }
  return rc;
}

// An empty name with a true result means that no stamp is chosen; false means that the setting
// could not be read as a string.
bool StampName(const CNST_ENV *env, std::u16string *name) {
  Value v;
  if (Read(env, kStampName, &v) != DMA_OK || v.type != DDM_TYPE_STRING) return false;
  *name = StrAt(reinterpret_cast<const void *>(v.cell), STAMP_NAME_CHARS);
  return true;
}

}  // namespace

// Returns 0 when the ID was judged, 1 on a missing argument or failed read, 2 when a list cannot
// grow and 6 for an ID without a built-in rule. The action is written after the switch, so results
// 1 and 6 leave the state untouched. Both lists are added to, not emptied first.
WORD const_HardUpdateConstData(HANDLE printer, const CNST_ENV *env, const CNST_ITEM *item, ConstData *state,
                               CNST_LIST *outList) {
  if (!env || !item || !state) return 1;
  WORD action = 0;
  // The settings behind the action, for outList; a zero slot is unused and skipped.
  WORD named[2] = {0, 0};
  // Set for the stamp buttons, which depend on the poster and stamp settings even while no action
  // is needed.
  bool relations = false;
  switch (item->id) {
    case kIcmMode: {
      if (!item->value) break;
      if (item->type != DDM_TYPE_WORD) return 1;
      WORD v;
      memcpy(&v, item->value, 2);
      if (v != 3) break;
      // Negative is a failed query, zero greys the mode, and a positive answer leaves it alone.
      int icm = osVer_IsAvaliableICM(nullptr);
      if (icm < 0) return 1;
      if (icm == 0) action = CNST_ACT_GREY;
      break;
    }
    case kComposition: {
      bool poster = false;
      std::u16string stamp;
      if (!Poster(env, item, &poster) || !StampName(env, &stamp)) return 1;
      if (poster && !stamp.empty()) {
        action = CNST_ACT_WARNING;
        named[0] = kStampName;
      }
      break;
    }
    case kNeverShown: action = CNST_ACT_HIDE; break;
    // Handled without an action, so the caller gets 0 and not the 6 of an unknown ID.
    case 0x0535: case 0x1412: break;
    case kStampFirstPage: case kStampEdit: {
      relations = true;
      // A proposed value leaves just the relations to record; greying concerns the button itself.
      if (item->value) break;
      bool poster = false;
      std::u16string stamp;
      if (!Poster(env, item, &poster) || !StampName(env, &stamp)) return 1;
      if (poster || stamp.empty()) {
        action = CNST_ACT_GREY;
        named[0] = kPosterDivision;
        named[1] = kStampName;
      }
      break;
    }
    case kStampNew: {
      relations = true;
      DWORD count = 0;
      // Counted before the value is looked at, so a store that cannot be counted fails the call in
      // either case.
      if (StampCount(printer, env->model, &count) != STAMP_OK) return 1;
      if (item->value) break;
      bool poster = false;
      if (!Poster(env, item, &poster)) return 1;
      if (poster) {
        action = CNST_ACT_GREY;
        named[0] = kPosterDivision;
      } else if (count >= STAMP_MAX) {
        // Reached at exactly STAMP_MAX stamps too, the same limit that const_HardCheckConstraints
        // applies.
        action = CNST_ACT_BTNWARNING;
        named[0] = kStampName;
      }
      break;
    }
    case kStampDelete: {
      relations = true;
      if (item->value) break;
      bool poster = false;
      std::u16string stamp;
      if (!Poster(env, item, &poster) || !StampName(env, &stamp)) return 1;
      // The store is asked only when no poster is chosen and a stamp is named. Every answer but 1
      // greys the button.
      bool deletable = !poster && !stamp.empty() && kvStamp_EliminationCheck(printer, stamp.c_str(), env->model) == 1;
      if (!deletable) {
        action = CNST_ACT_GREY;
        named[0] = kPosterDivision;
        named[1] = kStampName;
      }
      break;
    }
    default: return 6;
  }
  state->action = action;
  if (outList)
    for (WORD id : named)
      if (id && cnstUtil_AddWordArray(outList, id)) return 2;
  if (relations &&
      (cnstUtil_AddWordArray(&state->rel, kPosterDivision) || cnstUtil_AddWordArray(&state->rel, kStampName)))
    return 2;
  return 0;
}

// Returns 11 with message kind 3 when the store is full and 3 when a stamp still fits; messageKind
// is written in the first case only.
WORD const_HardCheckConstraints(HANDLE printer, const CNST_ENV *env, const CNST_ITEM *item, ConstData *,
                                WORD *messageKind) {
  if (!env || !item || !messageKind) return 1;
  if (item->id == 0x0110) return 9;
  if (item->id != kStampNew || !printer) return 1;
  DWORD count = 0;
  if (StampCount(printer, env->model, &count) != STAMP_OK) return 1;
  if (count >= STAMP_MAX) {
    *messageKind = 3;
    return 11;
  }
  return 3;
}

// Also takes a partly built pack, but its pointers must be null or owned, so a new pack has to be
// zeroed before its first use.
void local_FreeSolutionDataPack(CNST_SOLPACK *pack) {
  if (!pack) return;
  if (pack->text1) GlobalFree(pack->text1);
  if (pack->text2) GlobalFree(pack->text2);
  for (WORD i = 0; pack->entries && i < pack->count; ++i) {
    CNST_SOLENTRY &e = pack->entries[i];
    if (!e.value) continue;
    // A string entry's value holds the address of the text, so the text goes first and then the
    // cell that points to it.
    if (e.type == DDM_TYPE_STRING) {
      void *s = nullptr;
      memcpy(&s, e.value, sizeof s);
      if (s) GlobalFree(s);
    }
    GlobalFree(e.value);
  }
  if (pack->entries) GlobalFree(pack->entries);
  memset(pack, 0, sizeof *pack);
}

// Fills the pack with two entries that empty the stamp's name and text, plus a line for the
// present stamp and one for none. Both lines are made before the old contents are freed, so a
// result of 1 leaves the pack as it was.
WORD const_SetSolution_StampNone(HMODULE resources, void *devmode, void *printerData, CNST_SOLPACK *pack) {
  if (!pack) return 1;
  CNST_ENV env{nullptr, devmode, printerData};
  std::u16string name;
  if (!StampName(&env, &name)) return 1;
  std::u16string label = LoadStr(resources, 302, 128), none = LoadStr(resources, 426, 128);
  const std::u16string fmt = u"\n\t%s : %s";
  WCHAR a[512], b[512];
  if (OrderedSprintf(a, 512, fmt.c_str(), "ss", label.c_str(), name.c_str()) < 0 ||
      OrderedSprintf(b, 512, fmt.c_str(), "ss", label.c_str(), none.c_str()) < 0)
    return 1;
  local_FreeSolutionDataPack(pack);
  pack->text1 = HeapText(a);
  pack->text2 = HeapText(b);
  // Zeroed memory gives unfilled entries a null value, which the freeing code skips.
  pack->entries = static_cast<CNST_SOLENTRY *>(GlobalAlloc(GPTR, 2 * sizeof(CNST_SOLENTRY)));
  bool ok = pack->text1 && pack->text2 && pack->entries;
  const WORD ids[2] = {kStampName, kStampText};
  for (int i = 0; ok && i < 2; ++i) {
    CNST_SOLENTRY &e = pack->entries[i];
    e.id = ids[i];
    e.type = DDM_TYPE_STRING;
    e.size = 4;
    void *empty = GlobalAlloc(GPTR, sizeof(WCHAR));
    e.value = GlobalAlloc(GPTR, sizeof(void *));
    if (!empty || !e.value) {
      if (empty) GlobalFree(empty);
      ok = false;
      break;
    }
    memcpy(e.value, &empty, sizeof empty);
    // Raised only once the entry owns its text, because the freeing loop trusts the count.
    pack->count = static_cast<WORD>(i + 1);
  }
  if (!ok) {
    local_FreeSolutionDataPack(pack);
    return 2;
  }
  return 0;
}

// Returns 0 without touching the pack when there is nothing to solve, so callers must look at the
// pack to tell the two cases apart.
WORD const_MakeHardSolution(HMODULE resources, HANDLE, const CNST_ENV *env, const CNST_ITEM *item,
                            CNST_SOLPACK *pack, ConstData *) {
  if (!env || !item || !pack) return 1;
  if (item->id != kPosterDivision && item->id != kComposition) return 1;
  if (item->id == kComposition) {
    if (!item->value) return 0;
    Value v;
    CellOfItem(item, &v);
    if (AsLong(v.type, v.cell) != 1) return 0;
  }
  std::u16string stamp;
  if (!StampName(env, &stamp)) return 1;
  // Without a stamp nothing stands against poster printing.
  if (stamp.empty()) return 0;
  return const_SetSolution_StampNone(resources, env->devmode, env->printerData, pack);
}

// Returns 0 when the division fits or does not apply, 1 on failure, 13 when the sheets fall short
// in a direction and 14 when a whole sheet is spare in both. With 13 and 14 the caller owns the ID
// list and frees it with GlobalFree.
WORD cnst_HardCheckPOSTERCheck(const CNST_ENV *env, const CNST_ITEM *item, WORD **ids) {
  if (!env || !env->model || !ids) return 1;
  *ids = nullptr;
  // Stands in for a missing item: ID 0 matches no setting, so current values are read and no ID is
  // left out below.
  CNST_ITEM none{0, 0, nullptr};
  if (!item) item = &none;
  Value d, comp, overlap, p, q, w;
  if (!ValueOf(env, item, kPosterDivision, &d) || !ValueOf(env, item, kComposition, &comp)) return 1;
  if (AsLong(comp.type, comp.cell) != 1) return 0;
  if (Read(env, 0x0501, &overlap) != DMA_OK) return 1;
  if (!overlap.cell) return 0;
  if (!ValueOf(env, item, 0x0008, &p) || !ValueOf(env, item, 0x0106, &q) || Read(env, 0x0107, &w) != DMA_OK)
    return 1;
  WORD paper = static_cast<WORD>(AsLong(p.type, p.cell));
  WORD out = static_cast<WORD>(AsLong(q.type, q.cell));
  if (out == CNST_PAPER_SAME) out = paper;
  DWORD pw = 0, pl = 0, qw = 0, ql = 0;
  if (cnstUtil_GetRealImageableArea(env, paper, &pw, &pl)) return 1;
  if (out == paper) {
    qw = pw;
    ql = pl;
  } else if (cnstUtil_GetRealImageableArea(env, out, &qw, &ql)) {
    return 1;
  }
  // The high byte counts sheets across and the low byte sheets along: 0x0203 is 2 by 3.
  DWORD div = static_cast<DWORD>(d.cell & 0xFFFF);
  int64_t h = (div >> 8) & 0xFF, l = div & 0xFF, width = AsLong(w.type, w.cell);
  // Spare width times 100. With both papers 2000 wide and 2 sheets, a setting of 150 gives 400000
  // - 300000 = 100000, which fits; 250 gives -100000, answer 13; 100 gives 200000, one whole sheet
  // spare.
  int32_t x = static_cast<int32_t>(int64_t(qw) * h * 100 - int64_t(pw) * width);
  int32_t y = static_cast<int32_t>(int64_t(ql) * l * 100 - int64_t(pl) * width);
  WORD answer = 0;
  if (x < 0 || y < 0) answer = 13;
  if (int64_t(x) >= 100 * int64_t(qw) && int64_t(y) >= 100 * int64_t(ql)) answer = 14;
  if (answer == 0) return 0;
  static constexpr WORD kIds[] = {0x0008, 0x0106, 0x0128, 0x0501, 0x0107};
  // One element more than the IDs, so the zeroed memory always ends the list with a 0.
  auto *list = static_cast<WORD *>(GlobalAlloc(GPTR, (std::size(kIds) + 1) * sizeof(WORD)));
  if (!list) return 1;
  size_t n = 0;
  for (WORD id : kIds)
    if (id != item->id) list[n++] = id;
  *ids = list;
  return answer;
}

WORD cnst_HardCheckPOSTER(const CNST_UI *ui, const CNST_ENV *env, const CNST_ITEM *item) {
  WORD *ids = nullptr;
  WORD rc = cnst_HardCheckPOSTERCheck(env, item, &ids);
  WORD result = 1;
  if (rc == 0) {
    result = 9;
  } else if (rc == 13 || rc == 14) {
    // The poster message returns 0 only for OK, so a box that failed gives 3 just as a refusal
    // does.
    result = cnstMsg_POSTERMessage(ui, env, item, rc == 13 ? 17 : 16, ids) == 0 ? 9 : 3;
  }
  if (ids) GlobalFree(ids);
  return result;
}
