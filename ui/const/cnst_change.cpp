// The change path: every value a user picks reaches the settings here. The
// setting's check type chooses a range check, the built-in check or the
// model-file constraints; the state's action decides what the user is
// asked; the value is written with the solutions of the records that hit
// and of the built-in rules, and the binding-edge settings follow.
#include "cnst_internal.h"
#include "core/kvlib.h"
#include "transedge.h"
#include "win/winbase.h"

using namespace cnsti;

namespace {

// type applies when no value is given, or when alternative has bit 2 set; otherwise a given value
// takes alternative.
struct CheckTypeRow {
  WORD id, type, alternative;
};

// The types are sums of bits, some of which the change path tests directly: 8 needs range facts,
// 0x20 builds the built-in solution, 0x80 updates the edge settings after the write. So 12 is 8 +
// 4, 100 is 64 + 32 + 4, and 132 is 128 + 4. The row with ID 0 ends the search and must stay last.
constexpr CheckTypeRow kSpecialCheckType[] = {
    {0x000B, 12, 2}, {0x000C, 12, 2}, {0x0716, 12, 2}, {0x0709, 12, 2}, {0x070A, 12, 2}, {0x0714, 12, 2},
    {0x2012, 12, 2}, {0x0143, 12, 2},
    {0x01C3, 8, 2},  {0x01C4, 8, 2},  {0x010C, 8, 2},  {0x010D, 8, 2},  {0x01CC, 8, 2},  {0x01CD, 8, 2},
    {0x0112, 8, 2},  {0x0113, 8, 2},  {0x0114, 8, 2},  {0x0115, 8, 2},  {0x0116, 8, 2},  {0x0117, 8, 2},
    {0x0118, 8, 2},  {0x0119, 8, 2},  {0x011A, 8, 2},  {0x011B, 8, 2},  {0x011C, 8, 2},  {0x011D, 8, 2},
    {0x0144, 8, 2},  {0x0191, 8, 2},  {0x0188, 8, 2},  {0x018B, 8, 2},  {0x018E, 8, 2},  {0x0189, 8, 2},
    {0x0192, 8, 2},  {0x018C, 8, 2},  {0x018F, 8, 2},  {0x0193, 8, 2},  {0x018A, 8, 2},  {0x018D, 8, 2},
    {0x0190, 8, 2},  {0x0107, 8, 2},  {0x0132, 8, 2},  {0x0167, 8, 2},  {0x0181, 8, 2},  {0x0137, 8, 2},
    {0x0135, 8, 2},  {0x0136, 8, 2},
    {0x9001, 16, 2}, {0x0110, 16, 2},
    {0x0128, 36, 68}, {0x0141, 100, 2}, {0x0106, 68, 2}, {0x0008, 68, 2},
    {0x0127, 1, 132}, {0x0007, 1, 132},
    {0, 0, 0},
};
static_assert(std::size(kSpecialCheckType) == 55, "54 rows and the end");

// Chosen by the check and read by ConfirmMsg, which picks the box to show from it.
enum : WORD {
  kMsgAction = 1,
  kMsgRange = 2,
  kMsgStampLimit = 3,
  kMsgActionPoster = 4,
};

// Handles the types that need no check of their own. 11 means that ConfirmMsg still has to decide,
// 3 ends the change with nothing written, and a type not listed here is a failure.
WORD SetCheckResult(WORD checkType, WORD *kind) {
  switch (checkType) {
    case 1: return 3;
    case 4: case 36: case 132: *kind = kMsgAction; return 11;
    case 68: case 100: *kind = kMsgActionPoster; return 11;
    default: return 1;
  }
}

WORD CheckToChange(HMODULE res, HANDLE printer, const CNST_ENV *env, const CNST_ITEM *item, ConstData *state,
                   WORD checkType, WORD *kind, CNST_RANGE *range) {
  *kind = kMsgAction;
  switch (checkType) {
    case 12: {
      // Type 12 has two stages: a value outside its range returns at once with the range message,
      // while one inside it (9) still goes on to the state's action.
      WORD r = const_RangeCheckConstraints(res, env, item, kind, range);
      if (r != 9) return r;
      *kind = kMsgAction;
      return 11;
    }
    // For type 8 the range alone decides: a 9 goes straight to the write, without the state's
    // action being asked about.
    case 8: return const_RangeCheckConstraints(res, env, item, kind, range);
    case 16: return const_HardCheckConstraints(printer, env, item, state, kind);
    default: return SetCheckResult(checkType, kind);
  }
}

// Turns the kind into a message and an answer: 9 lets the caller write the value, and every other
// code ends the change.
WORD ConfirmMsg(const CNST_UI *ui, const CNST_ENV *env, const CNST_ITEM *item, const ConstData *state, WORD kind,
                const CNST_RANGE *range, const CNST_SOLPACK *pack) {
  if (!ui) return 1;
  switch (kind) {
    case kMsgAction: return constDDD_ActionConfirmMsg(ui, env, item, pack, state);
    case kMsgRange:
      // The box only informs. Its answer is ignored and the result is 3, because a value outside
      // the range is not written.
      cnstMsg_ConfirmRangeOver(ui, env, item, range->name, range->lower, range->upper, range->type, range->divisor,
                               range->integerOnly);
      return 3;
    case kMsgStampLimit: {
      // The answer is 10 even when the string cannot be loaded, so the refusal does not depend on
      // the box.
      std::u16string text = LoadStr(ui->resources, 427, 128);
      if (!text.empty()) cnstMsg_Show(ui, text.c_str(), CNST_BOX_OK | CNST_BOX_ICONWARNING);
      return 10;
    }
    case kMsgActionPoster: {
      WORD r = constDDD_ActionConfirmMsg(ui, env, item, pack, state);
      // The poster check runs only after the action has been accepted, so a refused change shows
      // no second message.
      return r == 9 ? cnst_HardCheckPOSTER(ui, env, item) : r;
    }
    default: return 3;
  }
}

// 4 something written, 3 nothing, 1 failure.
WORD ApplyRecords(const CNST_ENV *env, WORD kind, const CNST_LIST *hits, CNST_LIST *out) {
  WORD result = 3;
  // The list holds record numbers, not setting IDs; each is looked up under the given kind.
  const WORD *nums = cnstList_Data(hits);
  for (WORD i = 0; i < hits->count; ++i) {
    Rec rec;
    if (GetConstraint(env, kind, nums[i], &rec) != DDD_OK) return 1;
    WORD rc = cnstUtil_ApplySolution(env, rec.p, out);
    // Solutions of earlier records stay written when a later one fails.
    if (rc == 1) return 1;
    if (rc == 4) result = 4;
  }
  return result;
}

// Writes in a fixed order: the picked value, the solutions of the kind-7 records, those of the
// kind-8 records, then the built-in entries. Where two of them set the same ID, the later write
// wins. Every ID written goes into out, which becomes the caller's list of changed settings.
WORD SetDevmodeAndAppSolution(const CNST_ENV *env, const CNST_ITEM *item, const CNST_SOLPACK *pack, CNST_LIST *out,
                              const ConstData *state) {
  WORD result = 3;
  if (item->value) {
    if (cnstUtil_SetDevmodeValue(env, item) || cnstUtil_AddWordArray(out, item->id)) return 1;
    result = 4;
  }
  // Without an action no solution applies, so the result tells only whether a value was written: 4
  // with one, 3 without.
  if (state->action == 0) return result;
  if (ApplyRecords(env, DDD_CONSTRAINT1, &state->hit7, out) == 1 ||
      ApplyRecords(env, DDD_CONSTRAINT2, &state->hit8, out) == 1)
    return 1;
  for (WORD i = 0; i < pack->count; ++i) {
    const CNST_SOLENTRY &e = pack->entries[i];
    CNST_ITEM it{e.id, e.type, e.value};
    if (cnstUtil_SetDevmodeValue(env, &it) || cnstUtil_AddWordArray(out, e.id)) return 1;
  }
  return 4;
}

LONG Pow10(LONG decimals) {
  LONG d = 1;
  // Stops at nine digits because 1000000000 is the largest power of ten a LONG holds. Zero or
  // negative decimals give 1.
  for (LONG i = 0; i < decimals && i < 9; ++i) d *= 10;
  return d;
}

}  // namespace

// A setting missing from the table gets type 4, the plain constraint check. For 0x0128 the answer
// is 36 without a value and 68 with one; for 0x000B it is 12 either way, since its alternative has
// bit 2.
WORD local_GetConstCheckType(WORD id, BOOL hasValue) {
  for (const CheckTypeRow *r = kSpecialCheckType; r->id; ++r) {
    if (r->id != id) continue;
    return (!hasValue || (r->alternative & 2)) ? r->type : r->alternative;
  }
  return 4;
}

// Answers 9 inside the range, 11 outside it with range and kind filled for the message, 3 without
// a value and 1 on failure. The bounds come from the fixed table when rangeType has bit 4,
// otherwise from the setting's option record in the model file.
WORD const_RangeCheckConstraints(HMODULE res, const CNST_ENV *env, const CNST_ITEM *item, WORD *kind,
                                 CNST_RANGE *range) {
  if (!env || !env->model || !item || !kind || !range) return 1;
  if (!item->value) return 3;
  Value v;
  CellOfItem(item, &v);
  LONG value = AsLong(v.type, v.cell);
  if (range->rangeType & 4) {
    LONG lo = 0, hi = 0;
    WORD div = 1, nameId = 301;
    switch (item->id) {
      case 0x0135: case 0x0136: case 0x0137:
        // These three settings can be negative, so the signed value is compared. The bounds stay
        // in tenths and the divisor 10 goes along with them.
        if (value >= -900 && value <= 900) return 9;
        range->lower = -900;
        range->upper = 900;
        range->divisor = 10;
        nameId = 300;
        break;
      case 0x0132: lo = 7; hi = 600; break;
      case 0x0167: lo = 5; hi = 24; break;
      // Checked in tenths but reported in whole units: 45 is below 50, and the message gets the
      // bounds 5 and 24.
      case 0x0181: lo = 50; hi = 240; div = 10; break;
      default: return 1;
    }
    if (nameId == 301) {
      LONG w = static_cast<LONG>(v.cell & 0xFFFF);
      if (w >= lo && w <= hi) return 9;
      range->lower = lo / div;
      range->upper = hi / div;
      range->divisor = 1;
    }
    std::u16string name = LoadStr(res, nameId, CNST_NAME_CHARS);
    memset(range->name, 0, sizeof range->name);
    // The terminator is not copied; the zeroed buffer supplies it.
    memcpy(range->name, name.c_str(), name.size() * sizeof(WCHAR));
    range->integerOnly = TRUE;
    range->type = item->type;
    *kind = kMsgRange;
    return 11;
  }
  if (item->id == 0x0107) {
    Value overlap;
    if (Read(env, 0x0501, &overlap) != DMA_OK) return 1;
    // While setting 0x0501 is zero, any value of 0x0107 is accepted and the model file's bounds
    // are not looked at.
    if (!overlap.cell) return 9;
  }
  Rec option;
  if (GetData(env, item->id, nullptr, &option) != DDD_OK || !IsOptionKind(option.Kind())) return 1;
  auto *o = static_cast<const DDD_OPTION_REC *>(option.p);
  // The first two items of the option are its lower and upper bound, in that order, so a record
  // with fewer cannot be checked.
  if (o->items.count < 2) return 1;
  LONG bounds[2];
  for (int i = 0; i < 2; ++i) {
    Rec it;
    // Items must be of the kind that matches their option: device items for a device option,
    // document items otherwise.
    WORD itemKind = o->h.kind == DDD_DEVOPTION ? DDD_DEVITEM : DDD_DOCITEM;
    if (ddd_GetDataByIDX(TRUE, env->model->main, env->model->linked, itemKind, o->items.ids[i], 0, &it.p) != DDD_OK ||
        it.Kind() != itemKind)
      return 1;
    const DDD_VALUE &dv = static_cast<const DDD_OPTITEM_REC *>(it.p)->value;
    const void *b = ddd_ValueBytes(&dv);
    // Each bound is read at its own width: a byte or flag item holds one byte.
    bool single = dv.type == DDM_TYPE_BYTE || dv.type == DDM_TYPE_FLAG;
    bool narrow = dv.type == DDM_TYPE_SHORT || dv.type == DDM_TYPE_WORD;
    if (!b || dv.size < (single ? 1 : narrow ? 2 : 4)) return 1;
    if (single) {
      bounds[i] = *static_cast<const BYTE *>(b);
    } else if (narrow) {
      uint16_t w;
      memcpy(&w, b, 2);
      // Only the signed type extends its sign: the bytes FF FF mean -1 as a SHORT and 65535 as a
      // WORD.
      bounds[i] = dv.type == DDM_TYPE_SHORT ? static_cast<int16_t>(w) : static_cast<LONG>(w);
    } else {
      int32_t d;
      memcpy(&d, b, 4);
      bounds[i] = d;
    }
  }
  // Both bounds are allowed values. The test uses the stored units; the conversions below serve
  // only the message, so they must stay after it.
  if (bounds[0] <= value && value <= bounds[1]) return 9;
  LONG lo = bounds[0], hi = bounds[1];
  if (range->rangeType & 3) {
    if (range->decimals > 0) {
      // One decimal gives the divisor 10, two give 100.
      range->divisor = static_cast<WORD>(Pow10(range->decimals));
      range->integerOnly = FALSE;
    } else {
      range->divisor = 1;
      range->integerOnly = TRUE;
    }
    // The bounds as the edit shows them (a density's step, not its bit).
    if (range->rangeType & 1) {
      uiCalcSetData(2, item->id, 0, lo, &lo);
      uiCalcSetData(2, item->id, 0, hi, &hi);
    }
    // Bounds in millimetres go to an inch display in hundredths.
    if ((range->rangeType & 2) && range->unit == 1) {
      lo = kvlib_MMToInch(lo);
      hi = kvlib_MMToInch(hi);
    }
  } else {
    range->divisor = 1;
    range->integerOnly = TRUE;
  }
  // No name is loaded on this path, unlike the fixed table above, so the message function receives
  // an empty one.
  memset(range->name, 0, sizeof range->name);
  range->lower = lo;
  range->upper = hi;
  range->type = DDM_TYPE_LONG;
  *kind = kMsgRange;
  return 11;
}

// Derives three edge settings from their sources, using the orientation (0x0007) and setting
// 0x0127. It acts only when one of those two is the changed item and answers 1 for any other.
WORD const_TransEdge(const CNST_ENV *env, const CNST_ITEM *item) {
  if (!env || !item || (item->id != 0x0007 && item->id != 0x0127)) return 1;
  Value nup, orient;
  if (!ValueOf(env, item, 0x0127, &nup) || !ValueOf(env, item, 0x0007, &orient)) return 1;
  // Each pair is the setting read and the setting written.
  static constexpr WORD kSteps[3][2] = {{0x0145, 0x010B}, {0x0146, 0x0140}, {0x0158, 0x0155}};
  for (const auto &s : kSteps) {
    Value src;
    if (Read(env, s[0], &src) != DMA_OK) return 1;
    TRANSEDGE_RECORD rec{static_cast<WORD>(AsLong(orient.type, orient.cell)),
                         static_cast<WORD>(AsLong(nup.type, nup.cell)),
                         static_cast<WORD>(AsLong(src.type, src.cell))};
    WORD out = 0;
    // 0x010B has a translator of its own; the other two targets share one that is told the target
    // ID.
    int rc = s[1] == 0x010B ? TransEdge_TranslateOtherToMargin(&rec, &out) : TransEdge_TranslateOtherToPos(s[1], &rec, &out);
    // A step that fails ends the loop, and targets written by earlier steps keep their new values.
    if (rc != 0) return 1;
    CNST_ITEM it{s[1], DDM_TYPE_WORD, &out};
    if (cnstUtil_SetDevmodeValue(env, &it)) return 1;
  }
  return 0;
}

// Runs check, question, write and follow-up in that order, passing a code along: 11 asks the user,
// 9 allows the write, 4 means written. For example, 30 for setting 0x0167 without page facts has
// type 8 and the fixed range 5 to 24. The check gives 11, the range box is shown, and the result
// is 3 with the settings unchanged.
WORD const_CheckCnst_CnfmMsg_SetDev(const CNST_UI *ui, HANDLE printer, PFINFO model, void *devmode,
                                    void *printerData, WORD id, WORD type, const void *value, WORD **outList,
                                    ConstData *state, const CNST_RANGE *pageRange) {
  if (!devmode || !model || !printerData || !state || !ui || !outList) return 1;
  *outList = nullptr;
  CNST_ENV env{model, devmode, printerData};
  CNST_ITEM item{id, type, value};
  if (value) {
    WORD same = cnstUtil_IsDevmodeUpdated(&env, &item);
    if (same == 1) return 1;
    // Picking the current value again ends here with 3, except for 0x0107 and 0x010A, which are
    // checked and written even when equal.
    if (same == CNST_CMP_TRUE && id != 0x0107 && id != 0x010A) return 3;
  }
  if (id == 0) return 1;
  const WORD checkType = local_GetConstCheckType(id, value != nullptr);
  CNST_RANGE range{};
  if (checkType & 8) {
    if (pageRange) {
      // Only the facts about the edit are taken over; the bounds, the divisor and the name are
      // worked out by the range check.
      range.rangeType = pageRange->rangeType;
      range.unit = pageRange->unit;
      range.decimals = pageRange->decimals;
    } else {
      range.rangeType = 4;  // no edit shows the setting: the fixed table
    }
  }
  CNST_SOLPACK pack{};
  CNST_LIST out;
  cnstList_Init(&out, 5);
  WORD kind = kMsgAction;
  WORD result = CheckToChange(ui->resources, printer, &env, &item, state, checkType, &kind, &range);
  if (result == 11) {
    // The built-in solution has to be made before the question, because the confirmation shows the
    // pack's texts beside the conflicts.
    if ((checkType & 0x20) && const_MakeHardSolution(ui->resources, printer, &env, &item, &pack, state) != 0)
      result = 11;
    else
      result = ConfirmMsg(ui, &env, &item, state, kind, &range, &pack);
    // A refused built-in solution stops here with 11.
  }
  if (result == 9) {
    result = SetDevmodeAndAppSolution(&env, &item, &pack, &out, state);
    if (result == 4) {
      // The value is stored; edges that cannot be translated keep their values.
      if (checkType & 0x80) const_TransEdge(&env, &item);
      // Comes after the write and informs only; its answer does not change the result.
      if (state->action == CNST_ACT_CHANGECONFIRM)
        cnstDDD_MsgConstraintsCHANGE_CONFIRM(ui, &env, &item, state);
    }
  }
  // Reached whatever the result, so the pack's texts and values are released after a refusal too.
  local_FreeSolutionDataPack(&pack);
  // Callers see a single failure code, so running out of memory is reported as 1.
  if (result == 2) result = 1;
  if (result == 4) {
    *outList = cnstList_ToHeap(&out);
    // A 4 always comes with a list. If none can be made the answer becomes 1, although the values
    // already written stay in the settings.
    if (!*outList) result = 1;
  }
  cnstList_Clear(&out);
  return result;
}
