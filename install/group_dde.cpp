#include "install/group_dde.h"

#include <dde.h>

#include <cstring>

#include "install/group_commands.h"
#include "install/install_ids.h"
#include "install/install_state.h"

namespace inst {
namespace {

constexpr SIZE_T kBlockSize = 512;

struct Conversation {
  HWND partner = nullptr;
  UINT waiting = 0;       // WM_DDE_INITIATE, WM_DDE_EXECUTE or WM_DDE_TERMINATE
  HGLOBAL commands = nullptr;
  bool arrived = false;   // the answer waited for came
  WORD status = 0;        // the low word of an execute's acknowledgement
};
Conversation c;

// Handles messages until the answer waited for arrives, the partner leaves
// or limit milliseconds pass; true when the answer arrived.
bool WaitAnswer(UINT what, DWORD limit) {
  c.waiting = what;
  c.arrived = false;
  DWORD start = GetTickCount();
  while (!c.arrived && c.partner) {
    DWORD spent = GetTickCount() - start;
    if (spent >= limit) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, limit - spent, QS_ALLINPUT);
    MSG msg;
    while (!c.arrived && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  c.waiting = 0;
  return c.arrived;
}

// Sends one command; false after its failure message.
bool Execute(const std::string& command) {
  if (command.size() >= kBlockSize) {
    WarningBox(IDS_GROUP_MEMORY);
    return false;
  }
  char* p = static_cast<char*>(GlobalLock(c.commands));
  if (!p) {
    WarningBox(IDS_GROUP_MEMORY);
    return false;
  }
  std::memset(p, 0, kBlockSize);
  std::memcpy(p, command.data(), command.size());
  GlobalUnlock(c.commands);
  if (!PostMessageA(c.partner, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(g.mainWnd),
                    reinterpret_cast<LPARAM>(c.commands)) ||
      !WaitAnswer(WM_DDE_EXECUTE, kAckLimit)) {
    WarningBox(IDS_NO_PROGMAN);
    return false;
  }
  if (!(c.status & 0x8000)) {  // fAck: the command was carried out
    WarningBox(IDS_PROGMAN_REFUSED, command);
    return false;
  }
  return true;
}

}  // namespace

void BroadcastIniChange(const std::string& section) {
  DWORD_PTR result = 0;
  SendMessageTimeoutA(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(section.c_str()),
                      SMTO_ABORTIFHUNG, kBroadcastLimit, &result);
}

void CreateProductGroup(const std::string& target) {
  c = Conversation{};
  ATOM app = GlobalAddAtomA("PROGMAN");
  ATOM topic = GlobalAddAtomA("PROGMAN");
  c.waiting = WM_DDE_INITIATE;
  DWORD_PTR result = 0;
  SendMessageTimeoutA(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(g.mainWnd),
                      MAKELPARAM(app, topic), SMTO_ABORTIFHUNG, kBroadcastLimit, &result);
  c.waiting = 0;
  GlobalDeleteAtom(app);
  GlobalDeleteAtom(topic);
  if (!c.partner) {
    WarningBox(IDS_NO_PROGMAN);
    return;
  }
  c.commands = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE | GMEM_ZEROINIT, kBlockSize);
  if (!c.commands) {
    WarningBox(IDS_GROUP_MEMORY);
  } else {
    for (const std::string& command : GroupCommands(target))
      if (!Execute(command)) break;
  }
  if (c.partner) {
    HWND partner = c.partner;
    c.waiting = WM_DDE_TERMINATE;
    if (PostMessageA(partner, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(g.mainWnd), 0))
      WaitAnswer(WM_DDE_TERMINATE, kTerminateLimit);
    c.partner = nullptr;
  }
  if (c.commands) GlobalFree(c.commands);
  c.commands = nullptr;
}

void GroupDdeMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND from = reinterpret_cast<HWND>(wParam);
  if (msg == WM_DDE_ACK && c.waiting == WM_DDE_INITIATE) {
    // An answer to the initiate carries two atoms of its own, not packed.
    if (!c.partner)
      c.partner = from;
    else if (from != c.partner)
      PostMessageA(from, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(hwnd), 0);
    GlobalDeleteAtom(LOWORD(lParam));
    GlobalDeleteAtom(HIWORD(lParam));
    return;
  }
  if (msg == WM_DDE_ACK) {
    UINT_PTR low = 0, commands = 0;
    UnpackDDElParam(WM_DDE_ACK, lParam, &low, &commands);
    FreeDDElParam(WM_DDE_ACK, lParam);
    // One command is outstanding at a time: the partner's acknowledgement is its answer.
    if (from == c.partner && c.waiting == WM_DDE_EXECUTE) {
      c.status = static_cast<WORD>(low);
      c.arrived = true;
    }
    return;
  }
  if (msg == WM_DDE_TERMINATE && from && from == c.partner) {
    // Asked for, it ends the conversation; unasked, the partner left and is answered.
    if (c.waiting == WM_DDE_TERMINATE)
      c.arrived = true;
    else
      PostMessageA(from, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(hwnd), 0);
    c.partner = nullptr;
  }
}

}  // namespace inst
