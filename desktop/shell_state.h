// The part of the shell's state that the portable desktop code reads: the
// character cell, the frame metrics and the mode flags. One instance, plain
// data; the Win32 side fills it when the main window is made.
#pragma once

namespace kw {

struct ShellState {
  // The character cell: the unit of form sizes, object rectangles and scrolling.
  int cxCell = 8, cyCell = 16, cyCellLeading = 0;
  // Frame metrics, taken once when the main window is made.
  int cyCaptionBar = 18, cxFrame2 = 7, cyFrame2 = 7, cxSizeBox = 18;
  // Scroll-bar sizes (SM_CXVSCROLL, SM_CYHSCROLL).
  int cxVScroll = 16, cyHScroll = 16;

  bool bFormTool = false;
  int nTreeWndMode = 0;   // 0 none, 1 normal, 2 maximised
  int nStackWndMode = 0;  // the same for the stack window
  bool bViewPrinter = false;
  bool bFieldHelpShown = false;
  bool bMainActive = false;
};

extern ShellState gShell;

}  // namespace kw
