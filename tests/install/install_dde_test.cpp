// The installer's Program Manager conversation against a fake Program Manager
// of ours, in a prefix whose own Program Manager service is closed first: the
// exact commands, the messages of a refusal and of silence, the time limits of
// every wait, and the notices of changed WIN.INI sections.
#include <gtest/gtest.h>

#include <dde.h>

#include <cctype>
#include <string>
#include <vector>

#include "install/install_ids.h"
#include "tests/install/install_driver.h"
#include "tests/test_util.h"

namespace {

using kwinst::Installer;

// Closes Wine's shell DDE services (Program Manager among them) for the
// lifetime of the prefix, so that only the fake servers answer.
class WithoutWinePrograms : public ::testing::Environment {
 public:
  void SetUp() override {
    for (int i = 0; i < 20; ++i) {
      HWND server = FindWindowExA(nullptr, nullptr, "WineDdeServerName", nullptr);
      if (!server) break;
      DWORD_PTR r = 0;
      SendMessageTimeoutA(server, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &r);
    }
    ASSERT_FALSE(FindWindowExA(nullptr, nullptr, "WineDdeServerName", nullptr)) << "Wine's service still runs";
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WithoutWinePrograms);

std::string AtomText(ATOM atom) {
  char name[256] = {};
  GlobalGetAtomNameA(atom, name, sizeof name);
  return name;
}

// A Program Manager that answers as told and records what it was sent.
class FakeProgman {
 public:
  enum Behaviour {
    kAnswers,        // acknowledges every command
    kRefuses,        // refuses the command numbered refuse
    kSilent,         // never acknowledges a command
    kKeepsTalking,   // never answers the end of the conversation
    kHangs,          // its thread stops in the initiate until released
  };

  explicit FakeProgman(Behaviour b, int refuse = -1) : behaviour_(b), refuse_(refuse) {
    release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (b == kHangs) {
      threaded_ = true;
      ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      thread_ = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
      WaitForSingleObject(ready_, 10000);
    } else {
      Create();
    }
  }
  ~FakeProgman() {
    SetEvent(release_);
    if (thread_) {
      PostMessageA(hwnd_, WM_CLOSE, 0, 0);
      WaitForSingleObject(thread_, 10000);
      CloseHandle(thread_);
      CloseHandle(ready_);
    } else {
      DestroyWindow(hwnd_);
    }
    CloseHandle(release_);
  }

  std::vector<std::string> commands;  // execute strings, in order
  std::vector<std::string> events;    // "initiate", "execute", "terminate"
  std::vector<std::string> notices;   // sections of WM_WININICHANGE

 private:
  static DWORD WINAPI ThreadMain(void* self) {
    auto* f = static_cast<FakeProgman*>(self);
    f->Create();
    SetEvent(f->ready_);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    return 0;
  }
  void Create() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KwFakeProgman";
    RegisterClassA(&wc);
    hwnd_ = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* f = reinterpret_cast<FakeProgman*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!f) return DefWindowProcA(hwnd, msg, wParam, lParam);
    HWND client = reinterpret_cast<HWND>(wParam);
    switch (msg) {
      case WM_DDE_INITIATE: {
        // Atoms keep the case they were first made in ("Progman", by Wine's service).
        if (lstrcmpiA(AtomText(LOWORD(lParam)).c_str(), "PROGMAN") != 0 ||
            lstrcmpiA(AtomText(HIWORD(lParam)).c_str(), "PROGMAN") != 0)
          return 0;
        f->events.push_back("initiate");
        if (f->behaviour_ == kHangs) {
          WaitForSingleObject(f->release_, 60000);
          return 0;
        }
        SendMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(hwnd),
                     MAKELPARAM(GlobalAddAtomA("PROGMAN"), GlobalAddAtomA("PROGMAN")));
        return 0;
      }
      case WM_DDE_EXECUTE: {
        HGLOBAL block = reinterpret_cast<HGLOBAL>(lParam);
        const char* text = static_cast<const char*>(GlobalLock(block));
        f->commands.push_back(text ? text : "");
        GlobalUnlock(block);
        f->events.push_back("execute");
        if (f->behaviour_ == kSilent) return 0;
        bool refused = f->behaviour_ == kRefuses && static_cast<int>(f->commands.size()) - 1 == f->refuse_;
        PostMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(hwnd),
                     PackDDElParam(WM_DDE_ACK, refused ? 0 : 0x8000, reinterpret_cast<UINT_PTR>(block)));
        return 0;
      }
      case WM_DDE_TERMINATE:
        f->events.push_back("terminate");
        if (f->behaviour_ != kKeepsTalking) PostMessageA(client, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(hwnd), 0);
        return 0;
      case WM_WININICHANGE:
        if (lParam) f->notices.push_back(reinterpret_cast<const char*>(lParam));
        return 0;
      case WM_DESTROY:
        if (f->threaded_) PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }

  Behaviour behaviour_;
  int refuse_;
  bool threaded_ = false;
  HWND hwnd_ = nullptr;
  HANDLE thread_ = nullptr, ready_ = nullptr, release_ = nullptr;
};

constexpr char kCompleted[] = "Kandelwick installation is completed.";

class InstallDde : public ::testing::Test {
 protected:
  void SetUp() override {
    kwinst::ForgetInstallations();
    disk = kwtest::ScratchDir();
    kwinst::CopyInstallFolder(disk);
    target = kwtest::ScratchDir() + "Kandel";
  }
  void TearDown() override { kwinst::ForgetInstallations(); }

  // Installs into target up to the copy's end; the group step follows.
  void InstallFiles() {
    ASSERT_TRUE(setup.Start(disk));
    HWND start = setup.WaitDialog(IDC_FOLDER);
    ASSERT_TRUE(start);
    Installer::SetText(start, IDC_FOLDER, target);
    Installer::Click(start, IDC_CONTINUE);
    HWND copy = setup.WaitDialog(IDC_TARGET_TEXT);
    ASSERT_TRUE(copy);
    Installer::Click(copy, IDC_CONTINUE);
  }
  // INSTALL_END comes, whatever the group step met; Cancel README ends.
  void Finish() {
    HWND end = setup.WaitDialogSaying(kCompleted, 30000);
    ASSERT_TRUE(end) << "no INSTALL_END";
    Installer::Click(end, IDC_CANCEL);
    EXPECT_EQ(setup.WaitExit(), 0);
  }
  // The installed folder as the settings and the group name it.
  std::string Home() const {
    std::string folder = target + "\\";
    for (char& c : folder) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folder;
  }
  std::string Item() const { return Home() + "kandel.exe"; }

  Installer setup;
  std::string disk, target;
};

TEST_F(InstallDde, TheGroupIsMadeByThreeCommands) {
  FakeProgman progman(FakeProgman::kAnswers);
  InstallFiles();
  Finish();
  EXPECT_EQ(progman.commands, (std::vector<std::string>{"[CreateGroup(Kandelwick)]",
                                                        "[AddItem(" + Item() + ",Kandelwick)]",
                                                        "[ShowGroup(Kandelwick,1)]"}));
  EXPECT_EQ(progman.events,
            (std::vector<std::string>{"initiate", "execute", "execute", "execute", "terminate"}));
  EXPECT_EQ(progman.notices, (std::vector<std::string>{"Brelvan Engine", "Extensions", "Kandelwick"}));
}

TEST_F(InstallDde, AFolderWithBlanksIsQuotedInTheItem) {
  target = kwtest::ScratchDir() + "My Kandel";
  FakeProgman progman(FakeProgman::kAnswers);
  InstallFiles();
  Finish();
  ASSERT_EQ(progman.commands.size(), 3u);
  EXPECT_EQ(progman.commands[1], "[AddItem(\"" + Item() + "\",Kandelwick)]");
}

// Only the first to answer is talked to; a second is told the conversation
// is over at once.
TEST_F(InstallDde, ASecondAnswerIsEnded) {
  FakeProgman first(FakeProgman::kAnswers), second(FakeProgman::kAnswers);
  InstallFiles();
  Finish();
  const std::vector<std::string> talked{"initiate", "execute", "execute", "execute", "terminate"};
  const std::vector<std::string> ended{"initiate", "terminate"};
  EXPECT_TRUE((first.events == talked && second.events == ended) ||
              (first.events == ended && second.events == talked));
}

TEST_F(InstallDde, NoProgramManagerIsTold) {
  InstallFiles();
  EXPECT_EQ(setup.AnswerBox(), "No response from the Program Manager. Cannot install Kandelwick Group");
  Finish();
  EXPECT_EQ(kwinst::WinIni("Kandelwick", "HomeDir"), Home()) << "the settings came before the group";
}

// A refused command is told with the command, and the conversation ends.
TEST_F(InstallDde, ARefusedCommandIsTold) {
  FakeProgman progman(FakeProgman::kRefuses, 1);
  InstallFiles();
  EXPECT_EQ(setup.AnswerBox(),
            "The Program Manager did not carry out [AddItem(" + Item() + ",Kandelwick)]. Cannot install Kandelwick Group");
  Finish();
  EXPECT_EQ(progman.events, (std::vector<std::string>{"initiate", "execute", "execute", "terminate"}));
}

// A Program Manager that takes a command and never answers: the wait ends
// with the message, and the conversation is ended.
TEST_F(InstallDde, ASilentProgramManagerIsGivenUp) {
  FakeProgman progman(FakeProgman::kSilent);
  InstallFiles();
  EXPECT_EQ(setup.AnswerBox(30000), "No response from the Program Manager. Cannot install Kandelwick Group");
  Finish();
  EXPECT_EQ(progman.commands, std::vector<std::string>{"[CreateGroup(Kandelwick)]"});
  EXPECT_EQ(progman.events.back(), "terminate");
}

// A window that stops while it is asked to talk holds the installer up for
// the broadcast's time limit only: the message comes while it still hangs.
TEST_F(InstallDde, AHangingWindowDoesNotHoldTheInstallerUp) {
  FakeProgman hung(FakeProgman::kHangs);
  InstallFiles();
  EXPECT_EQ(setup.AnswerBox(30000), "No response from the Program Manager. Cannot install Kandelwick Group");
  Finish();
}

// A partner that never answers the end of the conversation: the installer
// goes on after the time limit.
TEST_F(InstallDde, AnUnansweredEndIsNotWaitedForLong) {
  FakeProgman progman(FakeProgman::kKeepsTalking);
  InstallFiles();
  Finish();
  EXPECT_EQ(progman.commands.size(), 3u);
  EXPECT_EQ(progman.events.back(), "terminate");
}

}  // namespace
