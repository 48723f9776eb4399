// The one-level undo of the last field entry (Edit > Undo): the editing cycle
// saves the old value before it stores a user entry; Undo restores it, or
// recalculates a computed field, and reopens the editor where the entry was.
#pragma once

#include "model/core/moniker_heap.h"

namespace kw {

// Nothing to undo, restore the old value, recalculate.
enum UndoKind : unsigned { kUndoNothing = 0, kUndoRestore = 1, kUndoRecalculate = 2 };

// Before a user entry into field is stored; oldValue stays the caller's.
void UndoSaveEntry(Moniker field, Moniker oldValue);
// Whether command (Edit > Undo) has something to undo.
bool UndoEnabled(unsigned command);
void UndoFieldEntry(unsigned command);
void UndoClear();
// Field is being deleted: an undo of an entry into it goes, and it is no
// longer a field to refocus afterwards.
void UndoForgetField(Moniker field);

}  // namespace kw
