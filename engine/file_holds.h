// Holds of locked files against other processes. Each process loads its own
// engine, so the table locks one engine grants stand for nothing in another:
// every table lock also holds the locked file (a table's data file, or an
// index file) through the platform: exclusively for the lock types that
// admit nobody (0 and 1), shared for the others, so that two engines never
// hold one table exclusively at once and shared users still meet. The hold
// is taken before the lock layer's own work and before any file of the table
// is read, and whatever the lock layer holds sits beside it. A process keeps
// one hold per file for all its clients, counted by lock; the hold stays
// exclusive until the file's last lock in this process goes. A hold ends
// with its process, so a dead engine holds nothing.
//
// The holder itself cannot remove or rename a held file, so the file layer
// asks here first: a file held exclusively is emptied in place of removing
// it (the name stays held and the file counts as absent until the hold ends,
// when it goes), and a rename lets go of the moved file's hold and holds the
// new name. A lock on a file that is not there yet holds the file once this
// engine makes it.
#pragma once

namespace bv {

// Takes the hold for a lock of type on path (a full path). false with the
// refusal stored: 119 "Table is locked" while another process holds the
// file exclusively, 118 "Table is busy" while others share it (and while
// this engine shares it itself and asks for it exclusively), 70 without a
// handle to spare.
bool HoldTake(const char* path, int lockType);
// Gives back one lock's share; the last one ends the hold.
void HoldGive(const char* path, int lockType);
// An exclusive lock taken on an absent file: the file is made, empty, under
// the hold, so that the name stays held until the lock goes (and the file
// with it, when nothing was written). false with 118 or 119 stored when
// another process made and holds it meanwhile.
bool HoldReserve(const char* path);
// Whether path is there only to keep its name held: opening it finds no file.
bool HoldAbsent(const char* path);

// The file layer's side. Before removing path: -1 when this engine holds no
// handle on it (remove it as usual), else the removal is done here (0 or a
// BvErrorCode).
int HoldRemove(const char* path);
// Around a rename of a file (renamed: whether it took place).
void HoldBeforeRename(const char* from, const char* to);
void HoldAfterRename(const char* from, const char* to, bool renamed);
// Before path is created or truncated: a lock taken while it was absent now
// holds it. 0, or the refusal's code when another process holds it.
int HoldBeforeCreate(const char* path);
// After path was created only because it was new: the same, best effort.
void HoldAfterCreateNew(const char* path);

// Ends every hold (engine stop).
void HoldsEndAll();

}  // namespace bv
