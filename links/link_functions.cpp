/*
 * Implements the link @functions as callbacks of the FunctionTable. Each one pops its arguments
 * from the evaluator, acts on a link, and pushes exactly one logical result. Openers and the DDE
 * functions have their own callbacks, while most record operations share FnLinkOperation, which
 * picks its work from kOperations by the row it was called for. Links are found through the
 * registry, and DDE is reached through the table DdeLinks() returns, which may be null.
 */
#include "links/link_functions.h"

#include <string>
#include <vector>

#include "links/btrieve/btrieve_link.h"
#include "links/dde/dde_wire.h"
#include "links/link_registry.h"
#include "model/app/app_file.h"
#include "model/decimal/decimal.h"
#include "model/formula/evaluator.h"
#include "model/formula/functions.h"
#include "model/core/messages.h"
#include "model/formula/scanner.h"
#include "model/values/value.h"
#include "platform/charset.h"

namespace kw {

namespace {

constexpr StringId kIdNoSuchLink = 2350, kIdInexact = 2351,
                   kIdPackObsolete = 2355;

// The count arguments as texts, in call order. NA and ERR unwind the statement.
std::vector<std::string> PopTexts(int count) {
  std::vector<std::string> args(static_cast<std::size_t>(count));
  // The last argument is popped first, so the vector is filled from its end: with count 3 the
  // slots are set in the order 2, 1, 0.
  for (int i = count - 1; i >= 0; --i) args[static_cast<std::size_t>(i)] = ValueTextPtr(EvalPopText());
  return args;
}

// Option "inexact" (any case) or "1".
bool Inexact(const std::string& option) {
  // The word to match is read from string 2351 instead of being fixed in the code; "1" works
  // whatever that string holds.
  char word[41] = "";
  FormatString(kIdInexact, word, sizeof word);
  return plat::TextCompareNoCase(option.c_str(), word) == 0 || option == "1";
}

void Result(bool yes) { EvalPushLogical(yes ? 1 : 0); }

// ---------------------------------------------------------------------------
// Openers.

void FnBtrvOpen(int, int count) {
  // Indexes 0 to 7 are read below, so the function must be called with at least eight arguments.
  std::vector<std::string> a = PopTexts(count);
  // LinkName, DictionaryPath, TableName, DataFields, KWReadFields, KWWriteFields, IndexNo, Option.
  Moniker columns = ParseNameList(a[3].c_str());
  Moniker reads = ParseFieldList(a[4].c_str());
  Moniker writes = ParseFieldList(a[5].c_str());
  Result(OpenBtrieveLink(a[0].c_str(), a[1].c_str(), a[2].c_str(), columns, reads, writes, a[6].c_str(),
                         Inexact(a[7]), nullptr) != 0);
}

// dBase files, tables of the table engine and ASCII files: these kinds of
// link do not open in this program yet, so their openers answer as for a
// link that cannot open (an ASCII option that names no mode is No as well).
void FnCannotOpen(int, int count) {
  // The arguments are popped although unused, so that the result takes their place on the
  // evaluator's stack.
  PopTexts(count);
  Result(false);
}

// Shared by both DDE openers. The pairs are handed to the DDE table's open; only when there is no
// open to take them are they freed here.
void OpenDde(const std::string& name, const std::string& app, const std::string& document, const std::string& items,
             const std::string& fields) {
  DdeItemPair* pairs = BuildDdeItemPairs(items.c_str(), fields.c_str());
  const DdeLinkOps* dde = DdeLinks();
  if (!dde || !dde->open) {
    FreeDdeItemPairs(pairs);
    return;
  }
  // The application counts as modified only when open reports success, because the links are part
  // of what its file stores.
  if (dde->open(name.c_str(), app.c_str(), document.c_str(), pairs, szAppFile)) fAppModified = true;
}

// Yes even when the conversation could not be opened: the open said why.
void FnDdeOpen(int, int count) {
  std::vector<std::string> a = PopTexts(count);
  OpenDde(a[0], a[1], a[2], a[3], a[4]);
  Result(true);
}

// Takes four arguments, one fewer than FnDdeOpen: the first serves both as the link's name and as
// the DDE application.
void FnOldDdeOpen(int, int count) {
  std::vector<std::string> a = PopTexts(count);
  OpenDde(a[0], a[0], a[1], a[2], a[3]);
  Result(true);
}

// Answers Yes whether or not a conversation was closed; only a successful close marks the
// application as modified.
void FnDdeClose(int, int count) {
  std::vector<std::string> a = PopTexts(count);
  const DdeLinkOps* dde = DdeLinks();
  if (dde && dde->close && dde->close(a[0].c_str(), szAppFile)) fAppModified = true;
  Result(true);
}

// Does no packing: it shows message 2355 and answers No, whatever the arguments are.
void FnDbPack(int, int count) {
  PopTexts(count);
  ShowMessage(kIdPackObsolete);
  Result(false);
}

// ---------------------------------------------------------------------------
// Record operations, one row per @function: how the link is found and what
// each class of link does.

enum class DdeAction { No, Close };

struct LinkOperation {
  int row;
  bool databaseOnly;                      // looked up with FindDatabaseLink
  // Points to a member of DatabaseLinkOps that is itself a function pointer. A row thus names an
  // operation without naming a link kind, and the kind's own table supplies the function at call
  // time.
  int (*DatabaseLinkOps::*database)(void*);
  DdeAction dde;
};

// Several functions may share one operation, as kFnNext and kFnAsciiRead share goNext. A row added
// here is also connected by LinkFunctionsConnect, with no second list to update.
constexpr LinkOperation kOperations[] = {
    {kFnClose, false, &DatabaseLinkOps::close, DdeAction::Close},
    {kFnDbClose, false, &DatabaseLinkOps::close, DdeAction::Close},
    {kFnAsciiClose, false, &DatabaseLinkOps::close, DdeAction::Close},
    {kFnTop, false, &DatabaseLinkOps::goTop, DdeAction::No},
    {kFnDbTop, false, &DatabaseLinkOps::goTop, DdeAction::No},
    {kFnNext, false, &DatabaseLinkOps::goNext, DdeAction::No},
    {kFnAsciiRead, false, &DatabaseLinkOps::goNext, DdeAction::No},
    {kFnClear, false, &DatabaseLinkOps::clear, DdeAction::No},
    {kFnDbClear, false, &DatabaseLinkOps::clear, DdeAction::No},
    {kFnInsert, false, &DatabaseLinkOps::insert, DdeAction::No},
    {kFnAsciiWrite, false, &DatabaseLinkOps::insert, DdeAction::No},
    {kFnBottom, true, &DatabaseLinkOps::goBottom, DdeAction::No},
    {kFnDbBottom, true, &DatabaseLinkOps::goBottom, DdeAction::No},
    {kFnPrevious, true, &DatabaseLinkOps::goPrevious, DdeAction::No},
    {kFnDelete, true, &DatabaseLinkOps::deleteRecord, DdeAction::No},
    {kFnDbDelete, true, &DatabaseLinkOps::deleteRecord, DdeAction::No},
    {kFnUpdate, true, &DatabaseLinkOps::update, DdeAction::No},
    {kFnStore, true, &DatabaseLinkOps::store, DdeAction::No},
    {kFnDbUpdate, true, &DatabaseLinkOps::store, DdeAction::No},
};

const LinkOperation* OperationOf(int row) {
  for (const LinkOperation& op : kOperations)
    if (op.row == row) return &op;
  return nullptr;
}

// With databaseOnly set, a DDE link is not searched for, so its name brings up message 2350 just
// as an unknown name does.
LinkRef Lookup(const std::string& name, bool databaseOnly) {
  LinkRef link = databaseOnly ? FindDatabaseLink(name.c_str()) : FindLink(name.c_str());
  if (!link.wClass) ShowMessage(kIdNoSuchLink);
  return link;
}

void FnLinkOperation(int row, int count) {
  std::vector<std::string> a = PopTexts(count);
  // Not tested for null: LinkFunctionsConnect installs this callback only for rows taken from
  // kOperations, so the search finds an entry.
  const LinkOperation* op = OperationOf(row);
  LinkRef link = Lookup(a[0], op->databaseOnly);
  bool done = false;
  switch (link.wClass) {
    case LinkKindDbase:
      // For kFnTop on a Btrieve link this reads goTop from that kind's table and calls it with the
      // link's record.
      done = (link.ops->*(op->database))(link.pLink) != 0;
      break;
    case LinkKindDde:
      // FindLink gives this class only when a DDE table is set, so DdeLinks() is not null here.
      // Operations other than closing leave done false and answer No.
      if (op->dde == DdeAction::Close) done = DdeLinks()->close(a[0].c_str(), szAppFile);
      break;
    default:
      break;
  }
  Result(done);
}

void FnDbSkip(int, int count) {
  Decimal d;
  // The skip count is the last argument and so comes off the stack first, as a number; the
  // remaining count - 1 arguments are then popped as texts.
  EvalPopNumber(&d);
  const std::int32_t n = DecToLong(&d);
  std::vector<std::string> a = PopTexts(count - 1);
  LinkRef link = Lookup(a[0], true);
  // The class is tested first because ops is null when no link was found.
  Result(link.wClass == LinkKindDbase && link.ops->skip(link.pLink, n) != 0);
}

}  // namespace

void LinkFunctionsConnect() {
  const FunctionConnection rows[] = {
      {kFnDbOpen, FnCannotOpen},     {kFnBvOpen, FnCannotOpen},     {kFnBtrvOpen, FnBtrvOpen},
      {kFnAsciiOpen, FnCannotOpen},   {kFnOldAsciiOpen, FnCannotOpen}, {kFnDdeOpen, FnDdeOpen},
      {kFnOldDdeOpen, FnOldDdeOpen}, {kFnDdeClose, FnDdeClose},     {kFnDbPack, FnDbPack},
      {kFnDbSkip, FnDbSkip},
  };
  // These rows must not also appear in kOperations, since the loop after this one would overwrite
  // their callbacks.
  for (const FunctionConnection& c : rows) FunctionTable[c.row].pfnImpl = c.impl;
  for (const LinkOperation& op : kOperations) FunctionTable[op.row].pfnImpl = FnLinkOperation;
}

}  // namespace kw
