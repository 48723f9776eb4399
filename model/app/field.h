// Fields: the named values of an application. The FieldRec and every way its
// value changes: a user entry, a tree result, a link or DDE value, a value
// loaded from the application file, resets and recalculation. Each change is
// shown at once (watchers first, then every form showing the field) and
// carried to the tree nodes that depend on the field.
//
// A value handed to any setter belongs to the field afterwards (an equal one
// is freed at once); FieldGetValue returns the field's own value.
//
// Records live in the moniker heap: never keep a FieldRec pointer across a
// call that can allocate or propagate; hold the moniker and call FieldPtr
// again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/values/circular_list.h"
#include "model/core/moniker_heap.h"

namespace kw {

// Internal-error module of this Part.
constexpr int kFieldModule = 18;

enum FieldFlag : std::uint16_t {
  FF_PROPAGATING = 0x0400,  // a user entry of this field is being propagated
  FF_BUTTON = 0x0800,       // shown as a Button somewhere: takes no computed value
  FF_EVALUATING = 0x1000,   // being evaluated, or its computed value is being propagated
  FF_CONCLUDED = 0x2000,    // the value arrived during a cycle (or was asked because of one)
  FF_OVERRIDE = 0x4000,     // the user typed over a tree or link value
  FF_LINKVALUE = 0x8000,    // the value came from a link or DDE
};

// A moniker record; packed because moniker blocks are aligned to 4 only.
struct [[gnu::packed]] FieldRec {
  Moniker mkNext;          // the field ring, in creation order
  Moniker mkValue;         // the ValueRec, 0 = blank; owned by the field
  std::uint16_t wFlags;    // FieldFlag bits; bits 0-9 carry nothing
  Moniker mkForms;         // MonikerList {next, form}: one node per placement
  Moniker mkAskNodes;      // MonikerList {next, node}: branch nodes asking it, conclusions using it
  Moniker mkDependents;    // MonikerList {next, node}: branch nodes whose children's conditions use it
  std::int16_t cWatchers;  // database links keyed on it, DDE advise loops on it
  std::uint16_t wSaveIndex;  // its number in the application file being written or read
  Moniker mkName;          // the name table's string (not owned)
  Moniker mkHelp;          // help text (moniker string) or 0
  Moniker mkTree;          // root TreeNode, or 0
  LocalValueNode* pValueList;  // explicit value list, or null
};

inline FieldRec* FieldPtr(Moniker field) { return static_cast<FieldRec*>(MonikerPtr(field)); }

// The ring of all fields (the variable holds the last one).
extern Moniker mkFieldRing;

// Creation and structure.
Moniker FieldCreate(const char* name);
Moniker FieldCreateForSymbol(Moniker nameEntry);
void FieldSetTree(Moniker field, Moniker root);
void FieldSetHelp(Moniker field, Moniker help);
void FieldAddForm(Moniker field, Moniker form);
void FieldAddAskingNode(Moniker field, Moniker node);
Moniker FieldAddDependent(Moniker field, Moniker node);
void FieldRemoveForm(Moniker field, Moniker form);
void FieldRemoveAskingNode(Moniker field, Moniker node);
void FieldRemoveDependent(Moniker field, Moniker node);
bool FieldIsOnForm(Moniker field, Moniker form);
Moniker FieldGetValue(Moniker field);
Moniker FieldGetName(Moniker field);
Moniker FieldGetHelp(Moniker field);
bool FieldIsValid(Moniker m);
unsigned FieldCount();
bool FieldHasFlag(Moniker field, std::uint16_t flag);
void FieldSetFlags(Moniker field, std::uint16_t set, std::uint16_t clear);
// Placed on a form, asked or used by a tree node, in a branch condition, or
// connected to a link. A field not in use is not saved and may be deleted.
bool FieldIsInUse(Moniker field);
void FieldDelete(Moniker field);
void FieldDeleteAll();

// Values.
void FieldEnterValue(Moniker field, Moniker v);
void FieldSetValue(Moniker field, Moniker v);
void FieldSetLinkValue(Moniker field, Moniker v);
void FieldSetNA(Moniker field);
void FieldSetConclusion(Moniker field, Moniker code, Moniker node);
// Source kinds as the application file stores them: 0 user, 1 concluded in
// a cycle, 2 link, 3 tree.
void FieldLoadValue(Moniker field, Moniker v, unsigned sourceKind);
void FieldResetValue(Moniker field);
void FieldRecalculate(Moniker field);
// Notifies the watchers, then repaints every placement. v is the value to
// show; when it is the field's own value, the value shown is the one the
// field holds after the watchers ran (a keyed link may have replaced it).
void FieldShowValue(Moniker field, Moniker v);
void FieldNotifyWatchers(Moniker field);
void FieldPropagate(Moniker field);

// Gives the formula engine its access to fields (creating fields for new
// names, reading values and names); called once at start-up.
void FieldConnectFormula();

// Value lists (choices of Selection List and Check Boxes placements).
LocalValueNode* FieldGetValueList(Moniker field, bool* fromLink);
void FieldReleaseValueList(Moniker field, LocalValueNode* list, bool freeValues);
void FieldFreeValueList(Moniker field);
// Gives the field an explicit value list (taken over; the old one is freed).
void FieldSetValueList(Moniker field, LocalValueNode* list);

}  // namespace kw
