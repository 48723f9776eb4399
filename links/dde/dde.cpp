/*
 * Runs DDE conversations in both roles: it serves fields of open documents to other programs and
 * feeds their items into fields here. Each conversation has a hidden window and a DdeLink record.
 * Messages enter at DDEWNDPROC; INITIATE goes to the listener's handler, the other DDE messages
 * through Dispatch to the record owning the window. Most outgoing messages pass through PostDde
 * into a queue in the shared DdeModule, which FlushPosts empties. Storing a field or broadcasting
 * can end conversations, so code holds a link's serial and looks the record up again. InitDde must
 * come before links are opened.
 */
#include "links/dde/dde.h"

#include <dde.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "links/dde/dde_wire.h"
#include "links/link_registry.h"
#include "model/app/app_file.h"
#include "model/app/field.h"
#include "model/app/field_dde.h"
#include "model/core/messages.h"
#include "model/core/moniker_heap.h"
#include "model/values/name_table.h"
#include "model/values/value.h"
#include "platform/charset.h"
#include "platform/env.h"

namespace kw {

namespace {

constexpr StringId kIdMissingName = 2412, kIdCloseAnyway = 2970, kIdNoTimer = 2971, kIdCloseRemote = 2972,
                   kIdStartServer = 2980, kIdTooManyServers = 2981, kIdNameInUse = 2982;
constexpr UINT_PTR kRetryTimer = 1;
// Milliseconds between attempts to deliver posts that a partner's full message queue refused.
constexpr UINT kRetryMillis = 256;

// The first two are what the partner asked for in its ADVISE. kExportWaiting is our own state: a
// DATA message is out and its ACK has not come yet.
enum ExportFlag : std::uint16_t { kExportDeferUpd = 1, kExportAckReq = 2, kExportWaiting = 4 };

// One field fed by one item of the partner. Several imports may name the same item; a DATA message
// then sets each of their fields.
struct DdeImport {
  Moniker mkField;
  std::string item;
};

// One item a partner has asked to be told about. While kExportWaiting is set, a new value is not
// sent but kept in pending, where a later one replaces it, so a slow partner gets the latest value
// and not a backlog.
struct DdeExport {
  std::string item;
  bool hasPending = false;
  std::string pending;
  std::uint16_t wFlags = 0;
};

// A message sent that the partner owes an answer to: the answer is matched
// by the item it names and the kind of message it can answer.
struct DdeAwaitedAck {
  UINT wMsg;       // WM_DDE_ADVISE, WM_DDE_REQUEST or WM_DDE_DATA
  ATOM aItem;      // the item's atom (no reference is held for it)
  HGLOBAL hData;   // the option or data block sent, freed on a refusal
};

// One conversation, in either role. A client link goes from LinkInitiating through
// LinkAcknowledged to LinkConnected; a server link is connected as soon as it is made.
// LinkTerminating means our TERMINATE is on its way and the record stays until the partner's
// arrives.
struct DdeLink {
  unsigned serial = 0;  // tells a link apart from a later one at the same address
  HWND hMyWnd = nullptr;
  HWND hOtherWnd = nullptr;
  std::string name;         // link name; a server conversation's topic
  std::string serverApp;    // szServerApp
  std::string linkTopic;    // szLinkTopic
  std::string localTopic;   // szLocalTopic
  bool bServer = false;
  DdeLinkState eLinkState = LinkInitiating;
  std::vector<DdeExport> exports;   // newest first
  std::vector<DdeImport> imports;
  std::vector<DdeAwaitedAck> awaited;
  // One reference of our own to each item's atom for the conversation's
  // life: a partner that deletes an atom once too often cannot take an
  // item's name away while it is still asked for or sent.
  std::vector<ATOM> heldAtoms;
  // Set while the fields of the link are being reset. OpenDdeLink and CloseDdeLink leave such a
  // link alone, so work started by the reset cannot close it a second time.
  bool bBusy = false;
};

// A message waiting for delivery together with what it carries. Until it is posted, its atom,
// packed lParam and memory block belong to the queue, and FreePostContents must release them if it
// is dropped.
struct DdePendingPost {
  unsigned linkSerial;  // 0: none
  HWND hWnd;
  UINT wMsg;
  WPARAM wParam;
  LPARAM lParam;
  bool bFreesHandle;  // an EXECUTE's ACK: the command handle goes with it
};

struct DdeModule {
  DdeEngineState state = DdeOff;
  HINSTANCE instance = nullptr;
  std::string className;
  HWND listener = nullptr;
  HWND mainWnd = nullptr;
  std::string service, product;
  ATOM serviceAtom = 0;
  std::vector<std::string> topics;  // newest first
  std::vector<std::unique_ptr<DdeLink>> links;
  std::vector<DdePendingPost> posts;
  bool timerOn = false;
  bool timerRefused = false;  // 2971 shown; tried again at the next post
  // Starts at 1 because serial 0 in a pending post means that it belongs to no link.
  unsigned nextSerial = 1;
  DWORD startWait = 10000;
  // Extra servers that answered an INITIATE broadcast, reported after it.
  std::vector<std::string> extraServers;
};

DdeModule dde;

bool SameText(const std::string& a, const std::string& b) {
  return plat::TextCompareNoCase(a.c_str(), b.c_str()) == 0;
}

// Gives an empty string for atom 0 and for an atom that no longer exists, since the call then
// returns a length of 0.
std::string AtomText(ATOM a) {
  char buf[kDdeAtomNameMax + 1] = "";
  if (!a) return "";
  UINT n = GlobalGetAtomNameA(a, buf, sizeof buf);
  return std::string(buf, n);
}

// An atom for a name; 0 when the name is longer than an atom holds or the
// table is full (the caller refuses the item).
ATOM AddAtom(const std::string& name) {
  if (name.empty() || name.size() > kDdeAtomNameMax) return 0;
  return GlobalAddAtomA(name.c_str());
}

void DeleteAtom(ATOM a) {
  if (a) GlobalDeleteAtom(a);
}

DdeLink* LinkOfWindow(HWND w) {
  for (auto& l : dde.links)
    if (l->hMyWnd == w) return l.get();
  return nullptr;
}

DdeLink* LinkOfSerial(unsigned serial) {
  for (auto& l : dde.links)
    if (l->serial == serial) return l.get();
  return nullptr;
}

// Global memory moves: the moniker heap is unlocked around its allocation.
HGLOBAL AllocShared(std::size_t size) {
  // Locks the heap again only if it was locked on entry, so the caller finds it in the state it
  // left it.
  const bool locked = MonikerIsLocked();
  if (locked) MonikerUnlockAll();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, size);
  if (locked) MonikerLockAll();
  return h;
}

void* LockBlock(HGLOBAL h) {
  void* p = GlobalLock(h);
  if (!p) {
    GlobalCompact(static_cast<DWORD>(-1));
    p = GlobalLock(h);
  }
  return p;
}

// ---------------------------------------------------------------------------
// Posting. Posts keep their order for each destination; a post to a window
// that is gone is dropped with what it carries.

// Frees what a post that will never arrive carries.
void FreePostContents(const DdePendingPost& p) {
  UINT_PTR lo = 0, hi = 0;
  switch (p.wMsg) {
    case WM_DDE_TERMINATE:
      break;
    case WM_DDE_ACK:
      UnpackDDElParam(WM_DDE_ACK, p.lParam, &lo, &hi);
      FreeDDElParam(WM_DDE_ACK, p.lParam);
      // The high part of an ACK is normally an item atom, but the ACK to an EXECUTE returns the
      // command's memory handle there. The message number alone cannot tell them apart, hence the
      // flag.
      if (p.bFreesHandle)
        GlobalFree(reinterpret_cast<HGLOBAL>(hi));
      else
        DeleteAtom(static_cast<ATOM>(hi));
      break;
    case WM_DDE_ADVISE:
    case WM_DDE_DATA:
    case WM_DDE_POKE:
      UnpackDDElParam(p.wMsg, p.lParam, &lo, &hi);
      FreeDDElParam(p.wMsg, p.lParam);
      if (lo) GlobalFree(reinterpret_cast<HGLOBAL>(lo));
      DeleteAtom(static_cast<ATOM>(hi));
      break;
    case WM_DDE_EXECUTE:
      GlobalFree(reinterpret_cast<HGLOBAL>(p.lParam));
      break;
    default:  // UNADVISE, REQUEST
      DeleteAtom(static_cast<ATOM>(HIWORD(p.lParam)));
      break;
  }
}

// Keeps at most one timer running. Without a listener window it does nothing, so the timer has to
// be stopped before that window is destroyed.
void SetRetryTimer(bool on) {
  if (!dde.listener) return;
  if (!on) {
    if (dde.timerOn) KillTimer(dde.listener, kRetryTimer);
    dde.timerOn = false;
    return;
  }
  if (dde.timerOn) return;
  if (SetTimer(dde.listener, kRetryTimer, kRetryMillis, nullptr)) {
    dde.timerOn = true;
    dde.timerRefused = false;
  } else if (!dde.timerRefused) {
    // Said once; the next post tries again instead of asking in a loop.
    dde.timerRefused = true;
    ShowMessage(kIdNoTimer);
  }
}

// Tries every queued post once and keeps the refused ones in their order. The timer then runs
// exactly as long as something is left, unless Windows refuses to start it.
void FlushPosts() {
  std::vector<HWND> refused;
  std::vector<DdePendingPost> keep;
  std::vector<DdePendingPost> queue;
  queue.swap(dde.posts);
  for (const DdePendingPost& p : queue) {
    if (!IsWindow(p.hWnd)) {
      FreePostContents(p);
      continue;
    }
    // After one refusal every later post to the same window is held back too, or it would overtake
    // the first. With A1, B1, A2 queued and window A full, B1 goes out while A1 and A2 stay in
    // that order.
    if (std::find(refused.begin(), refused.end(), p.hWnd) != refused.end() ||
        !PostMessageA(p.hWnd, p.wMsg, p.wParam, p.lParam)) {
      refused.push_back(p.hWnd);
      keep.push_back(p);
    }
  }
  // Posts queued while this ran (none: posting does not re-enter) follow.
  keep.insert(keep.end(), dde.posts.begin(), dde.posts.end());
  dde.posts.swap(keep);
  SetRetryTimer(!dde.posts.empty());
}

// Takes over what lParam carries in every case: it is delivered, kept for a retry or freed. The
// caller must not release the atom or block afterwards.
void PostDde(DdeLink* link, HWND to, UINT msg, LPARAM lParam, bool freesHandle = false) {
  DdePendingPost p{link ? link->serial : 0, to, msg, reinterpret_cast<WPARAM>(link ? link->hMyWnd : nullptr),
                   lParam, freesHandle};
  if (!to || !IsWindow(to)) {
    FreePostContents(p);
    return;
  }
  // Goes through the queue even when nothing else waits, so a new post cannot pass an older one
  // for the same window.
  dde.posts.push_back(p);
  FlushPosts();
}

// Drops the undelivered posts of one link and frees their contents. It compares serials, so posts
// of other links to the same partner window stay.
void PurgePosts(const DdeLink* link) {
  std::vector<DdePendingPost> keep;
  for (const DdePendingPost& p : dde.posts) {
    if (p.linkSerial == link->serial)
      FreePostContents(p);
    else
      keep.push_back(p);
  }
  dde.posts.swap(keep);
  SetRetryTimer(!dde.posts.empty());
}

// The item's atom travels with the ACK. Callers pass on the reference that came with the partner's
// message and do not delete it themselves.
void PostAck(DdeLink* l, std::uint16_t status, ATOM item) {
  PostDde(l, l->hOtherWnd, WM_DDE_ACK, PackDDElParam(WM_DDE_ACK, status, item));
}

// ---------------------------------------------------------------------------
// Conversation records.

void HoldAtom(DdeLink* l, const std::string& name) {
  // AddAtom raises the atom's count even when the link already holds it, so the surplus reference
  // is given back. Atom names ignore case: "Total" and "TOTAL" yield one atom and one entry.
  if (ATOM a = AddAtom(name)) {
    if (std::find(l->heldAtoms.begin(), l->heldAtoms.end(), a) == l->heldAtoms.end())
      l->heldAtoms.push_back(a);
    else
      DeleteAtom(a);
  }
}

HWND MakeConversationWindow() {
  HWND w = CreateWindowA(dde.className.c_str(), "", 0, 0, 0, 0, 0, nullptr, nullptr, dde.instance, nullptr);
  if (!w) InternalError(kDdeModule, __LINE__);
  return w;
}

// The returned pointer stays valid while other links are added, because the vector holds
// unique_ptrs and moves only those. It dies with FreeLink.
DdeLink* NewLink(bool server) {
  auto l = std::make_unique<DdeLink>();
  l->serial = dde.nextSerial++;
  l->bServer = server;
  l->hMyWnd = MakeConversationWindow();
  dde.links.push_back(std::move(l));
  return dde.links.back().get();
}

// Ends the record at once, without a word to the partner. The caller's pointer is invalid
// afterwards. Advised items are reported as no longer watched before their names are cleared.
void FreeLink(DdeLink* l) {
  PurgePosts(l);
  for (const DdeExport& e : l->exports) DdeUnadviseItem(l->localTopic.c_str(), e.item.c_str());
  l->exports.clear();
  for (ATOM a : l->heldAtoms) DeleteAtom(a);
  l->heldAtoms.clear();
  HWND w = l->hMyWnd;
  // The record goes before its window, so a message that arrives while the window is being
  // destroyed finds no link and is ignored by Dispatch.
  std::erase_if(dde.links, [l](const auto& x) { return x.get() == l; });
  if (w) DestroyWindow(w);
}

// The fields fed by the item, read before any of them changes: storing a
// value may run conclusions that end this very conversation.
std::vector<Moniker> ImportFields(const DdeLink* l, const std::string& item) {
  std::vector<Moniker> fields;
  for (const DdeImport& i : l->imports)
    if (i.mkField && SameText(i.item, item)) fields.push_back(i.mkField);
  return fields;
}

// Resets every field fed by the link. The fields and the topic are copied first and the link is
// found again by serial, because a reset may run code that frees the record.
void ResetImports(DdeLink* l) {
  const unsigned serial = l->serial;
  std::vector<Moniker> fields;
  for (const DdeImport& i : l->imports)
    if (i.mkField) fields.push_back(i.mkField);
  const std::string topic = l->localTopic;
  l->bBusy = true;
  for (Moniker f : fields) DdeResetField(topic.c_str(), f);
  if (DdeLink* again = LinkOfSerial(serial)) again->bBusy = false;
}

void FinishDde();

// Ends a connected conversation from this side: TERMINATE goes to the
// partner, whose own TERMINATE frees the record. A partner that is gone
// answers nothing: the record goes at once.
void Terminate(DdeLink* l) {
  const unsigned serial = l->serial;
  if (!l->bServer) {
    ResetImports(l);
    l = LinkOfSerial(serial);
    if (!l) return;
    // The resets may have led to this link being ended already; going on would send a second
    // TERMINATE.
    if (l->eLinkState != LinkConnected) return;
    NameRemove(l->name.c_str(), NameKindLink);
  }
  // Nothing still queued may reach the partner after TERMINATE, so the unsent posts are dropped
  // before it is queued.
  PurgePosts(l);
  l->eLinkState = LinkTerminating;
  if (!IsWindow(l->hOtherWnd)) {
    FreeLink(l);
    return;
  }
  PostDde(l, l->hOtherWnd, WM_DDE_TERMINATE, 0);
}

// The connected conversations that match, as serials: ending one may end others.
template <typename Pred>
std::vector<unsigned> Matching(Pred pred) {
  std::vector<unsigned> out;
  for (auto& l : dde.links)
    if (l->eLinkState == LinkConnected && pred(*l)) out.push_back(l->serial);
  return out;
}

void TerminateAll(const std::vector<unsigned>& serials) {
  // Each serial is looked up afresh, since ending an earlier link may have freed or ended this
  // one.
  for (unsigned s : serials)
    if (DdeLink* l = LinkOfSerial(s); l && l->eLinkState == LinkConnected) Terminate(l);
}

void EndServerConversations() {
  TerminateAll(Matching([](const DdeLink& l) { return l.bServer; }));
  // With partners that are already gone, Terminate frees the records immediately and no TERMINATE
  // will arrive to finish a shutdown in progress, so the check is made here as well.
  if (dde.state == DdeClosing && dde.links.empty()) FinishDde();
}

// ---------------------------------------------------------------------------
// The server side.

void OnInitiate(HWND client, LPARAM lParam) {
  if (dde.state != DdeRunning || GetIgnoreRemoteRequests() || !IsWindow(client)) return;
  // Atom 0 is a wildcard for either name. A client asking for topic 0 while three documents are
  // open gets three conversations, each with its own window and ACK.
  const ATOM app = LOWORD(lParam), topic = HIWORD(lParam);
  // By name: a partner that deleted the service's atom once too often has
  // made the name a new atom.
  if (app && !SameText(AtomText(app), dde.service)) return;
  const std::string asked = AtomText(topic);
  // A copy, because SendMessage can let other messages be handled here while it waits, and those
  // may change dde.topics.
  const std::vector<std::string> topics = dde.topics;
  for (const std::string& t : topics) {
    if (topic && !SameText(t, asked)) continue;
    ATOM topicAtom = AddAtom(t);
    if (!topicAtom) continue;  // a name no atom can hold is served to nobody
    DdeLink* l = NewLink(true);
    l->name = l->linkTopic = l->localTopic = t;
    l->serverApp = dde.service;
    l->hOtherWnd = client;
    l->eLinkState = LinkConnected;
    const ATOM serviceAtom = GlobalAddAtomA(dde.service.c_str());
    // Sent, not posted, so that the client has every answer when its broadcast returns. Both atoms
    // now belong to the client, which deletes them as OnAck does on our own client side.
    SendMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(l->hMyWnd), MAKELPARAM(serviceAtom, topicAtom));
  }
}

// A DATA block of text: fResponse, fRelease, and fAckReq as asked.
HGLOBAL TextBlock(std::uint16_t status, const char* text) {
  std::string bytes;
  DdeWriteTextBlock(status, text, &bytes);
  HGLOBAL h = AllocShared(bytes.size());
  if (!h) return nullptr;
  void* p = LockBlock(h);
  if (!p) InternalError(kDdeModule, __LINE__);
  std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

// Sends a value; the atom given goes with the post. False (the atom still
// the caller's) when no block could be made.
bool SendDdeData(DdeLink* l, ATOM item, bool response, const char* text, DdeExport* e) {
  // The partner asked to be notified without the value: DATA goes out with no block, and the
  // partner fetches the value by REQUEST when it wants it.
  if (!response && e && (e->wFlags & kExportDeferUpd)) {
    PostDde(l, l->hOtherWnd, WM_DDE_DATA, PackDDElParam(WM_DDE_DATA, 0, item));
    return true;
  }
  const bool ackReq = !response && e && (e->wFlags & kExportAckReq);
  // kDdeRelease hands the block to the receiver, who frees it after taking the value. If an ACK
  // was asked for and is a refusal, the block comes back to us; that is why awaited keeps its
  // handle.
  std::uint16_t status = kDdeRelease;
  if (response) status |= kDdeResponse;
  if (ackReq) status |= kDdeAckReq;
  HGLOBAL h = TextBlock(status, text);
  if (!h) return false;
  // Waiting is set or cleared by whether this message expects an ACK. Left set without one, it
  // would hold back every later value of the item.
  if (e) e->wFlags = static_cast<std::uint16_t>(ackReq ? e->wFlags | kExportWaiting : e->wFlags & ~kExportWaiting);
  if (ackReq) l->awaited.push_back({WM_DDE_DATA, item, h});
  PostDde(l, l->hOtherWnd, WM_DDE_DATA, PackDDElParam(WM_DDE_DATA, reinterpret_cast<UINT_PTR>(h), item));
  return true;
}

std::string FieldText(const DdeLink* l, const std::string& item) {
  char* text = ValueToLocalText(DdeGetItemValue(l->localTopic.c_str(), item.c_str()), 0, 0);
  std::string s = text ? text : "";
  LocalStrFree(text);
  return s;
}

// Returns the newest matching export, because OnAdvise inserts at the front and one item may be
// advised more than once.
DdeExport* FindExport(DdeLink* l, const std::string& item) {
  for (DdeExport& e : l->exports)
    if (SameText(e.item, item)) return &e;
  return nullptr;
}

void OnAdvise(DdeLink* l, LPARAM lParam) {
  UINT_PTR lo = 0, hi = 0;
  UnpackDDElParam(WM_DDE_ADVISE, lParam, &lo, &hi);
  FreeDDElParam(WM_DDE_ADVISE, lParam);
  HGLOBAL options = reinterpret_cast<HGLOBAL>(lo);
  const ATOM item = static_cast<ATOM>(hi);
  const std::string name = AtomText(item);
  std::uint16_t status = 0, format = 0;
  bool read = false;
  if (options) {
    const std::size_t size = GlobalSize(options);
    if (const auto* p = static_cast<const unsigned char*>(LockBlock(options))) {
      // The two words take four bytes; a shorter block leaves read false and the ADVISE is
      // refused.
      if (size >= 4) {
        // Words are stored low byte first: bytes 00 80 give 0x8000.
        status = static_cast<std::uint16_t>(p[0] | p[1] << 8);
        format = static_cast<std::uint16_t>(p[2] | p[3] << 8);
        read = true;
      }
      GlobalUnlock(options);
    }
  }
  if (read && format == kDdeTextFormat && !GetIgnoreRemoteRequests() &&
      DdeAdviseItem(l->localTopic.c_str(), name.c_str())) {
    DdeExport e;
    e.item = name;
    if (status & kDdeDeferUpd) e.wFlags |= kExportDeferUpd;
    if (status & kDdeAckReq) e.wFlags |= kExportAckReq;
    l->exports.insert(l->exports.begin(), e);
    HoldAtom(l, name);
    // Accepting the ADVISE makes the option block ours to free.
    GlobalFree(options);
    PostAck(l, kDdeAck, item);
  } else {
    PostAck(l, 0, item);  // the option block stays the partner's
  }
}

void OnUnadvise(DdeLink* l, LPARAM lParam) {
  const ATOM item = HIWORD(lParam);
  const std::string name = AtomText(item);
  bool removed = false;
  for (auto it = l->exports.begin(); it != l->exports.end();) {
    // Atom 0 ends the watch on all items of the conversation; otherwise every export of that name
    // goes, including repeated ones.
    if (!item || SameText(it->item, name)) {
      DdeUnadviseItem(l->localTopic.c_str(), it->item.c_str());
      it = l->exports.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  PostAck(l, removed ? kDdeAck : 0, item);
}

void OnRequest(DdeLink* l, LPARAM lParam) {
  const UINT format = LOWORD(lParam);
  const ATOM item = HIWORD(lParam);
  const std::string name = AtomText(item);
  if (format == kDdeTextFormat && !GetIgnoreRemoteRequests() &&
      DdeItemExists(l->localTopic.c_str(), name.c_str())) {
    // The reply below carries the current value, so a value parked behind an unanswered DATA would
    // be no newer and is dropped.
    if (DdeExport* e = FindExport(l, name); e && (e->wFlags & kExportWaiting)) {
      e->wFlags &= ~kExportWaiting;
      e->hasPending = false;
      e->pending.clear();
    }
    // On success the atom has gone out with the DATA. On failure it is still ours and goes back in
    // the refusal below.
    if (SendDdeData(l, item, true, FieldText(l, name).c_str(), nullptr)) return;
  }
  PostAck(l, 0, item);
}

void OnPoke(DdeLink* l, LPARAM lParam) {
  UINT_PTR lo = 0, hi = 0;
  UnpackDDElParam(WM_DDE_POKE, lParam, &lo, &hi);
  FreeDDElParam(WM_DDE_POKE, lParam);
  HGLOBAL data = reinterpret_cast<HGLOBAL>(lo);
  const ATOM item = static_cast<ATOM>(hi);
  DdeDataHeader h;
  bool text = false;
  if (data) {
    if (const void* p = LockBlock(data)) {
      // The header is checked against the block's real size before its fields are used; h has
      // meaning only when text is true.
      text = DdeReadDataHeader(p, GlobalSize(data), &h) && h.wFormat == kDdeTextFormat;
      GlobalUnlock(data);
    }
  }
  if (text && !GetIgnoreRemoteRequests()) {
    // Acknowledged; no field changes by a poke.
    if (h.wStatus & kDdeRelease) GlobalFree(data);
    PostAck(l, kDdeAck, item);
  } else {
    PostAck(l, 0, item);
  }
}

void OnExecute(DdeLink* l, LPARAM lParam) {
  // Commands are refused: status 0 goes back with the command's memory handle, which returns to
  // the sender. The true marks the handle as memory, so that a dropped ACK frees it instead of
  // deleting an atom.
  PostDde(l, l->hOtherWnd, WM_DDE_ACK, PackDDElParam(WM_DDE_ACK, 0, static_cast<UINT_PTR>(lParam)), true);
}

// ---------------------------------------------------------------------------
// The client side.

// The awaited message this answer is for: the first of the item among the
// kinds that can answer it.
int FindAwaited(const DdeLink* l, ATOM item, bool byData) {
  for (std::size_t i = 0; i < l->awaited.size(); ++i) {
    const DdeAwaitedAck& a = l->awaited[i];
    if (a.aItem != item) continue;
    // DATA can only answer a REQUEST, while an ACK takes the oldest entry of the item. With ADVISE
    // and then REQUEST awaited for one item, a response DATA removes the second entry and an ACK
    // the first.
    if (byData ? a.wMsg == WM_DDE_REQUEST : true) return static_cast<int>(i);
  }
  return -1;
}

// Unpacks the message and copies the text out while the block is locked. What happens to block and
// atom afterwards depends on the release and ACK flags and on whether the text could be read.
void OnData(DdeLink* l, LPARAM lParam) {
  UINT_PTR lo = 0, hi = 0;
  UnpackDDElParam(WM_DDE_DATA, lParam, &lo, &hi);
  FreeDDElParam(WM_DDE_DATA, lParam);
  HGLOBAL data = reinterpret_cast<HGLOBAL>(lo);
  const ATOM item = static_cast<ATOM>(hi);
  DdeDataHeader h;
  std::string text;
  bool isText = false, read = false;
  if (data) {
    if (const void* p = LockBlock(data)) {
      const std::size_t size = GlobalSize(data);
      read = DdeReadDataHeader(p, size, &h);
      isText = read && h.wFormat == kDdeTextFormat && DdeReadText(p, size, &text);
      GlobalUnlock(data);
    }
  }
  // Both flags count only when the header was read, as h is not filled in otherwise.
  const bool release = read && (h.wStatus & kDdeRelease);
  const bool ackReq = read && (h.wStatus & kDdeAckReq);
  if (l->eLinkState != LinkConnected || l->bServer) {
    // Data nobody asked for is freed, never kept.
    if (release) GlobalFree(data);
    DeleteAtom(item);
    return;
  }
  // Only DATA marked as a response settles a REQUEST; an update of an advised item leaves the
  // awaited list alone.
  if (read && (h.wStatus & kDdeResponse)) {
    int i = FindAwaited(l, item, true);
    if (i >= 0) l->awaited.erase(l->awaited.begin() + i);
  }
  if (!isText) {
    // When an ACK was asked for, a refusal leaves the block with the sender, who frees it on
    // receiving that ACK. Freeing it here too would free it twice.
    if (release && !ackReq) GlobalFree(data);
    PostAck(l, 0, item);
    return;
  }
  const unsigned serial = l->serial;
  const std::string topic = l->localTopic;
  for (Moniker f : ImportFields(l, AtomText(item))) {
    DdeSetFieldText(topic.c_str(), f, text.c_str());
    // Storing the value may have ended the conversation; its remaining fields are then no longer
    // fed.
    if (!LinkOfSerial(serial)) break;
  }
  l = LinkOfSerial(serial);
  if (release) GlobalFree(data);
  // The ACK takes the atom along. Without an ACK nobody else will delete it, so it is deleted
  // here.
  if (l && ackReq && l->eLinkState == LinkConnected)
    PostAck(l, kDdeAck, item);
  else
    DeleteAtom(item);
}

// Handles two different messages under one number: the answer to INITIATE while the link is still
// being set up, and later the answers to ADVISE, REQUEST and DATA, whose lParam is packed.
void OnAck(DdeLink* l, HWND from, LPARAM lParam) {
  if (l->eLinkState == LinkInitiating || l->eLinkState == LinkAcknowledged) {
    // The answer to INITIATE (sent, not posted, and not packed).
    const ATOM app = LOWORD(lParam), topic = HIWORD(lParam);
    DeleteAtom(app);
    DeleteAtom(topic);
    // The first server to answer becomes the partner. Any other window that answers is told to end
    // at once, and the user hears of it after the broadcast, through ReportExtraServers.
    if (l->eLinkState == LinkInitiating) {
      l->hOtherWnd = from;
      l->eLinkState = LinkAcknowledged;
    } else if (from != l->hOtherWnd) {
      PostMessageA(from, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(l->hMyWnd), 0);
      dde.extraServers.push_back(l->serverApp);
    }
    return;
  }
  if (from != l->hOtherWnd) return;
  UINT_PTR lo = 0, hi = 0;
  UnpackDDElParam(WM_DDE_ACK, lParam, &lo, &hi);
  FreeDDElParam(WM_DDE_ACK, lParam);
  const std::uint16_t status = static_cast<std::uint16_t>(lo);
  const ATOM item = static_cast<ATOM>(hi);
  // A busy partner has not taken the message either, so its answer counts as a refusal and the
  // block sent is ours again.
  const bool refused = !(status & kDdeAck) || (status & kDdeBusy);
  int i = FindAwaited(l, item, false);
  // An ACK for nothing we await carries only its atom, which is deleted.
  if (i < 0) {
    DeleteAtom(item);
    return;
  }
  // Copied out, because the erase below destroys the entry.
  const DdeAwaitedAck a = l->awaited[static_cast<std::size_t>(i)];
  l->awaited.erase(l->awaited.begin() + i);
  // While ending, only ownership is settled: a refused block and the atom are released, and no
  // field or export is touched.
  if (l->eLinkState == LinkTerminating) {
    if (refused && a.hData) GlobalFree(a.hData);
    DeleteAtom(item);
    return;
  }
  const unsigned serial = l->serial;
  const std::string name = AtomText(item);
  switch (a.wMsg) {
    case WM_DDE_ADVISE:
      if (refused && a.hData) GlobalFree(a.hData);
      // Narrower than refused: a server that is merely busy leaves the fields as they are, while a
      // plain refusal marks every field fed by the item as not available.
      if (!(status & kDdeAck)) {
        const std::string topic = l->localTopic;
        for (Moniker f : ImportFields(l, name)) {
          DdeSetFieldNA(topic.c_str(), f);
          if (!LinkOfSerial(serial)) break;
        }
      }
      break;
    case WM_DDE_DATA: {
      if (refused && a.hData) GlobalFree(a.hData);
      for (DdeExport& e : l->exports) {
        if (!SameText(e.item, name) || !(e.wFlags & kExportWaiting)) continue;
        e.wFlags &= ~kExportWaiting;
        // No value came while waiting, so the export simply becomes ready for the next change.
        if (!e.hasPending) continue;
        const std::string pending = e.pending;
        e.hasPending = false;
        e.pending.clear();
        // A new reference for the new message; the one that came with this ACK is deleted at the
        // end.
        ATOM again = AddAtom(name);
        if (!again) continue;
        if (!SendDdeData(l, again, false, pending.c_str(), &e)) DeleteAtom(again);
        break;  // the send may have changed the list
      }
      break;
    }
    default:  // a REQUEST refused: the field keeps its value
      break;
  }
  DeleteAtom(item);
}

// The last step of a shutdown, run once no conversation is left. Unless ShutdownDde has hidden the
// main window from it, it posts WM_CLOSE there, so that a close put off for the partners' answers
// can go on.
void FinishDde() {
  DeleteAtom(dde.serviceAtom);
  dde.serviceAtom = 0;
  // Must come before the listener is destroyed, as SetRetryTimer does nothing without that window.
  SetRetryTimer(false);
  for (const DdePendingPost& p : dde.posts) FreePostContents(p);
  dde.posts.clear();
  if (dde.listener) DestroyWindow(dde.listener);
  dde.listener = nullptr;
  dde.state = DdeOff;
  dde.topics.clear();
  SetDdeLinkOps(nullptr);
  if (dde.mainWnd) PostMessageA(dde.mainWnd, WM_CLOSE, 0, 0);
}

void OnTerminate(DdeLink* l, HWND from) {
  // A server turned away in OnAck may answer with its own TERMINATE; coming from another window,
  // it must not end the real conversation.
  if (from != l->hOtherWnd || !from) return;
  const unsigned serial = l->serial;
  PurgePosts(l);
  // A connected link means the partner ends first and is owed a TERMINATE in return. In
  // LinkTerminating this message is the answer to ours, and the record can simply go.
  if (l->eLinkState == LinkConnected) {
    PostMessageA(from, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(l->hMyWnd), 0);
    if (!l->bServer) {
      ResetImports(l);
      l = LinkOfSerial(serial);
      // The resets can end the conversation; the record is then gone and there is nothing more to
      // free.
      if (!l) return;
      NameRemove(l->name.c_str(), NameKindLink);
    }
  }
  FreeLink(l);
  if (dde.state == DdeClosing && dde.links.empty()) FinishDde();
}

// Frees what a message that no conversation takes carries, when it is ours
// to free: nothing for a sender we do not know.
void Dispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Routes a message by the window that received it, then checks the sender and the role before a
  // handler sees it. Only ACK and TERMINATE skip these checks here, since their handlers judge the
  // sender themselves.
  DdeLink* l = LinkOfWindow(hwnd);
  HWND from = reinterpret_cast<HWND>(wParam);
  if (!l) return;
  if (msg == WM_DDE_ACK) {
    OnAck(l, from, lParam);
    return;
  }
  if (msg == WM_DDE_TERMINATE) {
    OnTerminate(l, from);
    return;
  }
  // A message from any window but the partner's is not the partner's to send.
  if (from != l->hOtherWnd) return;
  // DATA is meant for a client and the other messages left at this point for a server; one sent to
  // the wrong role is ignored.
  const bool serverMessage = msg != WM_DDE_DATA;
  if (serverMessage != l->bServer) return;
  // After our TERMINATE no request is answered any more. What the message carries is released
  // unread, in the same three shapes that FreePostContents handles.
  if (l->eLinkState == LinkTerminating) {
    UINT_PTR lo = 0, hi = 0;
    switch (msg) {
      case WM_DDE_ADVISE:
      case WM_DDE_POKE:
      case WM_DDE_DATA:
        UnpackDDElParam(msg, lParam, &lo, &hi);
        FreeDDElParam(msg, lParam);
        if (lo) GlobalFree(reinterpret_cast<HGLOBAL>(lo));
        DeleteAtom(static_cast<ATOM>(hi));
        break;
      case WM_DDE_EXECUTE:
        GlobalFree(reinterpret_cast<HGLOBAL>(lParam));
        break;
      default:
        DeleteAtom(HIWORD(lParam));
        break;
    }
    return;
  }
  switch (msg) {
    case WM_DDE_ADVISE: OnAdvise(l, lParam); break;
    case WM_DDE_UNADVISE: OnUnadvise(l, lParam); break;
    case WM_DDE_REQUEST: OnRequest(l, lParam); break;
    case WM_DDE_POKE: OnPoke(l, lParam); break;
    case WM_DDE_EXECUTE: OnExecute(l, lParam); break;
    case WM_DDE_DATA: OnData(l, lParam); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Client links.

void AddPair(DdeLink* l, Moniker field, const std::string& item) {
  bool seen = false;
  for (const DdeImport& i : l->imports) seen = seen || SameText(i.item, item);
  l->imports.push_back({field, item});
  if (item.empty() || item.size() > kDdeAtomNameMax) return;  // a name no atom holds is asked for never
  HoldAtom(l, item);
  // One ADVISE serves all fields of an item, but each field sends its own REQUEST. Two fields fed
  // by "Total" cause one ADVISE and two REQUESTs.
  if (!seen) {
    if (HGLOBAL options = AllocShared(4)) {
      if (auto* p = static_cast<unsigned char*>(LockBlock(options))) {
        // The block holds the flags word and then the format word, low bytes first. AllocShared
        // zeroes it, so only the high flag byte and the low format byte need setting.
        p[1] = static_cast<unsigned char>(kDdeAckReq >> 8);
        p[2] = static_cast<unsigned char>(kDdeTextFormat);
        GlobalUnlock(options);
        if (ATOM a = AddAtom(item)) {
          // The entry is made before the post, so that the partner's ACK finds it; it keeps the
          // handle in case the ADVISE is refused.
          l->awaited.push_back({WM_DDE_ADVISE, a, options});
          PostDde(l, l->hOtherWnd, WM_DDE_ADVISE, PackDDElParam(WM_DDE_ADVISE, reinterpret_cast<UINT_PTR>(options), a));
        } else {
          GlobalFree(options);
        }
      } else {
        GlobalFree(options);
      }
    }
  }
  if (ATOM a = AddAtom(item)) {
    l->awaited.push_back({WM_DDE_REQUEST, a, nullptr});
    PostDde(l, l->hOtherWnd, WM_DDE_REQUEST, MAKELPARAM(kDdeTextFormat, a));
  }
}

void Broadcast(DdeLink* l, ATOM app, ATOM topic) {
  const bool locked = MonikerIsLocked();
  if (locked) MonikerUnlockAll();
  // Returns after the windows have handled it, so the servers' ACKs have already been through
  // OnAck and the caller can read the link's state directly. The atoms remain the caller's to
  // delete.
  SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(l->hMyWnd), MAKELPARAM(app, topic));
  if (locked) MonikerLockAll();
}

void ReportExtraServers() {
  std::vector<std::string> extra;
  // Taken out of the shared list first, so servers noted while a message is on the screen do not
  // disturb this walk.
  extra.swap(dde.extraServers);
  for (const std::string& app : extra) ShowMessage(kIdTooManyServers, app.c_str());
}

// Starts the server program minimised with the document as its argument and
// waits until it is ready for input (at most the start wait).
bool StartServer(const std::string& program, const std::string& document) {
  // The quotes keep paths with spaces as one argument each.
  std::string command = "\"" + program + "\" \"" + document + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWMINNOACTIVE;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  WaitForInputIdle(pi.hProcess, dde.startWait);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

// A client link is identified by its name and local document together, ignoring case; null stands
// for an empty name. With connectedOnly false, links still starting or ending are found too.
DdeLink* FindClient(const char* name, const char* localDocument, bool connectedOnly) {
  for (auto& l : dde.links) {
    if (l->bServer || !SameText(l->name, name ? name : "") || !SameText(l->localTopic, localDocument ? localDocument : ""))
      continue;
    if (connectedOnly && l->eLinkState != LinkConnected) continue;
    return l.get();
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// The link registry's view.

bool FieldFed(Moniker field) {
  for (auto& l : dde.links)
    for (const DdeImport& i : l->imports)
      if (i.mkField == field) return true;
  return false;
}

void* FindConnected(const char* name, const char* localDocument) { return FindClient(name, localDocument, true); }

bool OpenOp(const char* name, const char* app, const char* doc, DdeItemPair* pairs, const char* local) {
  return OpenDdeLink(name, app, doc, pairs, local) != 0;
}
bool CloseOp(const char* name, const char* local) { return CloseDdeLink(name, local) != 0; }
bool ConfirmOp(const char* document) { return ConfirmDdeDocumentCloseAsk(document) != 0; }

const void* FirstOp() { return dde.links.empty() ? nullptr : dde.links.front().get(); }
// Finds the given link by its address on each call. A link that has left the list ends the walk
// with null, as the last one does.
const void* NextOp(const void* link) {
  for (std::size_t i = 0; i + 1 < dde.links.size(); ++i)
    if (dde.links[i].get() == link) return dde.links[i + 1].get();
  return nullptr;
}
// The strings handed out point into the record and are valid only as long as the link lives and
// its names do not change.
void DescribeOp(const void* link, SavedDdeLink* out) {
  const auto* l = static_cast<const DdeLink*>(link);
  out->pszName = l->name.c_str();
  out->szServerApp = l->serverApp.c_str();
  out->szLinkTopic = l->linkTopic.c_str();
  out->szLocalTopic = l->localTopic.c_str();
  out->bServer = l->bServer;
  out->eLinkState = l->eLinkState;
}
const void* FirstImportOp(const void* link) {
  const auto* l = static_cast<const DdeLink*>(link);
  return l->imports.empty() ? nullptr : &l->imports.front();
}
const void* NextImportOp(const void* link, const void* import) {
  const auto* l = static_cast<const DdeLink*>(link);
  const auto* i = static_cast<const DdeImport*>(import);
  // The position follows from the pointer's distance to the start of the vector, so import must
  // come from this same link and no import may have been added in between.
  const std::size_t at = static_cast<std::size_t>(i - l->imports.data());
  return at + 1 < l->imports.size() ? &l->imports[at + 1] : nullptr;
}
void DescribeImportOp(const void* import, const char** item, Moniker* field) {
  const auto* i = static_cast<const DdeImport*>(import);
  *item = i->item.c_str();
  *field = i->mkField;
}

DdeLinkOps MakeOps() {
  DdeLinkOps ops{};
  ops.open = OpenOp;
  ops.close = CloseOp;
  ops.find = FindConnected;
  ops.fieldFed = FieldFed;
  ops.notifyFieldChanged = NotifyDdeFieldChanged;
  ops.addTopic = DdeAddTopic;
  ops.removeTopic = DdeRemoveTopic;
  ops.confirmDocumentClose = ConfirmOp;
  ops.endServerConversations = EndServerConversations;
  ops.first = FirstOp;
  ops.next = NextOp;
  ops.describe = DescribeOp;
  ops.firstImport = FirstImportOp;
  ops.nextImport = NextImportOp;
  ops.describeImport = DescribeImportOp;
  return ops;
}
const DdeLinkOps kOps = MakeOps();

}  // namespace

LRESULT CALLBACK DDEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The flag is given back to MonikerLeave at the single exit, so no case may return early.
  const bool locked = MonikerEnter();
  LRESULT result = 0;
  switch (msg) {
    case WM_TIMER:
      if (hwnd == dde.listener && wParam == kRetryTimer) FlushPosts();
      break;
    case WM_DDE_INITIATE:
      // Conversation windows are top-level too and receive every broadcast. Answering only at the
      // listener gives one answer for each topic and not one for each window.
      if (hwnd == dde.listener) OnInitiate(reinterpret_cast<HWND>(wParam), lParam);
      break;
    case WM_DDE_TERMINATE:
    case WM_DDE_ADVISE:
    case WM_DDE_UNADVISE:
    case WM_DDE_REQUEST:
    case WM_DDE_POKE:
    case WM_DDE_EXECUTE:
    case WM_DDE_DATA:
    case WM_DDE_ACK:
      Dispatch(hwnd, msg, wParam, lParam);
      break;
    default:
      result = DefWindowProcA(hwnd, msg, wParam, lParam);
      break;
  }
  MonikerLeave(locked);
  return result;
}

// Returns 0 when ready and 1 when the class or the listener cannot be made. The state changes to
// DdeRunning and the link operations are published only after both exist.
int InitDde(HINSTANCE instance, const char* className) {
  dde.instance = instance;
  dde.className = className ? className : "";
  WNDCLASSA wc{};
  // The class may remain from an earlier start in this process, and registering it again would
  // fail.
  if (!GetClassInfoA(instance, dde.className.c_str(), &wc)) {
    wc = WNDCLASSA{};
    wc.lpfnWndProc = DDEWNDPROC;
    wc.hInstance = instance;
    wc.lpszClassName = dde.className.c_str();
    if (!RegisterClassA(&wc)) return 1;
  }
  // A hidden top-level window: broadcasts such as INITIATE do not reach child or message-only
  // windows.
  dde.listener = CreateWindowA(dde.className.c_str(), "", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  if (!dde.listener) return 1;
  dde.state = DdeRunning;
  SetDdeLinkOps(&kOps);
  return 0;
}

void SetDdeServiceName(const char* productName, const char* serviceName, HWND mainWnd) {
  dde.mainWnd = mainWnd;
  dde.product = productName ? productName : "";
  dde.service = serviceName ? serviceName : "";
  // The reference is kept until FinishDde. An empty service name, or one too long for an atom,
  // gives 0 and is an internal error.
  dde.serviceAtom = AddAtom(dde.service);
  if (!dde.serviceAtom) InternalError(kDdeModule + 1, __LINE__);
}

int GetDdeState() { return dde.state; }

// Finishes at once if no partner has to answer. Otherwise the state becomes DdeClosing, and the
// last TERMINATE to arrive runs FinishDde, which then asks the main window to close.
void ShutdownDde() {
  if (dde.state == DdeOff) return;
  // Cleared first, so that no new conversation can start on a topic while the existing ones are
  // being ended.
  dde.topics.clear();
  TerminateAll(Matching([](const DdeLink&) { return true; }));
  // Conversations that never connected have no partner to wait for.
  std::vector<unsigned> unanswered;
  for (auto& l : dde.links)
    if (l->eLinkState != LinkTerminating) unanswered.push_back(l->serial);
  for (unsigned s : unanswered)
    if (DdeLink* l = LinkOfSerial(s)) FreeLink(l);
  if (dde.links.empty()) {
    const HWND main = dde.mainWnd;
    dde.mainWnd = nullptr;  // the main window closes on its own now
    FinishDde();
    dde.mainWnd = main;
    return;
  }
  dde.state = DdeClosing;
}

void DdeAddTopic(const char* document) {
  const std::string d = document ? document : "";
  // Topics stay unique regardless of case, so a client naming one document gets one conversation.
  for (const std::string& t : dde.topics)
    if (SameText(t, d)) return;
  dde.topics.insert(dde.topics.begin(), d);
}

void DdeRemoveTopic(const char* document) {
  const std::string d = document ? document : "";
  // Ends the document's conversations in both roles, since there is no test of bServer, and then
  // withdraws the topic.
  TerminateAll(Matching([&](const DdeLink& l) { return SameText(l.localTopic, d); }));
  std::erase_if(dde.topics, [&](const std::string& t) { return SameText(t, d); });
}

// Returns 1 when the topic carries the new name, and 0 with nothing changed when that name is
// already a topic or the user cancels.
int RenameDdeTopic(const char* newName, const char* oldName) {
  const std::string to = newName ? newName : "", from = oldName ? oldName : "";
  for (const std::string& t : dde.topics)
    if (SameText(t, to)) return 0;
  std::vector<unsigned> servers =
      Matching([&](const DdeLink& l) { return l.bServer && SameText(l.localTopic, from); });
  if (!servers.empty()) {
    // Partners know the document by its old topic, so their conversations are ended, but only with
    // the user's consent. The serials are checked again in TerminateAll, as some links may end
    // while the question is open.
    if (AskMessage(kIdCloseRemote, plat::kBoxOkCancel | plat::kBoxIconExclamation) == plat::kIdCancel) return 0;
    TerminateAll(servers);
  }
  bool renamed = false;
  for (std::string& t : dde.topics)
    if (SameText(t, from)) {
      t = to;
      renamed = true;
    }
  // A document that was no topic yet becomes one under its new name.
  if (!renamed) dde.topics.insert(dde.topics.begin(), to);
  // Client links survive a rename: their partner never sees localTopic, so it is enough to change
  // it here.
  for (auto& l : dde.links)
    if (!l->bServer && l->eLinkState == LinkConnected && SameText(l->localTopic, from)) l->localTopic = to;
  return 1;
}

// Returns 1 when the document may close and 0 when the user cancels. It ends no conversation
// itself, and asks nothing if no partner is connected to the document.
int ConfirmDdeDocumentCloseAsk(const char* document) {
  const std::string d = document ? document : "";
  if (Matching([&](const DdeLink& l) { return l.bServer && SameText(l.localTopic, d); }).empty()) return 1;
  plat::CurrentEnv()->Beep(0);
  return AskMessage(kIdCloseAnyway, plat::kBoxOkCancel | plat::kBoxIconExclamation) == plat::kIdCancel ? 0 : 1;
}

std::string DdeServerProgram(const char* application) {
  std::string program = application ? application : "";
  // The extension is looked for only after the last separator, so a dot in a directory name does
  // not count: "my.dir\calc" becomes "MY.DIR\CALC.EXE", while "calc.com" just becomes "CALC.COM".
  const std::size_t slash = program.find_last_of("\\/:");
  const std::string base = slash == std::string::npos ? program : program.substr(slash + 1);
  if (base.find('.') == std::string::npos) program += ".EXE";
  plat::StrUpper(program.data());
  return program;
}

// Connects a client link and returns 1, or returns 0 with no record left behind. It broadcasts
// once and, if nobody answers and the user agrees, starts the server and broadcasts again.
int OpenDdeLink(const char* name, const char* application, const char* document, DdeItemPair* pairs,
                const char* localDocument) {
  // The function owns pairs from the start; this destructor frees the list on every return,
  // including the early refusals.
  struct PairsGo {
    DdeItemPair* p;
    ~PairsGo() { FreeDdeItemPairs(p); }
  } pairsGo{pairs};
  if (dde.state != DdeRunning) return 0;
  if (DdeLink* busy = FindClient(name, localDocument, false); busy && busy->bBusy) return 0;
  if (!name || !*name) {
    ShowMessage(kIdMissingName);
    return 0;
  }
  if (NameFind(name, NameKindLink)) {
    ShowMessage(kIdNameInUse);
    return 0;
  }
  const std::string app = application ? application : "";
  std::string topic = document ? document : "";
  // Servers are asked for the bare file name: "C:\DATA\SALES.TXT" gives the topic "SALES.TXT". The
  // full path stays in linkTopic and is what a newly started server gets as its argument.
  if (std::size_t cut = topic.find_last_of('\\'); cut != std::string::npos) topic = topic.substr(cut + 1);
  ATOM appAtom = AddAtom(app), topicAtom = AddAtom(topic);
  // Atom 0 would be a wildcard in the broadcast, so a name that was given but fits no atom must
  // stop here and not match every server.
  if ((!app.empty() && !appAtom) || (!topic.empty() && !topicAtom)) {
    DeleteAtom(appAtom);
    DeleteAtom(topicAtom);
    return 0;
  }
  DdeLink* l = NewLink(false);
  const unsigned serial = l->serial;
  l->name = name;
  l->serverApp = app;
  l->linkTopic = document ? document : "";
  l->localTopic = localDocument ? localDocument : "";
  Broadcast(l, appAtom, topicAtom);
  ReportExtraServers();
  // Other messages may be handled during the broadcast and the reports, so the link may be gone by
  // now.
  l = LinkOfSerial(serial);
  if (l && l->eLinkState != LinkAcknowledged) {
    plat::CurrentEnv()->Beep(0);
    const std::string program = DdeServerProgram(app.c_str());
    if (AskMessage(kIdStartServer, plat::kBoxYesNo | plat::kBoxIconExclamation, program.c_str()) == plat::kIdYes) {
      const bool locked = MonikerIsLocked();
      if (locked) MonikerUnlockAll();
      const bool started = StartServer(program, l->linkTopic);
      if (locked) MonikerLockAll();
      l = LinkOfSerial(serial);
      if (started && l) {
        Broadcast(l, appAtom, topicAtom);
        ReportExtraServers();
        l = LinkOfSerial(serial);
      }
    }
  }
  DeleteAtom(appAtom);
  DeleteAtom(topicAtom);
  if (!l) return 0;
  if (l->eLinkState != LinkAcknowledged) {
    FreeLink(l);
    return 0;
  }
  l->eLinkState = LinkConnected;
  // The name is registered only after the connection stands, so a failed attempt leaves it free.
  // Terminate and OnTerminate remove it again.
  NameFindOrAdd(name, NameKindLink, nullptr, 0, 0);
  for (DdeItemPair* p = pairs; p; p = p->pNext) {
    AddPair(l, p->mkField, p->pszItem ? p->pszItem : "");
  }
  return 1;
}

int CloseDdeLink(const char* name, const char* localDocument) {
  for (auto& l : dde.links) {
    if (l->bServer || l->eLinkState != LinkConnected || l->bBusy) continue;
    if (!SameText(l->name, name ? name : "") || !SameText(l->localTopic, localDocument ? localDocument : "")) continue;
    // Terminate may erase the record from the vector this loop walks, so the function has to
    // return without another step.
    Terminate(l.get());
    return 1;
  }
  return 0;
}

// Reports a changed field to every partner watching it. The value is turned into text at most once
// for each conversation, and only if an export of that name exists.
void NotifyDdeFieldChanged(const char* document, const char* fieldName) {
  const std::string d = document ? document : "", item = fieldName ? fieldName : "";
  for (unsigned s : Matching([&](const DdeLink& l) { return l.bServer && SameText(l.localTopic, d); })) {
    DdeLink* l = LinkOfSerial(s);
    if (!l || l->eLinkState != LinkConnected) continue;
    std::string text;
    bool haveText = false;
    for (DdeExport& e : l->exports) {
      if (!SameText(e.item, item)) continue;
      if (!haveText) {
        text = FieldText(l, item);
        haveText = true;
      }
      // Suppose the field becomes 5, 6 and 7 before the partner answers: 5 has been sent, 6 is
      // parked and then replaced by 7, and the ACK makes OnAck send 7.
      if (e.wFlags & kExportWaiting) {
        e.pending = text;
        e.hasPending = true;
        continue;
      }
      ATOM a = AddAtom(e.item);
      if (!a) continue;
      // The atom passes to the post on success; on failure it is still ours.
      if (!SendDdeData(l, a, false, text.c_str(), &e)) DeleteAtom(a);
    }
  }
}

// Calls proc for each connected client link of the document and returns 1 if there was at least
// one. proc must not open or close links, as the loop walks the live list.
int ForEachDdeLinkName(void (*proc)(const char* name, void* context), void* context, const char* document) {
  int called = 0;
  const std::string d = document ? document : "";
  for (auto& l : dde.links) {
    if (l->bServer || l->eLinkState != LinkConnected || !SameText(l->localTopic, d)) continue;
    proc(l->name.c_str(), context);
    called = 1;
  }
  return called;
}

// Counts links in every state, including those waiting for the partner's TERMINATE.
int DdeConversationCount() { return static_cast<int>(dde.links.size()); }
void SetDdeStartWait(DWORD millis) { dde.startWait = millis; }

}  // namespace kw
