// The places where the shell calls subsystems that are not built yet. Each
// hook does what the shell needs while its subsystem is absent: no
// application model (no forms, fields or trees, nothing modified), no field
// editor, no DDE, no links, no help file, no tools. When a subsystem lands,
// its own function replaces the hook here and the shell calls it directly.
#pragma once

#include <windows.h>

namespace kw::hooks {

// Application model: without it an application is always empty.
inline bool AppHasForms() { return false; }
inline bool AppHasFieldsOrTrees() { return false; }
inline bool AppModified() { return false; }
inline bool CurrentFormExists() { return false; }
inline bool CurrentFieldExists() { return false; }
inline bool CurrentFieldHasTree() { return false; }
inline bool EditedPlacementHidesTree() { return false; }
inline bool FormToolFormExists() { return false; }
inline bool FormToolFocusIsField() { return false; }
inline bool CurrentFieldOverridden() { return false; }
inline const char* CurrentDocumentName() { return ""; }

// Field editor: never open.
inline bool EditorOpen() { return false; }
inline HWND EditorControl() { return nullptr; }
inline void EndFieldEditor(int /*key*/) {}
inline void ClearEditorStartText() {}
inline void SetEditorStartTextIfUnset() {}

// Answers of the save question: without a model nothing needs saving, so the
// question is never asked; the caller goes on as after "No".
inline int AskSaveChanges(HWND /*owner*/) { return IDNO; }

// DDE: no listener and no partners.
inline int InitDde(HINSTANCE, const char* /*listenerClass*/) { return 0; }
inline void SetDdeServiceName(const char* /*app*/, const char* /*service*/, HWND) {}
inline bool ConfirmDdeDocumentClose(const char* /*document*/) { return true; }
inline void ShutdownDde() {}
inline int GetDdeState() { return 0; }

// Links: none open.
inline void CloseAllDatabaseLinks(bool /*unload*/) {}

// Opening an application from the command line.
inline bool ChangeDirectory(const char* folder) { return SetCurrentDirectoryA(folder) != 0; }
inline bool OpenAppByName(HWND, const char* /*commandLine*/) { return false; }

// Fonts: the application's own fonts do not exist yet.
inline void FreeAllFonts() {}

// Form windows and tool windows: none exist.
inline void PlaceAllFormWindows(bool /*centre*/) {}
inline HWND TreeWindow() { return nullptr; }
inline HWND StackWindow() { return nullptr; }
// After a resize: the open editor reopens, or a fully visible placement of the
// current form gets the focus.
inline void RefocusAfterResize() {}
inline void InvalidateActivityCaption() {}
inline HWND FocusTargetWindow() { return nullptr; }
inline void FormScrollKey(WPARAM /*key*/) {}

// Help: no help file yet, no F1 hook.
inline void HelpCommand(HWND, unsigned /*id*/, unsigned /*arg*/) {}
inline void InstallF1Hook() {}
inline void RemoveF1Hook() {}

}  // namespace kw::hooks
