// KANDEL's test build: the program as shipped plus the probe window of
// probe_protocol.h, which reads menus and the shell's state from inside.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "desktop/desktop_state.h"
#include "desktop/moniker_scope.h"
#include "desktop/pickers.h"
#include "desktop/startup.h"
#include "desktop/tree_view.h"
#include "model/app/app_file.h"
#include "model/app/field.h"
#include "model/core/messages.h"
#include "model/core/moniker_heap.h"
#include "model/values/name_table.h"
#include "model/values/value_text.h"
#include "tests/desktop/menu_dump.h"
#include "tests/desktop/probe_protocol.h"

namespace {

// Posted by the probe window to itself once g_pending holds a request to run.
constexpr UINT kRunPending = WM_APP + 1;

// The request is copied here because the data of WM_COPYDATA is valid only while that message is
// handled. There is a single slot, so a client waits for its reply before it sends again.
struct Pending {
  HWND replyTo = nullptr;
  std::string request;
};
Pending g_pending;

// The size counts the closing NUL, so "yes" travels as four bytes. SendMessage returns only after
// the receiver has handled the data, so text can stay in the caller's hands.
void Reply(HWND to, const std::string& text) {
  COPYDATASTRUCT cds{kwgui::kProbeReply, static_cast<DWORD>(text.size() + 1), const_cast<char*>(text.c_str())};
  SendMessageA(to, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

// Answers one request. The verbs are tried in order; one that needs numbers also checks n, so a
// request short of them ends at "unknown request" instead of running with zeros.
std::string Run(const std::string& request) {
  kw::DesktopState& d = kw::gDesktop;
  char verb[32] = {};
  int a = 0, b = 0;
  // n counts the verb too: "mode 2" gives 2 and "ask 12 3" gives 3. The width 31 leaves room for
  // the NUL in verb.
  int n = std::sscanf(request.c_str(), "%31s %d %d", verb, &a, &b);
  std::string v = verb;
  char name[64] = {};
  // Parsed afresh because the second argument is text: "name 3 Total" gives a = 3 and "Total". The
  // skipped verb is not counted, hence 2, and the name ends at its first blank.
  if (v == "name" && std::sscanf(request.c_str(), "%*s %d %63s", &a, name) == 2)
    return kw::NameFind(name, static_cast<std::uint16_t>(a)) ? "found" : "absent";
  if (v == "value") {
    // The rest of the request is the field's name, blanks and all.
    const std::size_t at = request.find(' ');
    // For "value Unit Price" the blank is at 5, so the name starts at 6 and keeps its inner blank.
    const kw::Moniker entry = at == std::string::npos ? 0 : kw::NameFind(request.c_str() + at + 1, kw::NameKindField);
    if (!entry) return "no field";
    const kw::Moniker v = kw::FieldGetValue(static_cast<kw::Moniker>(kw::NameEntryPtr(entry)->wValue));
    // The leading "=" tells a value whose text is empty, or reads "blank", from a field without a
    // value.
    return v ? "=" + kw::ValueDisplayText(v, false, kw::FormatGeneral, 0) : "blank";
  }
  if (v == "pickfield" && n >= 2) {
    char chosen[256] = "";
    // The unlock and lock calls must stay paired around the picker: they let it run with the
    // monikers unlocked and restore the locks before control returns to ProbeProc's scope.
    kw::MonikerUnlockAll();
    const bool ok = kw::PickFieldName(kw::MainWindow(), nullptr, chosen, sizeof chosen, static_cast<kw::PickFieldMode>(a));
    kw::MonikerLockAll();
    return ok ? std::string("chosen ") + chosen : "none";
  }
  if (v == "pickfunction") {
    char chosen[256] = "";
    bool paste = false;
    kw::MonikerUnlockAll();
    const bool ok = kw::PickFunction(kw::MainWindow(), chosen, sizeof chosen, &paste);
    kw::MonikerLockAll();
    return ok ? std::string("chosen ") + chosen + (paste ? " paste" : "") : "none";
  }
  if (v == "modified") return kw::fAppModified ? "yes" : "no";
  if (v == "menu") return kwgui::DumpMenu(GetMenu(kw::MainWindow()), true);
  if (v == "accel") return kwgui::DumpAccelerators(d.hAccelCurrent);
  if (v == "popup" && n >= 2) {
    HMENU bar = GetMenu(kw::MainWindow());
    HMENU popup = bar ? GetSubMenu(bar, a) : nullptr;
    if (!popup) return "no popup";
    // Sent by hand, as the system does before a popup opens, so that the main window can update
    // the items first. Only popup a is prepared, though the whole bar is dumped.
    SendMessageA(kw::MainWindow(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(a, FALSE));
    return kwgui::DumpMenu(bar, true);
  }
  if (v == "sysmenu") return kwgui::DumpMenu(GetSystemMenu(d.hScratchpadWnd, FALSE), false);
  if (v == "mode" && n >= 2) {
    kw::SetInterfaceMode(static_cast<kw::InterfaceMode>(a));
    // Judged by the mode in force afterwards, so asking for the current mode also answers "ok".
    return d.mode == a ? "ok" : "refused";
  }
  if (v == "state") {
    char cwd[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof cwd, cwd);
    return "home=" + std::string(d.szHomeFolder) + "\ncwd=" + cwd + "\ncell=" + std::to_string(kw::gShell.cxCell) + "x" +
           std::to_string(kw::gShell.cyCell) + "\nhelp=" + std::to_string(d.nMenuHelpContext) + "\n";
  }
  if (v == "memory") {
    const kw::MemoryCounters& m = kw::MemoryUsage();
    return "local=" + std::to_string(m.lLocalUsage) + "\nmoniker=" + std::to_string(m.lMonikerUsage) +
           "\nabove=" + std::to_string(kw::MonikerUsageAboveBase()) + "\n";
  }
  if (v == "message" && n >= 2) return std::to_string(kw::ShowMessage(static_cast<kw::StringId>(a)));
  if (v == "ask" && n >= 3) return std::to_string(kw::AskMessage(static_cast<kw::StringId>(a), static_cast<unsigned>(b)));
  // Returns no answer of its own: should InternalError come back, the request ends as "unknown
  // request".
  if (v == "internal" && n >= 3) kw::InternalError(a, b);
  // The tree window's state as the view keeps it.
  if (v == "tree") {
    const kw::TreeView& t = kw::gTreeView;
    return "mode=" + std::to_string(t.wMode) + " scale=" + std::to_string(t.nScale) + " current=" +
           std::to_string(t.nCurColumn) + "," + std::to_string(t.nCurRow) + " first=" + std::to_string(t.nFirstColumn) +
           "," + std::to_string(t.nFirstRow);
  }
  // The application writer, until File Save is on the menu.
  if (v == "save" && request.size() > 5) return kw::AppFileSave(request.c_str() + 5) ? "saved" : "failed";
  return "unknown request";
}

// Works in two steps: WM_COPYDATA stores the request and posts kRunPending, which runs it and
// replies. The sender's call thus returns before Run starts, and a request that waits for the user
// does not hold the sender up.
LRESULT CALLBACK ProbeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  kw::MonikerScope heap;
  if (msg == WM_COPYDATA) {
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!cds || cds->dwData != kwgui::kProbeRequest || !cds->lpData) return FALSE;
    g_pending.replyTo = reinterpret_cast<HWND>(wParam);
    // Bounded by cbData, so text that lacks a NUL ends with the block.
    g_pending.request.assign(static_cast<const char*>(cds->lpData), strnlen(static_cast<const char*>(cds->lpData), cds->cbData));
    PostMessageA(hwnd, kRunPending, 0, 0);
    return TRUE;
  }
  if (msg == kRunPending) {
    // A copy, because another request may arrive while Run is busy and overwrite g_pending; the
    // answer must still go to the window that asked.
    Pending p = g_pending;
    std::string answer = Run(p.request);
    if (p.replyTo) Reply(p.replyTo, answer);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

// The probe window is created before KandelMain because that call lasts as long as the program. It
// has no size and is not shown; clients find it by its class. There is no message loop here, so
// posted requests are handled by the loops that run inside KandelMain.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showState) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ProbeProc;
  wc.hInstance = instance;
  wc.lpszClassName = kwgui::kProbeClass;
  RegisterClassA(&wc);
  CreateWindowExA(0, kwgui::kProbeClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  return kw::KandelMain(instance, previous, commandLine, showState);
}
