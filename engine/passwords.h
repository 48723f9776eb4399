// The passwords submitted to the engine: the codes of the passwords its
// clients gave with BVPSWADD (the texts are not kept), in the order given, at
// most 50. An encrypted table whose code is listed opens with full rights for
// every client; a client's passwords go when it leaves the engine.
#pragma once

#include <cstdint>

namespace bv {

struct TableHeader;

constexpr int kMaxPasswords = 50;

// 0, 116 for a password that is not 1..15 characters, 115 for a full list.
int PasswordAdd(const char* password);
// Removes the first entry of the password's code: 0, or 116 (bad or unlisted).
int PasswordDelete(const char* password);
bool PasswordListed(std::uint32_t code);
int PasswordCount();
// The code of a password of 1..15 characters, or 0 (116) for any other text.
std::uint32_t CheckedPasswordCode(const char* password);

// A header read without rights (an encrypted table) gets full rights when
// its code is listed; the cipher is installed then, as the table's blocks
// are read next. Whether h has full rights.
bool GrantRights(TableHeader* h);

// The engine part: the list is empty at start-up and at the stop; a leaving
// client's entries go.
void PasswordsReset();
void PasswordsClientLeave(bool forced);

}  // namespace bv
