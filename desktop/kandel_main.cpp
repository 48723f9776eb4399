// KANDEL.EXE's entry function.
#include <windows.h>

#include "desktop/startup.h"

// Passes the start-up arguments to KandelMain, whose result becomes the exit code.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showState) {
  return kw::KandelMain(instance, previous, commandLine, showState);
}
