/*
 * Sets up the engine below its exported calls: a block cache and table slots for each test, tables
 * built as headers and written out, and slots that join a header to a cursor of their own. Cache,
 * slots, cursors and headers are reached through global functions, so TearDown has to empty them
 * all. A test calls MakeTable, passes the header to Open, and gives the slot index it gets to the
 * other helpers.
 */
#include "tests/engine/index_fixture.h"

#include <cstdlib>
#include <cstring>

#include "engine/block_cache.h"
#include "engine/navigate.h"
#include "engine/secondary_index.h"
#include "engine/table_create.h"
#include "engine/table_file.h"

namespace bvtest {

using namespace bv;

// Unset, or text that starts with no number, leaves base. With base 5 and KW_MODEL_SEED=2 the
// result is 5 + 2 * 7919 = 15843.
unsigned ModelSeed(unsigned base) {
  const char* more = std::getenv("KW_MODEL_SEED");
  return base + (more ? static_cast<unsigned>(std::strtoul(more, nullptr, 10)) * 7919u : 0u);
}

void IndexFixture::SetUp() {
  ASSERT_EQ(Cache().Create(cacheBuffers), 0);
  SlotsCreate(8, 8);
}

void IndexFixture::TearDown() {
  // Slots close first, because Close still needs their header and cursor; cursors and headers
  // without a slot follow, and the cache goes last.
  for (int i = 0; i < SlotCount(); ++i)
    if (Slot(i)->header) Close(i);
  SlotsDestroy();
  while (FirstCursor()) CursorFree(FirstCursor());
  while (FirstOpenHeader()) FreeHeader(FirstOpenHeader());
  Cache().Destroy();
}

TableHeader* IndexFixture::MakeTable(const char* path, std::vector<FieldDef> fields, int keyFields, int blockFactor) {
  std::vector<const char*> names, types;
  for (const FieldDef& f : fields) {
    names.push_back(f.name);
    types.push_back(f.type);
  }
  FieldList list;
  EXPECT_EQ(CheckFieldList(static_cast<int>(fields.size()), names.data(), types.data(), &list), 0);
  TableHeader* h = nullptr;
  EXPECT_EQ(BuildNewHeader(path, keyFields ? kFileKeyed : kFileUnkeyed, list, keyFields, blockFactor, sortId, 5, &h),
            0);
  EXPECT_EQ(FlushHeader(h, true, sortId), 0);
  return h;
}

int IndexFixture::Open(TableHeader* h) {
  int i = FreeSlotIndex();
  EXPECT_GE(i, 0);
  TableSlot& s = *Slot(i);
  s = TableSlot();
  s.name = h->path;
  s.header = h;
  EXPECT_EQ(CursorCreate(h, &s.cursor), 0);
  EXPECT_EQ(CursorToStart(s.cursor), 0);
  // Room for bits 0 to fieldCount: eight fields take 8 / 8 + 1 = 2 bytes.
  s.indexBits.assign(h->img.fieldCount() / 8 + 1, 0);
  s.adjust = h->index ? kAdjustKeyed : kAdjustUnkeyed;
  s.ownerSession = 1;
  EXPECT_EQ(SecondaryAttach(s.cursor, sortId), 0);
  TakeImage(s.cursor);
  return i;
}

void IndexFixture::Close(int slot) {
  TableSlot& s = *Slot(slot);
  for (int f = 0; f <= s.header->img.fieldCount(); ++f) SecondaryHandleClose(slot, f);
  EXPECT_EQ(FlushHeader(s.header, false, sortId), 0);
  SecondaryDetach(s.cursor);
  CursorFree(s.cursor);
  // Resetting the slot drops its header pointer, so it is saved for the last flush.
  TableHeader* h = s.header;
  s = TableSlot();
  EXPECT_EQ(FlushHeader(h, true, sortId), 0);
}

TableCursor* IndexFixture::C(int slot) const { return Slot(slot)->cursor; }

WriteHandle IndexFixture::W(int slot) const {
  WriteHandle w;
  w.slotIndex = slot;
  w.sortId = sortId;
  return w;
}

int IndexFixture::Refound(int slot) {
  TableCursor* c = C(slot);
  return c->invalid ? Refind(c) : 0;
}

std::string IndexFixture::Current(int slot) {
  const std::uint8_t* r = nullptr;
  EXPECT_EQ(CursorCurrent(C(slot), &r), 0);
  return r ? std::string(reinterpret_cast<const char*>(r), C(slot)->recordSize) : std::string();
}

std::string IndexFixture::Rec(TableHeader* h, std::vector<std::string> values) const {
  std::string r(h->img.recordSize(), '\0');
  for (std::size_t i = 0; i < values.size(); ++i) {
    int off = h->img.fieldOffset(static_cast<int>(i) + 1);
    // The width is the distance to the next field's offset, also asked for one past the last
    // field. Longer values are cut to it; shorter ones leave zero bytes.
    int w = h->img.fieldOffset(static_cast<int>(i) + 2) - off;
    std::memcpy(r.data() + off, values[i].data(), std::min<std::size_t>(values[i].size(), w));
  }
  return r;
}

}  // namespace bvtest
