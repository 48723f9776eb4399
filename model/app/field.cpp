/*
 * Keeps field values in step with everything that shows or uses them. A setter frees the old value
 * through FieldResetValue, which also resets the trees that use it, then stores the new one, shows
 * it and hands it on through FieldPropagate. These reactions can come back into the same field, so
 * the bits in wFlags decide which value may replace another and where a cycle stops.
 */
#include "model/app/field.h"

#include <cstring>
#include <string>
#include <vector>

#include "model/app/app_file.h"
#include "model/formula/evaluator.h"
#include "model/app/field_links.h"
#include "model/app/field_undo.h"
#include "model/app/form.h"
#include "model/formula/formula_fields.h"
#include "model/core/messages.h"
#include "model/values/name_table.h"
#include "model/app/tree.h"
#include "model/values/value.h"

namespace kw {

Moniker mkFieldRing = 0;

namespace {

constexpr int kModule = kFieldModule;

using ListMember = Moniker FieldRec::*;

MonikerItemNode* ItemPtr(Moniker node) { return static_cast<MonikerItemNode*>(MonikerPtr(node)); }

std::uint16_t Flags(Moniker field) { return FieldPtr(field)->wFlags; }
// Bits are cleared before others are set, so a bit named in both masks ends up set.
// FieldEnterValue restores saved bits this way: wFlags 0x5000 with set 0x8000 and clear 0xC000
// gives 0x9000.
void SetFlags(Moniker field, std::uint16_t set, std::uint16_t clear) {
  FieldRec* f = FieldPtr(field);
  f->wFlags = static_cast<std::uint16_t>((f->wFlags & ~clear) | set);
}

// Duplicates are accepted, so a form placed twice gets two nodes. The head is edited as a local
// copy and must be written back, because the list call may change it.
void Append(Moniker field, ListMember list, Moniker item) {
  Moniker node = MonikerAlloc(sizeof(MonikerItemNode));
  ItemPtr(node)->mkNext = 0;
  ItemPtr(node)->mkItem = item;
  Moniker head = FieldPtr(field)->*list;
  MonikerListAppend(&head, node);
  FieldPtr(field)->*list = head;
}

Moniker FindNode(Moniker head, Moniker item) {
  for (Moniker n = MonikerListFirst(&head); n; n = MonikerListNext(&head, n))
    if (ItemPtr(n)->mkItem == item) return n;
  return 0;
}

void Remove(Moniker field, ListMember list, Moniker item) {
  Moniker head = FieldPtr(field)->*list;
  Moniker node = FindNode(head, item);
  if (!node) return;
  MonikerListRemove(&head, node);
  FieldPtr(field)->*list = head;
  MonikerFree(node, sizeof(MonikerItemNode));
}

void FreeNodes(Moniker field, ListMember list) {
  Moniker head = FieldPtr(field)->*list;
  while (Moniker n = MonikerListPopFirst(&head)) MonikerFree(n, sizeof(MonikerItemNode));
  FieldPtr(field)->*list = 0;
}

// The items of a list as they stand: the reactions called for each item may
// change values and lists, so the walk never follows the live ring.
std::vector<Moniker> Items(Moniker field, ListMember list) {
  std::vector<Moniker> items;
  Moniker head = FieldPtr(field)->*list;
  for (Moniker n = MonikerListFirst(&head); n; n = MonikerListNext(&head, n)) items.push_back(ItemPtr(n)->mkItem);
  return items;
}

// Taking a value away resets the trees that used it, and a goal they reset
// may be a key field: its link's seek can store into this very field before
// the value being stored now arrives. That one is the later value: the
// interim one goes as a reset would take it.
void DropRefill(Moniker field) {
  Moniker v = FieldPtr(field)->mkValue;
  if (!v) return;
  FieldPtr(field)->mkValue = 0;
  ValueFree(v);
  SetFlags(field, 0, FF_LINKVALUE);
}

void Store(Moniker field, Moniker v, int line) {
  if (FieldPtr(field)->mkValue) InternalError(kModule, line);
  FieldPtr(field)->mkValue = v;
}

std::string NameOf(Moniker field) {
  Moniker name = FieldPtr(field)->mkName;
  return name ? std::string(static_cast<const char*>(MonikerPtr(name))) : std::string();
}

Moniker NewField(Moniker name) {
  Moniker field = MonikerAlloc(sizeof(FieldRec));
  FieldRec* f = FieldPtr(field);
  std::memset(f, 0, sizeof(FieldRec));
  f->mkName = name;
  f->pValueList = nullptr;
  return field;
}

// While the guard bit is up, a FieldSetValue that comes back to this field marks its value as
// concluded and does not propagate again. The bit is cleared afterwards regardless, so callers
// first check that it is not already set.
void Propagate(Moniker field, std::uint16_t guard) {
  SetFlags(field, guard, 0);
  FieldPropagate(field);
  SetFlags(field, 0, guard);
}

}  // namespace

void FieldConnectFormula() {
  static const FormulaFieldOps ops = {FieldCreateForSymbol, FieldGetValue, FieldGetName};
  SetFormulaFieldOps(&ops);
}

Moniker FieldCreate(const char* name) {
  Moniker field = NewField(0);
  bool added = false;
  Moniker entry = NameFindOrAdd(name, NameKindField, &added, field, 0);
  if (!added) InternalError(kModule, 72);
  FieldPtr(field)->mkName = NameEntryPtr(entry)->mkName;
  MonikerListAppend(&mkFieldRing, field);
  return field;
}

Moniker FieldCreateForSymbol(Moniker nameEntry) {
  if (Moniker existing = static_cast<Moniker>(NameEntryPtr(nameEntry)->wValue)) return existing;
  Moniker field = NewField(NameEntryPtr(nameEntry)->mkName);
  MonikerListAppend(&mkFieldRing, field);
  NameEntryPtr(nameEntry)->wValue = field;
  return field;
}

void FieldSetTree(Moniker field, Moniker root) {
  if (!field || !root) InternalError(kModule, 140);
  FieldPtr(field)->mkTree = root;
}

void FieldSetHelp(Moniker field, Moniker help) {
  if (!field || !help) InternalError(kModule, 157);
  FieldPtr(field)->mkHelp = help;
}

void FieldAddForm(Moniker field, Moniker form) {
  if (!field || !form) InternalError(kModule, 176);
  Append(field, &FieldRec::mkForms, form);
}

void FieldAddAskingNode(Moniker field, Moniker node) {
  if (!field || !node) InternalError(kModule, 197);
  Append(field, &FieldRec::mkAskNodes, node);
}

Moniker FieldAddDependent(Moniker field, Moniker node) {
  if (!field || !node) InternalError(kModule, 219);
  if (!FindNode(FieldPtr(field)->mkDependents, node)) Append(field, &FieldRec::mkDependents, node);
  return node;
}

void FieldRemoveForm(Moniker field, Moniker form) {
  if (!field || !form) InternalError(kModule, 725);
  Remove(field, &FieldRec::mkForms, form);
}

void FieldRemoveAskingNode(Moniker field, Moniker node) {
  if (!field || !node) InternalError(kModule, 701);
  Remove(field, &FieldRec::mkAskNodes, node);
}

void FieldRemoveDependent(Moniker field, Moniker node) {
  if (!field || !node) InternalError(kModule, 748);
  Remove(field, &FieldRec::mkDependents, node);
}

bool FieldIsOnForm(Moniker field, Moniker form) {
  if (!field) InternalError(kModule, 254);
  return FindNode(FieldPtr(field)->mkForms, form) != 0;
}

Moniker FieldGetValue(Moniker field) {
  if (!field) InternalError(kModule, 489);
  return FieldPtr(field)->mkValue;
}

Moniker FieldGetName(Moniker field) {
  if (!field) InternalError(kModule, 506);
  return FieldPtr(field)->mkName;
}

Moniker FieldGetHelp(Moniker field) {
  if (!field) InternalError(kModule, 523);
  return FieldPtr(field)->mkHelp;
}

// Compares monikers along the ring without looking inside m, so a stale moniker can be passed; a
// reused one passes as the new field.
bool FieldIsValid(Moniker m) {
  if (!m) return false;
  for (Moniker f = MonikerListFirst(&mkFieldRing); f; f = MonikerListNext(&mkFieldRing, f))
    if (f == m) return true;
  return false;
}

unsigned FieldCount() {
  unsigned n = 0;
  for (Moniker f = MonikerListFirst(&mkFieldRing); f; f = MonikerListNext(&mkFieldRing, f)) ++n;
  return n;
}

bool FieldHasFlag(Moniker field, std::uint16_t flag) { return (Flags(field) & flag) != 0; }
void FieldSetFlags(Moniker field, std::uint16_t set, std::uint16_t clear) { SetFlags(field, set, clear); }

bool FieldIsInUse(Moniker field) {
  if (!field) InternalError(kModule, 658);
  const FieldRec* f = FieldPtr(field);
  if (f->mkForms || f->mkAskNodes || f->mkDependents) return true;
  const FieldLinkOps* links = FieldLinks();
  if (!links) return false;
  return (links->fieldInDbLink && links->fieldInDbLink(field)) ||
         (links->fieldInDdeLink && links->fieldInDdeLink(field)) ||
         (links->fieldInAsciiLink && links->fieldInAsciiLink(field));
}

void FieldDelete(Moniker field) {
  if (!FieldIsValid(field) || FieldIsInUse(field)) InternalError(kModule, 771);
  // Its record may go to the next field made: nothing may keep pointing at it.
  UndoForgetField(field);
  if (mkCurrentField == field) mkCurrentField = 0;
  if (mkEditField == field) mkEditField = 0;
  MonikerListRemove(&mkFieldRing, field);
  Moniker value = FieldPtr(field)->mkValue;
  FieldPtr(field)->mkValue = 0;
  ValueFree(value);
  std::string name = NameOf(field);
  FieldPtr(field)->mkName = 0;
  NameRemove(name.c_str(), NameKindField);
  if (Moniker root = FieldPtr(field)->mkTree) {
    FieldPtr(field)->mkTree = 0;
    UnregisterTreeConditions(root);
    UnregisterTreeNodes(root);
    FreeTree(root, true);
  }
  MonikerStrFree(FieldPtr(field)->mkHelp);
  FieldFreeValueList(field);
  // Its own tree may have been the last user of its node lists.
  FreeNodes(field, &FieldRec::mkForms);
  FreeNodes(field, &FieldRec::mkAskNodes);
  FreeNodes(field, &FieldRec::mkDependents);
  MonikerFree(field, sizeof(FieldRec));
}

// Unlike FieldDelete, this does not check for use, unregister trees or remove names itself.
void FieldDeleteAll() {
  UndoClear();
  while (Moniker field = MonikerListPopFirst(&mkFieldRing)) {
    Moniker value = FieldPtr(field)->mkValue;
    FieldPtr(field)->mkValue = 0;
    ValueFree(value);
    FreeNodes(field, &FieldRec::mkForms);
    FreeNodes(field, &FieldRec::mkAskNodes);
    FreeNodes(field, &FieldRec::mkDependents);
    if (Moniker root = FieldPtr(field)->mkTree) {
      FieldPtr(field)->mkTree = 0;
      FreeTree(root, false);
    }
    MonikerStrFree(FieldPtr(field)->mkHelp);
    FieldFreeValueList(field);
    MonikerFree(field, sizeof(FieldRec));
  }
  mkCurrentField = mkEditField = 0;
}

void FieldEnterValue(Moniker field, Moniker v) {
  if (!field) InternalError(kModule, 354);
  // Entering an equal value changes nothing, unless the present one was concluded in a cycle: then
  // it is stored anew and loses that flag.
  if (ValuesEqual(v, FieldPtr(field)->mkValue) && !(Flags(field) & FF_CONCLUDED)) {
    ValueFree(v);
    return;
  }
  // FieldResetValue leaves an overridden field untouched and clears the link flag, so the bits are
  // saved and the override is dropped before the call.
  const std::uint16_t old = Flags(field) & (FF_OVERRIDE | FF_LINKVALUE | FF_PROPAGATING);
  SetFlags(field, 0, FF_OVERRIDE);
  FieldResetValue(field);
  DropRefill(field);
  SetFlags(field, old & (FF_OVERRIDE | FF_LINKVALUE), FF_OVERRIDE | FF_LINKVALUE);
  Store(field, v, 379);
  FieldShowValue(field, v);
  // The watchers may have replaced v (a keyed link loading its record into
  // this field): from here on only the field's own value counts.
  if (FieldPtr(field)->mkValue) {
    // If a tree computes this field again meanwhile, FieldSetValue sees the bit, drops the
    // override and lets the result replace the entry, marked as concluded.
    SetFlags(field, FF_PROPAGATING, 0);
    FieldPropagate(field);
    SetFlags(field, old & FF_PROPAGATING, FF_PROPAGATING);
  }
  const FieldRec* f = FieldPtr(field);
  // An override needs something to override: a tree, or an earlier link or typed-over value. Old
  // flags of 0x8000 normally end as 0xC000, while a plain field without a tree gets no bit. A
  // value concluded during propagation is not the user's.
  if ((f->mkTree || (old & (FF_LINKVALUE | FF_OVERRIDE))) && !(f->wFlags & (FF_CONCLUDED | FF_BUTTON)))
    SetFlags(field, FF_OVERRIDE, 0);
}

// Uses up v in every case: it is stored, or freed if the field is a button, keeps an override or
// already holds an equal value.
void FieldSetValue(Moniker field, Moniker v) {
  if (Flags(field) & FF_BUTTON) {
    ValueFree(v);
    return;
  }
  const bool wasConcluded = Flags(field) & FF_CONCLUDED;
  // A result that comes back during the field's own evaluation or propagation belongs to a cycle
  // and replaces even a typed value. Outside a cycle the override holds.
  if (Flags(field) & (FF_EVALUATING | FF_PROPAGATING))
    SetFlags(field, FF_CONCLUDED, FF_OVERRIDE);
  else
    SetFlags(field, 0, FF_CONCLUDED);

  if (Flags(field) & FF_OVERRIDE) {
    // The user's value stays; it is only carried on again.
    ValueFree(v);
    if (FieldPtr(field)->mkValue && !(Flags(field) & FF_EVALUATING)) Propagate(field, FF_EVALUATING);
    return;
  }
  // An equal value normally ends the work here. If the old one was concluded, it is still carried
  // on, unless the field is being evaluated.
  if (ValuesEqual(v, FieldPtr(field)->mkValue)) {
    ValueFree(v);
    if (!wasConcluded) return;
  } else {
    const std::uint16_t concluded = Flags(field) & FF_CONCLUDED;
    FieldResetValue(field);
    DropRefill(field);
    SetFlags(field, concluded, FF_CONCLUDED);
    Store(field, v, 1254);
    FieldShowValue(field, v);
  }
  // With only FF_PROPAGATING set, a computed value is still carried on, now under FF_EVALUATING;
  // when the cycle comes round again, it stops here.
  if (FieldPtr(field)->mkValue && !(Flags(field) & FF_EVALUATING)) Propagate(field, FF_EVALUATING);
}

void FieldSetLinkValue(Moniker field, Moniker v) {
  FieldSetValue(field, v);
  // Set last, because storing a changed value clears this flag.
  SetFlags(field, FF_LINKVALUE, 0);
}

void FieldSetNA(Moniker field) { FieldSetValue(field, ValueNewNA()); }

// Evaluation comes first, so the node is tested as it stands afterwards. For a missing or inactive
// node the result is freed.
void FieldSetConclusion(Moniker field, Moniker code, Moniker node) {
  Moniker v = EvaluateConclusion(code);
  if (node && (TreeNodePtr(node)->wFlags & kNodeActive))
    FieldSetValue(field, v);
  else
    ValueFree(v);
}

// Expects a blank field. Nothing is propagated and no form is repainted; only the watchers are
// told. Attach the tree beforehand, since a user value becomes an override only if mkTree is set.
void FieldLoadValue(Moniker field, Moniker v, unsigned sourceKind) {
  if (FieldPtr(field)->mkValue) InternalError(kModule, 320);
  switch (sourceKind) {
    case 0:
      if (FieldPtr(field)->mkTree) SetFlags(field, FF_OVERRIDE, 0);
      break;
    case 1:
      SetFlags(field, FF_CONCLUDED, 0);
      break;
    case 2:
      SetFlags(field, FF_LINKVALUE, 0);
      break;
    default:
      break;
  }
  FieldPtr(field)->mkValue = v;
  FieldNotifyWatchers(field);
}

// An override makes this do nothing, so callers that must clear the field drop the flag first.
// Forms are not repainted here.
void FieldResetValue(Moniker field) {
  if (!field) InternalError(kModule, 418);
  if (Flags(field) & FF_OVERRIDE) return;
  if (Moniker v = FieldPtr(field)->mkValue) {
    FieldPtr(field)->mkValue = 0;
    ValueFree(v);
    // During evaluation the trees are left alone, because resetting them would reach back into the
    // cycle being worked out.
    if (!(Flags(field) & FF_EVALUATING)) {
      for (Moniker node : Items(field, &FieldRec::mkDependents)) TreeOnFieldReset(node);
      for (Moniker node : Items(field, &FieldRec::mkAskNodes)) TreeOnFieldReset(node);
    }
  }
  SetFlags(field, 0, FF_CONCLUDED | FF_LINKVALUE);
}

void FieldRecalculate(Moniker field) {
  SetFlags(field, 0, FF_OVERRIDE);
  FieldResetValue(field);
  FieldShowValue(field, 0);
  if (Moniker root = FieldPtr(field)->mkTree) TreeActivateNode(root);
}

void FieldShowValue(Moniker field, Moniker v) {
  // Decided before the watchers run, since they may free v. After a reset both are 0, so a value
  // that a keyed link loads is shown instead of a blank.
  const bool own = v == FieldPtr(field)->mkValue;
  FieldNotifyWatchers(field);
  for (Moniker form : Items(field, &FieldRec::mkForms))
    FormShowField(form, field, own ? FieldPtr(field)->mkValue : v);
}

// The keyed link goes first, so a read made during the DDE notice finds the value it loaded.
void FieldNotifyWatchers(Moniker field) {
  const FieldLinkOps* links = FieldLinks();
  if (FieldPtr(field)->cWatchers <= 0 || !links) return;
  if (links->linkKeyFieldChanged) links->linkKeyFieldChanged(field);
  if (links->notifyDdeFieldChanged) {
    std::string name = NameOf(field);
    links->notifyDdeFieldChanged(szAppFile, name.c_str());
  }
}

// The asking nodes are listed only after the conditions have reacted, and mkValue is read again
// for each, because an earlier reaction may have replaced or freed it. A node can therefore be
// handed 0.
void FieldPropagate(Moniker field) {
  for (Moniker node : Items(field, &FieldRec::mkDependents)) TreeOnConditionChanged(node);
  for (Moniker node : Items(field, &FieldRec::mkAskNodes)) TreeOnAnswer(node, FieldPtr(field)->mkValue);
}

// The first source that yields a list wins: the explicit list, the tree's constants, the merged
// constants of the asking branches, then the link. Only the explicit list stays the field's;
// FieldReleaseValueList tells the cases apart.
LocalValueNode* FieldGetValueList(Moniker field, bool* fromLink) {
  *fromLink = false;
  if (LocalValueNode* own = FieldPtr(field)->pValueList) return own;
  if (Moniker root = FieldPtr(field)->mkTree) {
    if (LocalValueNode* list = TreeConstantConclusions(root)) return list;
  }
  LocalValueNode* merged = nullptr;
  for (Moniker node : Items(field, &FieldRec::mkAskNodes)) {
    LocalValueNode* constants = TreeBranchConstants(node);
    if (constants) LocalListMergeUnique(&merged, &constants, false);
  }
  if (merged) return merged;
  const FieldLinkOps* links = FieldLinks();
  if (links && links->getLinkValueList) {
    if (LocalValueNode* list = links->getLinkValueList(field)) {
      *fromLink = true;
      return list;
    }
  }
  return nullptr;
}

// Accepts any result of FieldGetValueList, including null. Call it before the explicit list is
// replaced, or the comparison no longer recognises the old one.
void FieldReleaseValueList(Moniker field, LocalValueNode* list, bool freeValues) {
  if (!list || list == FieldPtr(field)->pValueList) return;
  LocalListFree(&list, freeValues);
}

void FieldFreeValueList(Moniker field) {
  LocalValueNode* list = FieldPtr(field)->pValueList;
  FieldPtr(field)->pValueList = nullptr;
  if (list) LocalListFree(&list, true);
}

void FieldSetValueList(Moniker field, LocalValueNode* list) {
  FieldFreeValueList(field);
  FieldPtr(field)->pValueList = list;
}

}  // namespace kw
