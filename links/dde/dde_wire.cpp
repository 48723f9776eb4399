/*
 * Decodes the data blocks a DDE partner sends, builds the text blocks sent back, and turns an item
 * list and a field list into the linked pairs of a client link. DdeReadText relies on
 * DdeReadDataHeader for the length check, so the subtraction that follows cannot wrap. The
 * functions share no state; results go to the caller's objects or to a newly allocated list.
 */
#include "links/dde/dde_wire.h"

#include <cstring>

#include "model/values/circular_list.h"
#include "model/core/moniker_heap.h"
#include "model/formula/scanner.h"

namespace kw {

bool DdeReadDataHeader(const void* block, std::size_t size, DdeDataHeader* out) {
  if (!block || size < kDdeDataHeader) return false;
  const auto* b = static_cast<const unsigned char*>(block);
  // Built byte by byte, so neither the block's alignment nor the host's byte order matters: bytes
  // 34 12 (hex) give 0x1234.
  out->wStatus = static_cast<std::uint16_t>(b[0] | b[1] << 8);
  out->wFormat = static_cast<std::uint16_t>(b[2] | b[3] << 8);
  return true;
}

bool DdeReadText(const void* block, std::size_t size, std::string* text) {
  DdeDataHeader h;
  if (!DdeReadDataHeader(block, size, &h)) return false;
  const char* value = static_cast<const char*>(block) + kDdeDataHeader;
  const std::size_t room = size - kDdeDataHeader;
  const void* nul = std::memchr(value, 0, room);
  text->assign(value, nul ? static_cast<const char*>(nul) - value : room);
  const std::size_t n = text->size();
  auto lineEnd = [](char c) { return c == '\r' || c == '\n'; };
  // Two different end characters count as one line end, two equal ones as two: "a\r\n" becomes
  // "a", while "a\n\n" keeps its first "\n".
  if (n >= 2 && lineEnd((*text)[n - 1]) && lineEnd((*text)[n - 2]) && (*text)[n - 1] != (*text)[n - 2])
    text->resize(n - 2);
  else if (n >= 1 && lineEnd((*text)[n - 1]))
    text->resize(n - 1);
  return true;
}

void DdeWriteTextBlock(std::uint16_t status, const char* text, std::string* out) {
  // The zero fill also supplies the format word's high byte, which is not written below.
  out->assign(kDdeDataHeader, '\0');
  (*out)[0] = static_cast<char>(status & 0xFF);
  (*out)[1] = static_cast<char>(status >> 8);
  (*out)[2] = static_cast<char>(kDdeTextFormat);
  out->append(text ? text : "");
  out->push_back('\0');
  out->push_back('\0');
}

DdeItemPair* BuildDdeItemPairs(const char* items, const char* fields) {
  if (!items || !fields || (!*items && !*fields)) return nullptr;
  Moniker itemList = ParseNameList(items);
  Moniker fieldList = ParseFieldList(fields);
  DdeItemPair* head = nullptr;
  DdeItemPair** tail = &head;
  // Runs to the end of the longer list: two items and one field give {field 1, item 1} and {0,
  // item 2}.
  for (Moniker i = itemList, f = fieldList; i || f;) {
    // The copy allocates, which may move the heap: read the nodes afresh.
    Moniker itemText = 0, field = 0, nextItem = 0, nextField = 0;
    if (i) {
      auto* n = static_cast<MonikerItemNode*>(MonikerPtr(i));
      itemText = n->mkItem;
      nextItem = n->mkNext;
    }
    if (f) {
      auto* n = static_cast<MonikerItemNode*>(MonikerPtr(f));
      field = n->mkItem;
      nextField = n->mkNext;
    }
    auto* pair = static_cast<DdeItemPair*>(LocalAllocCounted(sizeof(DdeItemPair)));
    pair->mkField = field;
    pair->pszItem = itemText ? MonikerStrToLocal(itemText) : LocalStrDup("");
    *tail = pair;
    // Because tail starts at head and then follows each pNext, pairs keep the order of the lists
    // and the first needs no special case.
    tail = &pair->pNext;
    i = nextItem;
    f = nextField;
  }
  NameListFree(itemList);
  FieldListFree(fieldList);
  return head;
}

}  // namespace kw
