// What DDE partners send, read without trusting it: the data block of
// WM_DDE_DATA and WM_DDE_POKE, the option block of WM_DDE_ADVISE and the
// status of WM_DDE_ACK, and the {field, item} pairs of a client link built
// from two name lists. Portable, so that its fuzz target runs natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/app/app_file_links.h"

namespace kw {

// Status bits of the data block, the option block and the ACK.
enum DdeStatusBits : std::uint16_t {
  kDdeResponse = 0x1000,  // data: answers a REQUEST
  kDdeRelease = 0x2000,   // data: the receiver frees the block
  kDdeDeferUpd = 0x4000,  // advise: send DATA without the value
  kDdeAckReq = 0x8000,    // data, advise: the receiver acknowledges
  kDdeBusy = 0x4000,      // ACK: the partner is busy
  kDdeAck = 0x8000,       // ACK: positive
};

constexpr std::uint16_t kDdeTextFormat = 1;  // CF_TEXT
// The data block's header: status word, format word; the value follows.
constexpr std::size_t kDdeDataHeader = 4;
// The longest item or topic name a global atom can hold.
constexpr std::size_t kDdeAtomNameMax = 255;

struct DdeDataHeader {
  std::uint16_t wStatus = 0;
  std::uint16_t wFormat = 0;
};

// The header of a block of size bytes; false when the block is too short.
bool DdeReadDataHeader(const void* block, std::size_t size, DdeDataHeader* out);
// The text of a CF_TEXT block: up to its NUL or, when it has none, to the
// block's end; a trailing line end (CR LF, LF CR, or a lone CR or LF) is
// removed, nothing else. False when the block is too short for a header.
bool DdeReadText(const void* block, std::size_t size, std::string* text);
// A block to send: header and text with its NUL, in out (size + 5 bytes).
void DdeWriteTextBlock(std::uint16_t status, const char* text, std::string* out);

// Pairs the items of one name list with the fields of another by position
// (Part of @DDEOPEN): none when either text is missing or both are empty;
// the shorter list gives "" items or no field. Field names that are new
// make new fields.
DdeItemPair* BuildDdeItemPairs(const char* items, const char* fields);

}  // namespace kw
