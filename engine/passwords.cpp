/*
 * Keeps one shared list of password codes, each tagged with the task that submitted it, and
 * unlocks tables against it. Adding and deleting first turn the text into a code; GrantRights
 * looks up the code stored in a table's header. Lookups ignore the task, which counts only when a
 * client leaves.
 */
#include "engine/passwords.h"

#include <cstring>
#include <vector>

#include "engine/cipher.h"
#include "engine/client.h"
#include "engine/errors.h"
#include "engine/frame.h"
#include "engine/table_header.h"

namespace bv {

namespace {

struct Entry {
  std::uint32_t code;
  std::uint32_t task;  // the client that submitted it
};
std::vector<Entry> g_list;

std::uint32_t CallingTask() {
  const ClientRec* c = CurrentClient();
  return c ? c->task : 0;
}

}  // namespace

std::uint32_t CheckedPasswordCode(const char* password) {
  if (!password) return 0;
  // The scan stops after 16 bytes, so a longer text is refused without being read to its end.
  std::size_t n = strnlen(password, kMaxPasswordLength + 1);
  if (n < 1 || n > static_cast<std::size_t>(kMaxPasswordLength)) return 0;
  return PasswordCode(password, n);
}

int PasswordAdd(const char* password) {
  std::uint32_t code = CheckedPasswordCode(password);
  if (!code) return kErrBadPassword;
  if (g_list.size() >= static_cast<std::size_t>(kMaxPasswords)) return kErrTooManyPasswords;
  // Duplicates are kept: after two adds of one password, a single delete still leaves it listed.
  g_list.push_back({code, CallingTask()});
  return 0;
}

int PasswordDelete(const char* password) {
  std::uint32_t code = CheckedPasswordCode(password);
  if (!code) return kErrBadPassword;
  for (std::size_t i = 0; i < g_list.size(); ++i)
    if (g_list[i].code == code) {
      g_list.erase(g_list.begin() + static_cast<std::ptrdiff_t>(i));
      return 0;
    }
  return kErrBadPassword;
}

bool PasswordListed(std::uint32_t code) {
  for (const Entry& e : g_list)
    if (e.code == code) return true;
  return false;
}

int PasswordCount() { return static_cast<int>(g_list.size()); }

bool GrantRights(TableHeader* h) {
  if (h->rights >= 31) return true;
  std::uint32_t code = h->img.u32(hdr::kCipherCode);
  // Partial rights, nonzero but below 31, are not raised here.
  if (h->rights != 0 || !code || !PasswordListed(code)) return false;
  InstallCipherHooks();
  h->rights = 31;
  h->rights2 = 15;
  return true;
}

void PasswordsReset() { g_list.clear(); }

void PasswordsClientLeave(bool) {
  // The leaving client must still be the current one, as its task selects the entries.
  std::uint32_t task = CallingTask();
  std::erase_if(g_list, [task](const Entry& e) { return e.task == task; });
}

}  // namespace bv
