/*
 * Builds the surroundings of a model test and takes them down again. ModelTest installs the
 * echoing environment and walks a table of modules forward to start them and backward to reset
 * them; LockedModelTest then locks the heap, so that tests can work on the addresses MonikerPtr
 * returns. The environment, the memory source and the modules are process-wide, so TearDown has to
 * undo what SetUp or the test put in force. The free functions build and read values and free
 * lists byte by byte.
 */
#include "tests/model/model_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "model/core/debug_output.h"
#include "model/core/messages.h"
#include "model/intl/intl.h"
#include "model/values/date_picture.h"
#include "model/values/name_table.h"
#include "model/values/value.h"

namespace kwtest {

// The text is printed before onBox and the base class run, so a death test can match it even if
// one of them ends the process. Escaping line ends and tabs keeps the box on one line, where a
// single pattern can span it.
int EchoEnv::MessageBoxShow(void* owner, unsigned id, const char* text, const char* caption,
                            unsigned style) {
  std::string shown;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '\n')
      shown += "\\n";
    else if (*p == '\t')
      shown += "\\t";
    else
      shown += *p;
  }
  std::fprintf(stderr, "box %u style %#x: %s\n", id, style, shown.c_str());
  lastOwner = owner;
  if (onBox) onBox();
  return TestEnv::MessageBoxShow(owner, id, text, caption, style);
}

int FailingMemory::failures = 0;
std::size_t FailingMemory::minSize = 0;
std::size_t FailingMemory::maxSize = SIZE_MAX;
bool FailingMemory::echo = false;

namespace {
void* FailingAlloc(std::size_t cb) {
  if (FailingMemory::echo) std::fprintf(stderr, "[alloc %zu]", cb);
  // Only a request inside the size range uses up a failure. After Install(1, 100, 200) a request
  // for 50 bytes succeeds, the first for 150 fails and the next for 150 succeeds.
  if (FailingMemory::failures > 0 && cb >= FailingMemory::minSize && cb <= FailingMemory::maxSize) {
    --FailingMemory::failures;
    return nullptr;
  }
  return std::calloc(1, cb);
}
void FailingRelease(void* p) { std::free(p); }
const kw::MemorySource kFailing = {FailingAlloc, FailingRelease};
}  // namespace

void FailingMemory::Install(int n, std::size_t min, std::size_t max) {
  failures = n;
  minSize = min;
  maxSize = max;
  kw::SetMemorySourceForTest(&kFailing);
}

// The size limits may stay as they are: with no failures left they have no effect, and Install
// sets both again.
void FailingMemory::Remove() {
  failures = 0;
  echo = false;
  kw::SetMemorySourceForTest(nullptr);
}

namespace {

// The modules that keep state from one test to the next, in the order they
// are built on one another. A test starts by walking the table forward
// (start) and ends by walking it backward (reset), so that a module forgets
// its blocks before the heap they lie in is made fresh.
struct ModuleReset {
  const char* name;
  bool (*start)();  // false when the module cannot start
  void (*reset)();
};

bool FreshHeap() {
  kw::MonikerHeapResetForTest();
  return true;
}
bool FreshDebugOutput() {
  kw::AuxPrintfResetForTest();
  return true;
}
void DefaultIntl() { kw::Intl() = kw::IntlSettings{}; }

// A null entry skips that step. Walking backward, the settings return to their defaults before the
// date templates are rebuilt, and the heap goes last.
const ModuleReset kModuleResets[] = {
    {"moniker heap", FreshHeap, kw::MonikerHeapResetForTest},
    {"debug output", FreshDebugOutput, nullptr},
    {"strings", kw::StringsInit, nullptr},
    {"shared NA value", nullptr, kw::ValueResetForTest},
    {"name table", nullptr, kw::NameTableResetForTest},
    {"date input templates", nullptr, kw::DateInputTemplatesBuild},
    {"date pictures", nullptr, kw::DatePicturesFree},
    {"international settings", nullptr, DefaultIntl},
};

}  // namespace

void ModelTest::SetUp() {
  plat::SetEnvForTest(&env);
  relocating_ = kw::MonikerIsRelocating();
  for (const ModuleReset& m : kModuleResets) {
    if (!m.start) continue;
    ASSERT_TRUE(m.start()) << m.name;
  }
  // Boxes shown while the modules started are dropped, so a test sees only its own.
  env.ClearBoxes();
}

void ModelTest::TearDown() {
  // Comes first, so that a failure the test planned but did not use up cannot hit a reset.
  FailingMemory::Remove();
  if (!kw::MonikerIsLocked()) kw::MonikerLockAll();
  for (auto m = std::rbegin(kModuleResets); m != std::rend(kModuleResets); ++m)
    if (m->reset) m->reset();
  kw::MonikerSetRelocating(relocating_);
  plat::SetEnvForTest(nullptr);
}

void LockedModelTest::SetUp() {
  ModelTest::SetUp();
  kw::MonikerLockAll();
}

// Writes the tag, the length with the closing zero as a word with its low byte first, then the
// text. "abc" has n = 4 and takes 7 bytes: tag, 4, 0, 'a', 'b', 'c', 0.
kw::Moniker MakeText(const char* s, unsigned char tag) {
  std::size_t n = std::strlen(s) + 1;
  kw::Moniker v = kw::ValueAlloc(n + 3);
  auto* p = static_cast<unsigned char*>(kw::MonikerPtr(v));
  p[0] = tag;
  p[1] = static_cast<unsigned char>(n);
  p[2] = static_cast<unsigned char>(n >> 8);
  std::memcpy(p + 3, s, n);
  return v;
}

kw::Moniker MakeWord(unsigned char tag) {
  kw::Moniker v = kw::ValueAlloc(1);
  *static_cast<unsigned char*>(kw::MonikerPtr(v)) = tag;
  return v;
}

std::string TextOf(kw::Moniker v) { return static_cast<const char*>(kw::MonikerPtr(v)) + 3; }

std::size_t CheckFreeList(unsigned i) {
  const kw::MonikerSegment& s = kw::MonikerSegmentOf(i);
  if (!s.pMem) return 0;
  const auto* base = static_cast<const unsigned char*>(kw::MonikerPtr(static_cast<kw::Moniker>(i)));
  EXPECT_NE(base, nullptr) << "heap must be locked";
  if (!base) return 0;
  std::size_t free = 0;
  unsigned prevEnd = 0;
  // A free block begins with two words, low byte first: the offset of the next block, 0 at the
  // end, and its own size in units of 4 bytes. A block at 8 with 3 units ends at 20, so the next
  // must start beyond 20.
  for (unsigned off = s.offFreeHead; off;) {
    unsigned next = base[off] | base[off + 1] << 8;
    unsigned units = base[off + 2] | base[off + 3] << 8;
    EXPECT_EQ(off % 4, 0u);
    EXPECT_GE(off, 4u);
    EXPECT_GT(units, 0u);
    EXPECT_LE(off + units * 4, s.cbSize) << "free block past the segment end";
    EXPECT_GT(off, prevEnd) << "free blocks out of order or touching at " << off;
    if (prevEnd && off <= prevEnd) return free;
    prevEnd = off + units * 4;
    free += units * 4;
    // EXPECT does not stop the loop, so a link that points back or to itself has to end the walk
    // here, or it would never finish.
    if (next && next <= off) {
      ADD_FAILURE() << "free list not sorted at " << off;
      return free;
    }
    off = next;
  }
  return free;
}

}  // namespace kwtest
