// The product's Program Manager group, made through a DDE conversation with
// the Program Manager (service and topic PROGMAN): every wait and broadcast of
// it has a time limit, and every command's acknowledgement is examined.
#pragma once

#include <windows.h>

#include <string>

namespace inst {

// Time limits (milliseconds): each window's answer to a broadcast, each
// command's acknowledgement, the partner's answer to the end of the conversation.
constexpr UINT kBroadcastLimit = 2000;
constexpr DWORD kAckLimit = 10000;
constexpr DWORD kTerminateLimit = 5000;

// Makes the group with the item for the program in target (lower case, with
// its trailing backslash). A failure shows its message (308, 309 or 312),
// which cancels the rest of the installation.
void CreateProductGroup(const std::string& target);

// The main window's DDE messages (WM_DDE_ACK, WM_DDE_TERMINATE).
void GroupDdeMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Sends WM_WININICHANGE for section to every top-level window, each with the
// broadcast time limit.
void BroadcastIniChange(const std::string& section);

}  // namespace inst
