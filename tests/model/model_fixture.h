// Shared set-up of the model's tests: a test Env whose message boxes are also
// echoed on stderr (so death tests can match them), a fresh moniker heap, the
// string buffers and words loaded, and memory sources that fail on purpose.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "model/core/moniker_heap.h"
#include "platform/test_env.h"

namespace kwtest {

// Echoes every box as "box <id> style <hex>: <text>" (line ends and tabs
// written as \n and \t) and records the owner of the last one.
class EchoEnv : public plat::TestEnv {
 public:
  int MessageBoxShow(void* owner, unsigned id, const char* text, const char* caption,
                     unsigned style) override;
  void* lastOwner = nullptr;
  std::function<void()> onBox;  // runs while a box shows, as a message that arrives then
};

// Fails allocations of minSize to maxSize bytes (the local block header
// included) while failures remain; every allocation is echoed as
// "[alloc <bytes>]" when echo is set.
struct FailingMemory {
  static int failures;
  static std::size_t minSize, maxSize;
  static bool echo;
  static void Install(int failures, std::size_t minSize = 0, std::size_t maxSize = SIZE_MAX);
  static void Remove();
};

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  EchoEnv env;
  bool relocating_ = false;
};

// A model test that starts with the heap locked, as inside a message.
class LockedModelTest : public ModelTest {
 protected:
  void SetUp() override;
};

// A value of tag with the text s as payload (texts and literals).
kw::Moniker MakeText(const char* s, unsigned char tag = 0x11);
// A one-byte value.
kw::Moniker MakeWord(unsigned char tag);
// The text of a text value.
std::string TextOf(kw::Moniker v);

// The invariants of every segment's free list: sorted, inside the segment, no
// two blocks touching. Returns the free bytes of segment i.
std::size_t CheckFreeList(unsigned i);

}  // namespace kwtest
