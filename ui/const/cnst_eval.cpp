// Evaluation of one setting against the model file's constraint records:
// the lists of an option or option-item record, the record check with its
// condition groups, single conditions, and the solutions of a record.
#include "cnst_internal.h"
#include "win/winbase.h"

using namespace cnsti;

namespace {

// Lies outside the 0 to 3 of the record check, so the walk over the records can stop on it, while
// a plain failure merely leaves that target value without a hit.
constexpr WORD kOutOfMemory = 0x0100;  // a list of the state cannot grow

const DDD_CONSTRAINT_REC *Cons(const void *r) { return static_cast<const DDD_CONSTRAINT_REC *>(r); }

// The size check a record's action word names: 1 hit, 0 none, 2 failure.
WORD SizeCheck(WORD mode, const CNST_ENV *env, const CNST_ITEM *item, const void *record, WORD *flags) {
  WORD type = Cons(record)->value & CNST_AW_SIZE_MASK;
  switch (type) {
    case 0x0400: case 0x0800: case 0x0C00: case 0x1400: case 0x1800: case 0x1C00: case 0x2000: case 0x2400:
      return local_Check_PaperTraySize(mode, env, item, record, flags);
    case 0x1000: return local_Check_UserDefRange(mode, env, item, record);
    case 0x2800: case 0x2C00: case 0x3000: return local_Check_PaperDuplexSize(mode, env, item, record, type);
    default: return 0;
  }
}

// A group holds only through settings the user cannot change: 1, else 0, 2 failure.
WORD IsDimoutConditions(HANDLE printer, const CNST_ENV *env, const CNST_LIST *group) {
  // A state of its own keeps this inner check from disturbing the one the caller is filling.
  ConstData *s = const_AllocConstData();
  if (!s) return 2;
  WORD answer = 0;
  const WORD *ids = cnstList_Data(group);
  for (WORD i = 0; i < group->count && answer == 0; ++i) {
    cnstUtil_ClearConstInfo(s);
    // Display mode ends the recursion: cnstUtil_CheckConstAccept comes back here only in the two
    // default modes.
    WORD rc = const_UpdateConstDataX(CNST_MODE_DISPLAY, printer, env->model, env->devmode, env->printerData, nullptr,
                                     ids[i], 0, nullptr, s, nullptr, 0);
    if (rc) answer = 2;
    else if (s->action == CNST_ACT_GREY) answer = 1;
  }
  const_FreeConstData(s);
  return answer;
}

// The record check: 3 no conditions (a hit), 1 hit, 0 none, 2 failure.
WORD CheckConditionNormal(WORD mode, BOOL check, WORD kind, HANDLE printer, const CNST_ENV *env,
                          const CNST_ITEM *item, ConstData *state, const void *option, const void *record,
                          const void *targetValue, WORD targetType, CNST_LIST *outList, WORD *flags) {
  const DDD_CONSTRAINT_REC *c = Cons(record);
  // Tested before anything else, so a record without conditions adds no relations and skips the
  // target comparison.
  if (c->conditions.count == 0) return 3;
  // Relations are noted before the outcome is known. A record that does not hit now may hit once
  // one of these settings changes, and DDDUpdateConstData uses the list to decide whether a
  // setting needs a new look.
  if (check && state) {
    if (kind == 0) {
      for (WORD i = 0; i < c->conditions.count; ++i)
        if (cnstUtil_AddWordArray(&state->rel, c->conditions.conds[i].item.settingId)) return kOutOfMemory;
      if (local_AddRelationID_Tray_Paper(c->value, &state->rel)) return kOutOfMemory;
    } else if (cnstUtil_AddWordArray(&state->rel, c->target.settingId)) {
      return kOutOfMemory;
    }
  }
  // The target value must match before the conditions are worth evaluating; a mismatch is simply
  // no hit.
  if (targetValue) {
    if (item->id != c->target.settingId) return 2;
    Value v;
    if (!ValueOf(env, item, item->id, &v)) return 2;
    WORD r = cnstUtil_CompareDevmodeValue(c->target.compare, targetType, targetValue, v.type, v.Bytes());
    if (r == CNST_CMP_FALSE) return 0;
    if (r != CNST_CMP_TRUE) return 2;
  }
  return cnstUtil_CheckConstAccept(mode, kind, printer, env, item, option, record, outList, flags);
}

}  // namespace

namespace {

// A condition of a record held in holder (grouped values are looked up there).
WORD Condition(const CNST_ENV *env, const CNST_ITEM *item, const void *condition, const void *option,
               DDDFILE *holderFile, WORD *sizeFlags) {
  // Returns 1 when the condition holds, 0 when it does not and 2 on failure. The size flags are
  // reset on entry, so callers have to gather them across conditions themselves.
  if (!env || !env->model || !condition) return 2;
  WORD local = 0;
  WORD *flags = sizeFlags ? sizeFlags : &local;
  *flags = 0;
  auto *cond = static_cast<const DDD_CONDITION *>(condition);
  const DDD_ITEM &ci = cond->item;
  const DDD_HEAD *owner = option ? static_cast<const DDD_HEAD *>(option) : nullptr;
  // Values needs a record head to find grouped values, so one is built that carries nothing but
  // the file, the main one when no holder is given.
  DDD_HEAD holder{};
  holder.file = holderFile ? holderFile : env->model->main;
  // This comparison does not weigh the current value against a list. It finds the size number of a
  // record and lets the size check decide.
  if (ci.compare == 9) {
    Values vals(&holder, ci);
    WORD number = 0;
    bool fromOption = false;
    // When the condition speaks of the very setting being checked, the option at hand may already
    // be the right record. That is so for an option if the condition has no value, and for an
    // option item if its value equals the first value of the condition. Otherwise the record is
    // looked up.
    if (option && item && ci.settingId == item->id) {
      WORD k = owner->kind;
      if (IsOptionKind(k) && ci.value.size == 0) {
        fromOption = true;
      } else if (IsItemKind(k) && vals.ok && vals.g.count) {
        auto *it = static_cast<const DDD_OPTITEM_REC *>(option);
        fromOption = cnstUtil_CompareDevmodeValue(1, vals.g.type, vals.At(0), it->value.type,
                                                  ddd_ValueBytes(&it->value)) == CNST_CMP_TRUE;
      }
    }
    if (fromOption) {
      number = SizeNumberOf(option);
    } else {
      Rec r;
      // The look-up reads as many bytes as the model's item holds, which
      // need not be as many as this condition's value has.
      std::vector<BYTE> padded;
      const void *bytes = ci.value.size ? ddd_ValueBytes(&ci.value) : nullptr;
      if (bytes) {
        padded.assign(ci.value.size + sizeof(ULONG_PTR) + sizeof(WCHAR), 0);
        memcpy(padded.data(), bytes, ci.value.size);
        bytes = padded.data();
      }
      // A value that the model lacks means the condition does not hold; it is no failure.
      if (GetData(env, ci.settingId, bytes, &r) != DDD_OK) return 0;
      if (!IsOptionKind(r.Kind()) && !IsItemKind(r.Kind())) return 0;
      number = SizeNumberOf(r.p);
    }
    if (number == 0) return 0;
    WORD f = 0;
    // The size checks answer 9 for a hit and 10 for none; whatever else they return is a failure.
    // Flags are passed on only with a hit.
    WORD rc = cnstUtil_SizeCheck(env, item, number, &f);
    if (rc == 9) {
      *flags |= f;
      return 1;
    }
    return rc == 10 ? 0 : 2;
  }
  Value cur;
  WORD rc = Read(env, ci.settingId, &cur);
  // A current value out of range cannot satisfy a condition, whereas other read errors make the
  // whole check fail.
  if (rc == DMA_ERR_RANGE) return 0;
  if (rc != DMA_OK) return 2;
  Values vals(&holder, ci);
  if (!vals.ok || vals.g.count == 0) return 2;
  bool holds = false;
  // Here the current value must differ from all listed values. With 3 and 5 listed, a current 5
  // fails at the second turn, while 4 passes both and the condition holds.
  if (ci.compare == 2) {
    holds = true;
    for (WORD i = 0; i < vals.g.count; ++i) {
      const void *v = vals.g.type == DDM_TYPE_STRING ? vals.At(0) : vals.At(i);
      WORD r = cnstUtil_CompareDevmodeValue(1, vals.g.type, v, cur.type, cur.Bytes());
      if (r == CNST_CMP_TRUE) {
        holds = false;
        break;
      }
      if (r != CNST_CMP_FALSE) return 2;
    }
  } else {
    // For the other comparisons one matching value is enough. The listed value goes in first and
    // the current one second, an order that matters for comparisons that are not symmetric.
    for (WORD i = 0; i < vals.g.count; ++i) {
      const void *v = vals.g.type == DDM_TYPE_STRING ? vals.At(0) : vals.At(i);
      WORD r = cnstUtil_CompareDevmodeValue(ci.compare, vals.g.type, v, cur.type, cur.Bytes());
      if (r == CNST_CMP_TRUE) {
        holds = true;
        break;
      }
      if (r != CNST_CMP_FALSE) return 2;
    }
  }
  if (!holds) return 0;
  // For these comparisons the match is only the first half: the tray size check must agree too,
  // and it can still turn the answer to 0.
  if (ci.compare == 7 || ci.compare == 8 || (ci.compare >= 10 && ci.compare <= 12)) {
    WORD f = 0;
    WORD t = cnstUtil_TraySizeCheck(env, item, ci.compare, &f);
    if (t == 9) {
      *flags |= f;
      return 1;
    }
    return t == 10 ? 0 : 2;
  }
  return 1;
}

}  // namespace

// With no holder file given, grouped values are looked up in the main model file.
WORD cnstUtil_CheckConstAcceptCondition(const CNST_ENV *env, const CNST_ITEM *item, const void *condition,
                                        const void *option, WORD *sizeFlags) {
  return Condition(env, item, condition, option, nullptr, sizeFlags);
}

// Decides whether a record applies: 1 yes, 0 no, 2 failure. Conditions form groups, and one group
// that holds is enough. In a group, connector 2 joins alternatives, 3 or 4 closes the group, and
// other connectors demand that the next condition holds as well. The size flags are only added to,
// so the caller must set them to 0 first.
WORD cnstUtil_CheckConstAccept(WORD mode, WORD kind, HANDLE printer, const CNST_ENV *env, const CNST_ITEM *item,
                               const void *option, const void *record, CNST_LIST *outList, WORD *sizeFlags) {
  if (!env || !item || !record || !sizeFlags) return 2;
  const DDD_CONSTRAINT_REC *c = Cons(record);
  if (cnstUtil_ModeSkips(mode, c->value)) return 0;
  bool dimout = mode == CNST_MODE_DEFAULT || mode == CNST_MODE_DEFAULTVALUE;
  // Kind 1 turns the question round: the record's target is tested like a condition, and the
  // record hits when it does not hold. The record's own conditions are not read.
  if (kind == 1) {
    DDD_CONDITION self{};
    self.item = c->target;
    WORD f = 0;
    WORD rc = Condition(env, item, &self, option, c->h.file, &f);
    if (rc == 2) return 2;
    if (outList && cnstUtil_AddWordArray(outList, c->target.settingId)) return 2;
    return rc == 1 ? 0 : 1;
  }
  const WORD n = c->conditions.count;
  if (n == 0) return 0;
  CNST_LIST group;
  cnstList_Init(&group, 5);
  WORD groupFlags = 0;
  bool anyHeld = false;
  // This value stands for undecided and keeps the loop going; 1 and 2 end it.
  WORD result = 0xFFFF;
  // Take A with 2, B with 1 and C with 3, which reads as A or B, and C. If A holds, B is stepped
  // over and C decides, giving the group A, C. If A fails, B is tried; if B fails too, C is
  // skipped and the group is lost.
  auto conn = [&](WORD i) { return c->conditions.conds[i].extra; };
  for (WORD i = 0; i < n && result == 0xFFFF;) {
    const DDD_CONDITION &cond = c->conditions.conds[i];
    WORD f = 0;
    WORD r = Condition(env, item, &cond, option, c->h.file, &f);
    if (r == 2) {
      result = 2;
      break;
    }
    if (r == 1) {
      groupFlags |= f;
      // Only conditions that held enter the group, so the IDs passed on name the settings that
      // really take part.
      if (cnstUtil_AddWordArray(&group, cond.item.settingId)) {
        result = 2;
        break;
      }
      bool complete = conn(i) == 3 || conn(i) == 4;
      if (conn(i) == 2) {
        // The rest of the OR chain is not evaluated.
        while (i + 1 < n && conn(i) == 2) ++i;
        complete = conn(i) == 3 || conn(i) == 4;
      }
      ++i;
      if (!complete) continue;
      // In the default modes a group that rests on a greyed setting is dropped, and the search
      // goes on with the next group.
      if (dimout) {
        WORD d = IsDimoutConditions(printer, env, &group);
        if (d == 2) {
          result = 2;
          break;
        }
        if (d == 1) {
          cnstList_Clear(&group);
          groupFlags = 0;
          continue;
        }
      }
      anyHeld = true;
      *sizeFlags |= groupFlags;
      // Without a list the first group that holds settles the answer. With one, the remaining
      // groups are evaluated too, so that the IDs of all that hold are merged.
      if (!outList) {
        result = 1;
        break;
      }
      if (cnstUtil_MergeWordArray(outList, cnstList_Data(&group), group.count)) {
        result = 2;
        break;
      }
      cnstList_Clear(&group);
      groupFlags = 0;
    } else {
      // A failed alternative does not end the group; the next one gets its turn.
      if (conn(i) == 2) {
        ++i;
        continue;
      }
      while (i < n && conn(i) != 3 && conn(i) != 4) ++i;
      // Steps over the closing condition itself, to the first one of the next group.
      ++i;
      cnstList_Clear(&group);
      groupFlags = 0;
    }
  }
  cnstList_Clear(&group);
  if (result != 0xFFFF) return result;
  return anyHeld ? 1 : 0;
}

// Walks the constraint records of one option. With check set, hits are recorded in state and
// nothing is written; without it, the solutions of each hit are applied at once, so later records
// see the changed settings. Returns 0 when the walk is complete, 1 on failure and 2 when a list of
// the state cannot grow.
WORD cnstUtil_CheckConstAcceptX(WORD mode, BOOL check, WORD kind, HANDLE printer, const CNST_ENV *env,
                                const CNST_ITEM *item, ConstData *state, const void *option, CNST_LIST *outList) {
  if (!env || !item || !option) return 1;
  if (check && !state) return 1;
  const DDD_REFLIST *list = ConsList(option, kind);
  if (!list) return 1;
  const WORD recKind = kind == 0 ? DDD_CONSTRAINT1 : DDD_CONSTRAINT2;
  for (WORD n = 0; n < list->count; ++n) {
    Rec rec;
    if (GetConstraint(env, recKind, list->ids[n], &rec) != DDD_OK) return 1;
    const DDD_CONSTRAINT_REC *c = Cons(rec.p);
    Values targets(&c->h, c->target);
    if (!targets.ok) continue;  // grouped values that cannot be expanded
    // Which target values take part.
    WORD first = 0, last = targets.g.count;
    // For a plain equality over several two-byte values, only the one equal to the setting's value
    // can matter. With targets 1, 4, 9 and value 4, k stops at 1, so first is 1 and last is 2. A
    // value not in the list rules the record out.
    if (targets.g.count > 1 && targets.g.elemSize == 2 && c->target.compare == 1) {
      Value v;
      if (!ValueOf(env, item, item->id, &v)) continue;
      WORD k = 0;
      for (; k < targets.g.count; ++k)
        if (cnstUtil_CompareDevmodeValue(1, targets.g.type, targets.At(k), v.type, v.Bytes()) == CNST_CMP_TRUE) break;
      if (k == targets.g.count) continue;
      first = k;
      last = static_cast<WORD>(k + 1);
    }
    bool hit = false;
    WORD hitFlags = 0;
    // A record without target values still gets one turn, with a null target, so that its
    // conditions are evaluated.
    for (WORD k = first; (k < last || (targets.g.count == 0 && k == 0)) && !hit; ++k) {
      const void *tv = targets.g.count ? targets.At(k) : nullptr;
      WORD flags = 0;
      // In apply mode the IDs that count are the ones written, not the conditions.
      WORD r = CheckConditionNormal(mode, check, kind, printer, env, item, state, option, rec.p, tv, targets.g.type,
                                    check ? outList : nullptr, &flags);
      if (r == kOutOfMemory) return 2;
      // Both a met condition group and a record without conditions count as hits.
      if (r != 1 && r != 3) continue;
      // Size bits in the action word add a further demand: unless the size check answers 1, this
      // target value does not hit and the next one is tried.
      if (c->value & CNST_AW_SIZE_MASK) {
        WORD sf = 0;
        if (SizeCheck(mode, env, item, rec.p, &sf) != 1) continue;
        flags |= sf;
      }
      hit = true;
      hitFlags = flags;
    }
    if (!hit) continue;
    if (check) {
      // The two kinds keep separate hit lists, while the action and the size flags are shared, so
      // both passes over an option build one result.
      if (cnstUtil_AddWordArray(kind == 0 ? &state->hit7 : &state->hit8, c->h.id)) return 2;
      cnstUtil_UpdateAction(&state->action, c->value & 0xFF);
      state->sizeFlags |= hitFlags;
    } else if (cnstUtil_ApplySolution(env, rec.p, outList) == 1) {
      return 1;
    }
  }
  return 0;
}

namespace {

// The model-file records of one setting: 6 when none was looked at.
WORD DDDUpdateConstData(WORD mode, HANDLE printer, const CNST_ENV *env, const CNST_ITEM *item,
                        const WORD *restrict_, const ConstData *backup, ConstData *state, CNST_LIST *outList,
                        WORD selection) {
  // The restriction ends with a 0, and an empty one counts as none. A setting is looked at again
  // if it is listed itself or if its earlier state was related to a listed one, which is why the
  // relations come from backup: state has been cleared by now.
  if (restrict_ && restrict_[0]) {
    bool concerned = false;
    for (const WORD *p = restrict_; *p && !concerned; ++p)
      concerned = *p == item->id || cnstList_Has(&backup->rel, *p);
    if (!concerned) return 6;
  }
  Rec rec;
  const void *bytes = selection == 1 ? nullptr : LookupBytes(item);
  if (GetData(env, item->id, bytes, &rec) != DDD_OK) return 6;
  if (!IsOptionKind(rec.Kind()) && !IsItemKind(rec.Kind())) return 0;
  // Kind 1 runs only if kind 0 succeeded, and adds to the same state.
  WORD rc = cnstUtil_CheckConstAcceptX(mode, TRUE, 0, printer, env, item, state, rec.p, outList);
  if (rc == 0) rc = cnstUtil_CheckConstAcceptX(mode, TRUE, 1, printer, env, item, state, rec.p, outList);
  return rc;
}

}  // namespace

// Renews the state of one setting, first through the hard checks and then through the model's
// records. Returns 0 on success. A list is handed out only when conflicting settings were found;
// it ends with the setting itself and is released with GlobalFree.
WORD const_UpdateConstDataX(WORD mode, HANDLE printer, PFINFO model, void *devmode, void *printerData,
                            const WORD *restrict_, WORD id, WORD type, const void *value, ConstData *state,
                            WORD **outList, WORD selection) {
  if (outList) *outList = nullptr;
  if (!devmode || !model || !printerData || !state) return 1;
  CNST_ENV env{model, devmode, printerData};
  // In default mode the setting is first checked without its value. If that alone greys, hides or
  // otherwise blocks it, the value is no conflict to report, so the action becomes 0. The inner
  // call passes a null value and thus does not come back here.
  if (mode == CNST_MODE_DEFAULT && value) {
    ConstData copy;
    InitState(&copy);
    if (cnstUtil_CopyConstInfo(&copy, state)) return 2;
    WORD *inner = nullptr;
    WORD rc = const_UpdateConstDataX(CNST_MODE_DEFAULT, printer, model, devmode, printerData, restrict_, id, type,
                                     nullptr, &copy, outList ? &inner : nullptr, 0);
    if (inner) GlobalFree(inner);
    if (rc == 0 && (copy.action == CNST_ACT_GREY || copy.action == CNST_ACT_HIDE || copy.action == CNST_ACT_NOTOPEN ||
                    copy.action == CNST_ACT_BTNWARNING)) {
      // The blocks that state owns must be released before the assignment overwrites its pointers.
      cnstUtil_ClearConstInfo(state);
      *state = copy;  // takes over the copy's heap blocks
      state->action = 0;
      return 0;
    }
    cnstUtil_ClearConstInfo(&copy);
  }
  CNST_ITEM item{id, type, value};
  CNST_LIST out;
  cnstList_Init(&out, 5);
  ConstData backup;
  InitState(&backup);
  // The old state is needed twice later: for its relations, and to restore it when nothing looked
  // at the setting.
  if (cnstUtil_CopyConstInfo(&backup, state)) return 2;
  cnstUtil_ClearConstInfo(state);
  WORD hard = const_HardUpdateConstData(printer, &env, &item, state, outList ? &out : nullptr);
  WORD rc = 0;
  // Both 0 and 6 let the model's records be checked, 6 meaning that no hard check concerned the
  // setting. Other results end the update.
  if (hard != 0 && hard != 6) {
    rc = hard;
  } else {
    WORD ddd = DDDUpdateConstData(mode, printer, &env, &item, restrict_, &backup, state, outList ? &out : nullptr,
                                  selection);
    if (ddd == 6 && hard == 6) {
      cnstUtil_ClearConstInfo(state);
      *state = backup;  // the setting keeps its previous state
      // The blocks have moved to state, so backup is emptied to keep the clearing below from
      // freeing them.
      InitState(&backup);
    } else if (ddd != 6) {
      rc = ddd;
    }
  }
  cnstUtil_ClearConstInfo(&backup);
  if (rc == 0 && outList && out.count) {
    if (cnstUtil_AddWordArray(&out, id)) rc = 2;
    else if (!(*outList = cnstList_ToHeap(&out))) rc = 2;
  }
  cnstList_Clear(&out);
  return rc;
}

// Writes the solutions of a record in their order. Returns 4 when all were written, 3 when the
// record has none and 1 on failure, in which case the earlier solutions stay written. Callers must
// therefore test for 1 and not for nonzero.
WORD cnstUtil_ApplySolution(const CNST_ENV *env, const void *record, CNST_LIST *outList) {
  if (!env || !record) return 1;
  const DDD_CONSTRAINT_REC *c = Cons(record);
  if (c->solutions.count == 0) return 3;
  for (WORD i = 0; i < c->solutions.count; ++i) {
    const DDD_ITEM &s = c->solutions.items[i];
    Values vals(&c->h, s);
    std::string copy;
    if (!vals.ok || !SolutionValue(env, s, vals.g, &copy)) return 1;
    WORD type = vals.g.type;
    // A string is passed as the address of a pointer to its text, other types as the address of
    // their bytes. Both point into copy, which has to live until the value is set.
    const void *str = copy.data();
    CNST_ITEM it{s.settingId, type, type == DDM_TYPE_STRING ? static_cast<const void *>(&str) : copy.data()};
    if (cnstUtil_SetDevmodeValue(env, &it)) return 1;
    // Noted only after the write succeeded, so the list does not name a setting that kept its
    // value through a failed write.
    if (outList && cnstUtil_AddWordArray(outList, s.settingId)) return 1;
  }
  return 4;
}
