// The password exports: BVPSWADD and BVPSWDEL keep the engine's list of
// submitted passwords, BVTBLPROTECTED tells whether a table is encrypted,
// BVTBLENCRYPT and BVTBLDECRYPT rewrite a table enciphered or plain. Each
// installs the cipher first.
#include <cstdint>
#include <string>

#include "engine/brelvcor.h"
#include "engine/cipher.h"
#include "engine/errors.h"
#include "engine/frame.h"
#include "engine/passwords.h"
#include "engine/table_file.h"
#include "engine/table_maint.h"
#include "engine/table_open.h"
#include "engine/table_rebuild.h"

namespace bv {

namespace {

bool Keyed(const TableHeader* h) { return IsKeyedFile(h->img.fileType()) && h->index; }

// Rewrites the table (locked exclusively) enciphered with code, or plain for
// code 0. A plain table asked to be plain stays as it is.
int TableRewrite(TableHeader** h, const std::string& full, std::uint32_t code) {
  const HeaderImage& t = (*h)->img;
  if (!code && !t.u32(hdr::kCipherCode)) return 0;
  if (!DiskSpaceCheck(full, full)) return ErrorWord();
  RebuildPlan plan;
  plan.fileType = Keyed(*h) ? kFileKeyed : kFileUnkeyed;
  plan.keyFields = Keyed(*h) ? t.keyFields() : 0;
  plan.cipherCode = code;
  // A cipher area without entries, and one byte per field.
  if (code) plan.cipherArea.assign(static_cast<std::size_t>(t.fieldCount()), 0);
  return TableRebuild(h, full, plan);
}

void TableCipher(const char* tableName, const char* password, bool encipher) {
  std::uint32_t code = 0;
  if (encipher && !(code = CheckedPasswordCode(password))) {
    SetError(kErrBadPassword);
    return;
  }
  std::string full;
  TableHeader* h = nullptr;
  if (!TableResolveAndLock(tableName, &full, &h, kLockExclusive, false, false)) return;
  int rc = 0;
  int thrown = Catch([&] { rc = TableRewrite(&h, full, code); });
  TableUnlockAndRelease(full, h, kLockExclusive);
  if (thrown == kThrowFatal) RethrowFatal();
  if (!thrown && rc) {
    if (rc == kErrNoSwapSpace || IsInternalError(rc)) ThrowInternalError(rc);
    SetError(rc);
  }
}

void TableProtected(const char* tableName, std::int16_t* isProtected) {
  if (!isProtected) ThrowError(kErrInvalidArgument);
  *isProtected = 0;
  std::string full;
  if (!TableFullPath(tableName, &full)) return;
  if (TableHeader* open = FindOpenHeader(full.c_str())) {
    *isProtected = open->img.u32(hdr::kCipherCode) != 0;
    return;
  }
  TableHeader* h = nullptr;
  if (TableResolveAndLock(tableName, &full, &h, kLockShared, false, false)) {
    *isProtected = h->img.u32(hdr::kCipherCode) != 0;
    TableUnlockAndRelease(full, h, kLockShared);
  } else if (ErrorWord() == kErrPasswordRights) {
    // Only an encrypted table is refused for want of its password.
    SetError(kOk);
    *isProtected = 1;
  }
}

}  // namespace

}  // namespace bv

extern "C" {

std::int16_t BVPSWADD(const char* password) {
  return static_cast<std::int16_t>(bv::FramedCall([&] {
    bv::InstallCipherHooks();
    if (int rc = bv::PasswordAdd(password)) bv::SetError(rc);
  }));
}

std::int16_t BVPSWDEL(const char* password) {
  return static_cast<std::int16_t>(bv::FramedCall([&] {
    bv::InstallCipherHooks();
    if (int rc = bv::PasswordDelete(password)) bv::SetError(rc);
  }));
}

std::int16_t BVTBLPROTECTED(const char* tableName, std::int16_t* isProtected) {
  return static_cast<std::int16_t>(bv::FramedCall([&] {
    bv::InstallCipherHooks();
    bv::TableProtected(tableName, isProtected);
  }));
}

std::int16_t BVTBLENCRYPT(const char* tableName, const char* password) {
  return static_cast<std::int16_t>(bv::FramedCall([&] {
    bv::InstallCipherHooks();
    bv::TableCipher(tableName, password, true);
  }));
}

std::int16_t BVTBLDECRYPT(const char* tableName) {
  return static_cast<std::int16_t>(bv::FramedCall([&] {
    bv::InstallCipherHooks();
    bv::TableCipher(tableName, nullptr, false);
  }));
}

}  // extern "C"
