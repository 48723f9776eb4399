// DDE conversations: the open document served to other programs (service
// KANDEL, topic = the document, items = field names, text only) and client
// links that feed fields from other programs' items. Raw WM_DDE_* messages,
// global atoms and shareable memory; one hidden window per conversation and
// a listener that answers INITIATE. Win32 only.
//
// What partners send is outside input: a message counts only when it comes
// from the conversation's partner window, a data block is read within its
// size, ACKs are matched by the message and item they answer, and a partner
// whose window is gone is neither posted to nor waited for.
#pragma once

#include <windows.h>

#include <string>

#include "model/app/app_file_links.h"

namespace kw {

// Internal-error module of the conversations.
constexpr int kDdeModule = 28;

enum DdeEngineState : unsigned short { DdeOff = 0, DdeRunning = 1, DdeClosing = 3 };
enum DdeLinkState : unsigned short {
  LinkConnected = 0,
  LinkInitiating = 1,
  LinkTerminating = 2,
  LinkAcknowledged = 3,
};

// Registers the window class (first instance) and makes the listener;
// 0 on success, 1 on failure. Also gives the link registry its DDE side.
int InitDde(HINSTANCE instance, const char* className);
// Keeps the main window (sent WM_CLOSE when DDE has finished closing) and
// the service name.
void SetDdeServiceName(const char* productName, const char* serviceName, HWND mainWnd);
// Ends every conversation; while partners still owe their TERMINATE the
// state is DdeClosing and the main window waits (with a time limit of its
// own); the last TERMINATE finishes and closes the main window again.
void ShutdownDde();
int GetDdeState();

void DdeAddTopic(const char* document);
// Every conversation of the document ends; the topic is no longer served.
void DdeRemoveTopic(const char* document);
// Save As: 0 when the new name is served already or the user keeps the
// partners of the old name (Cancel).
int RenameDdeTopic(const char* newName, const char* oldName);
// 1 go on, 0 cancel: asks before a served document with partners closes.
int ConfirmDdeDocumentCloseAsk(const char* document);

int OpenDdeLink(const char* name, const char* application, const char* document, DdeItemPair* pairs,
                const char* localDocument);
int CloseDdeLink(const char* name, const char* localDocument);
void NotifyDdeFieldChanged(const char* document, const char* fieldName);
// Calls proc with the name of each connected client link of the document;
// 1 when it was called at least once.
int ForEachDdeLinkName(void (*proc)(const char* name, void* context), void* context, const char* document);

LRESULT CALLBACK DDEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The program a client link offers to start when no server answers: the
// application name upper-cased, ".EXE" added only when it has no extension.
std::string DdeServerProgram(const char* application);

// For tests: the number of conversations, and how long the start of a
// server program may take before the second INITIATE (milliseconds).
int DdeConversationCount();
void SetDdeStartWait(DWORD millis);

}  // namespace kw
