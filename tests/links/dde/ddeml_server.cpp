// A DDE server written on the system's DDEML, a DDE implementation other
// than KANDEL's: service DDEMLSRV, topic PRICES, items Bid and Ask (text),
// a hot or warm advise loop on any of them. It writes every transaction it
// is asked for to the log file named on its command line, one per line
// ("advstart Bid", "request Ask", ...), and on WM_USER sets Bid to the
// number in wParam and tells its advise loops. It ends on WM_CLOSE.
#include <windows.h>
#include <ddeml.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

DWORD inst = 0;
HSZ service = nullptr, topic = nullptr;
std::string logPath;
std::map<std::string, std::string> items = {{"Bid", "101.5"}, {"Ask", "102.25"}};

std::string Text(HSZ h) {
  char buf[256] = "";
  DdeQueryStringA(inst, h, buf, sizeof buf, CP_WINANSI);
  return buf;
}

void Log(const std::string& line) {
  if (FILE* f = std::fopen(logPath.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

HDDEDATA Value(HSZ item) {
  auto it = items.find(Text(item));
  if (it == items.end()) return nullptr;
  const std::string& v = it->second;
  return DdeCreateDataHandle(inst, reinterpret_cast<LPBYTE>(const_cast<char*>(v.c_str())),
                             static_cast<DWORD>(v.size() + 1), 0, item, CF_TEXT, 0);
}

HDDEDATA CALLBACK Callback(UINT type, UINT format, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  switch (type) {
    case XTYP_CONNECT:
      return reinterpret_cast<HDDEDATA>(DdeCmpStringHandles(hsz1, topic) == 0);
    case XTYP_ADVSTART:
      Log("advstart " + Text(hsz2));
      return reinterpret_cast<HDDEDATA>(format == CF_TEXT && items.count(Text(hsz2)) == 1);
    case XTYP_ADVSTOP:
      Log("advstop " + Text(hsz2));
      return nullptr;
    case XTYP_REQUEST:
      Log("request " + Text(hsz2));
      return format == CF_TEXT ? Value(hsz2) : nullptr;
    case XTYP_ADVREQ:
      return Value(hsz2);
    case XTYP_DISCONNECT:
      Log("disconnect");
      return nullptr;
    default:
      return nullptr;
  }
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) {
    items["Bid"] = std::to_string(static_cast<int>(wParam));
    HSZ bid = DdeCreateStringHandleA(inst, "Bid", CP_WINANSI);
    DdePostAdvise(inst, topic, bid);
    DdeFreeStringHandle(inst, bid);
    return 0;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  logPath = commandLine;
  if (!logPath.empty() && logPath.front() == '"') logPath = logPath.substr(1, logPath.find('"', 1) - 1);
  WNDCLASSA wc{};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance;
  wc.lpszClassName = "KwDdemlServer";
  RegisterClassA(&wc);
  HWND w = CreateWindowA("KwDdemlServer", "DDEMLSRV", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  if (DdeInitializeA(&inst, Callback, APPCLASS_STANDARD | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS, 0) !=
      DMLERR_NO_ERROR)
    return 2;
  service = DdeCreateStringHandleA(inst, "DDEMLSRV", CP_WINANSI);
  topic = DdeCreateStringHandleA(inst, "PRICES", CP_WINANSI);
  DdeNameService(inst, service, nullptr, DNS_REGISTER);
  Log("ready");
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  DdeNameService(inst, service, nullptr, DNS_UNREGISTER);
  DdeFreeStringHandle(inst, service);
  DdeFreeStringHandle(inst, topic);
  DdeUninitialize(inst);
  (void)w;
  return 0;
}
