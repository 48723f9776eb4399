// The tree window on Win32: its window procedure (window_procs.h), its GDI
// canvas, the dialogs the Tree tool asks through, and the menu commands that
// open, close and drive it (the command table's rows).
#pragma once

#include <windows.h>

namespace kw {

// Installs the tree host (once, at start-up).
void InstallTreeWindow();

// Show Tree, Tools > Tree, Close of the view and Close Tool.
void CmdShowTree(HWND mainWnd);
void CmdTreeTool(HWND mainWnd);
void CmdCloseTreeView(HWND mainWnd);
void CmdCloseTreeTool(HWND mainWnd);

// The commands of the view and the tool, and their enable tests.
void CmdTreeReduce(HWND);
void CmdTreeExpand(HWND);
void CmdTreeSelect(HWND);
void CmdTreeFind(HWND);
void CmdTreeUndo(HWND);
void CmdTreeCut(HWND);
void CmdTreeCopy(HWND);
void CmdTreePaste(HWND);
void CmdTreeClear(HWND);
void CmdTreeCondition(HWND);
void CmdTreeConclusion(HWND);
void CmdTreeNewBranch(HWND);
void CmdTreeNewConclusion(HWND);
void CmdTreeField(HWND);
void CmdTreeName(HWND);
BOOL TreeReduceEnabled(HWND);
BOOL TreeExpandEnabled(HWND);
BOOL TreeUndoEnabled(HWND);
BOOL TreeCutEnabled(HWND);
BOOL TreePasteEnabled(HWND);
BOOL TreeConditionEnabled(HWND);
BOOL TreeConclusionEnabled(HWND);
BOOL TreeInsertEnabled(HWND);
BOOL TreeFieldEnabled(HWND);

}  // namespace kw
