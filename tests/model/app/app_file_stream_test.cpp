/*
 * Checks the buffered reader and writer of application files against real files in a scratch
 * directory. The fixture creates or opens a file and hands over its handle, a stream works on that
 * handle within an inner scope or up to the close, and the test itself closes it. Expected bytes
 * come from the Bytes builder, so the streams are not checked against each other. Failures are
 * provoked by short data or by fault rules in the test environment, and call counts by an
 * environment wrapped around it.
 */
#include "model/app/app_file_stream.h"

#include <gtest/gtest.h>

#include "model/app/app_file_format.h"
#include "platform/test_env.h"
#include "tests/model/app/app_file_bytes.h"
#include "tests/test_util.h"

namespace kw {
namespace {

using kwtest::Bytes;

// Counts the file calls that reach the platform.
class CountingEnv : public plat::EnvWrapper {
 public:
  // The counters go up before the call is passed on, so failed calls count too.
  explicit CountingEnv(plat::Env* target) : EnvWrapper(target) {}
  int FileRead(plat::FileHandle h, void* b, std::size_t n, std::size_t* g) override {
    ++reads;
    return EnvWrapper::FileRead(h, b, n, g);
  }
  int FileWrite(plat::FileHandle h, const void* b, std::size_t n, std::size_t* p) override {
    ++writes;
    return EnvWrapper::FileWrite(h, b, n, p);
  }
  int FileSeek(plat::FileHandle h, std::int64_t o, plat::SeekOrigin w, std::int64_t* p) override {
    ++seeks;
    return EnvWrapper::FileSeek(h, o, w, p);
  }
  int reads = 0, writes = 0, seeks = 0;
};

class StreamTest : public ::testing::Test {
 protected:
  // The caller must close the handle. EXPECT is used because a fatal ASSERT cannot stand in a
  // function that returns a value.
  plat::FileHandle OpenWith(const std::string& bytes) {
    path_ = kwtest::ScratchDir() + "STREAM.KWD";
    kwtest::WriteFileBytes(path_, bytes);
    plat::FileHandle h = plat::kNoFile;
    EXPECT_EQ(0, plat::CurrentEnv()->FileOpen(path_.c_str(), plat::kAccessRead, plat::kShareDenyWrite,
                                             plat::kOpenExisting, &h));
    return h;
  }
  // path_ keeps the name so that the test can read the file back after closing it.
  plat::FileHandle Create() {
    path_ = kwtest::ScratchDir() + "OUT.KWD";
    plat::FileHandle h = plat::kNoFile;
    EXPECT_EQ(0, plat::CurrentEnv()->FileOpen(path_.c_str(), plat::kAccessReadWrite, plat::kShareExclusive,
                                             plat::kCreateAlways, &h));
    return h;
  }
  // Gives the code of the AppFileError that fn throws, or 0 if it returns normally. Any other
  // exception passes through and fails the test. The plain function pointer suits lambdas without
  // captures.
  static int CodeOf(void (*fn)(AppFileInput&), AppFileInput& in) {
    try {
      fn(in);
    } catch (const AppFileError& e) {
      return e.code;
    }
    return 0;
  }
  plat::ScopedTestEnv env_;
  std::string path_;
};

TEST_F(StreamTest, ReadsLittleEndianFieldsAndStrings) {
  Bytes b;
  b.U8(0x7F).U16(0xA419).U32(0x01020304).Str("Price").Str("").Str(std::string(300, 'x'));
  plat::FileHandle h = OpenWith(b.str());
  AppFileInput in(h);
  EXPECT_EQ(0x7F, in.U8());
  EXPECT_EQ(0xA419, in.U16());
  EXPECT_EQ(0x01020304u, in.U32());
  // One, two and four bytes have been read so far.
  EXPECT_EQ(7u, in.Position());
  EXPECT_EQ("Price", in.ShortString());
  EXPECT_EQ("", in.ShortString());
  // 300 characters are more than ShortString accepts, so this one needs LongString.
  EXPECT_EQ(std::string(300, 'x'), in.LongString());
  plat::CurrentEnv()->FileClose(h);
}

// Pairs on either side of a limit fix where it lies: names of 254 and 255, and skips of 4 and 5 in
// a file of 4 bytes.
TEST_F(StreamTest, FailuresGiveTheirCodes) {
  struct Case {
    const char* what;
    Bytes bytes;
    void (*read)(AppFileInput&);
    int code;
  } cases[] = {
      {"u32 cut short", Bytes().U16(1), [](AppFileInput& in) { in.U32(); }, kAppFileInconsistent},
      {"empty file", Bytes(), [](AppFileInput& in) { in.U8(); }, kAppFileInconsistent},
      {"name of 255", Bytes().Str(std::string(255, 'n')), [](AppFileInput& in) { in.ShortString(); },
       kAppFileLimit},
      {"name of 254", Bytes().Str(std::string(254, 'n')), [](AppFileInput& in) { in.ShortString(); }, 0},
      {"NUL in a name", Bytes().Str(std::string("a\0b", 3)), [](AppFileInput& in) { in.ShortString(); },
       kAppFileInconsistent},
      {"NUL in a text", Bytes().Str(std::string(400, 'a') + '\0'), [](AppFileInput& in) { in.LongString(); },
       kAppFileInconsistent},
      {"text cut short", Bytes().U16(10).Raw("abc"), [](AppFileInput& in) { in.LongString(); },
       kAppFileInconsistent},
      {"skip past the end", Bytes().U32(0), [](AppFileInput& in) { in.Skip(5); }, kAppFileInconsistent},
      {"skip to the end", Bytes().U32(0), [](AppFileInput& in) { in.Skip(4); }, 0},
      {"long skip past the end", Bytes().Raw(std::string(20000, 'z')),
       [](AppFileInput& in) { in.Skip(20001); }, kAppFileInconsistent},
  };
  for (auto& c : cases) {
    plat::FileHandle h = OpenWith(c.bytes.str());
    {
      // A new stream for each case, so no position or buffer carries over.
      AppFileInput in(h);
      EXPECT_EQ(c.code, CodeOf(c.read, in)) << c.what;
    }
    plat::CurrentEnv()->FileClose(h);
  }
}

TEST_F(StreamTest, ReadErrorGivesCode4) {
  plat::FileHandle h = OpenWith(Bytes().U32(1).str());
  plat::FaultRule fault;
  fault.op = plat::FileOp::kRead;
  fault.error = plat::kDosReadFault;
  // Added once the file is written and open. The file holds the bytes asked for, so the code must
  // come from the fault and not from the end of the data.
  env_->AddFault(fault);
  AppFileInput in(h);
  EXPECT_EQ(kAppFileReadError, CodeOf([](AppFileInput& i) { i.U16(); }, in));
  plat::CurrentEnv()->FileClose(h);
}

TEST_F(StreamTest, SkipsAcrossBuffersAndReadsInFewCalls) {
  Bytes b;
  for (int i = 0; i < 5000; ++i) b.U16(i);
  b.Raw(std::string(30000, 'q')).U32(0xCAFEBABE);
  plat::FileHandle h = OpenWith(b.str());
  // Wraps the current environment, so it must be built before SetEnvForTest puts it in that place.
  CountingEnv counting(plat::CurrentEnv());
  plat::SetEnvForTest(&counting);
  {
    AppFileInput in(h);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(i, in.U16());
    in.Skip(30000);
    EXPECT_EQ(0xCAFEBABEu, in.U32());
    // 10000 bytes of fields, 30000 skipped and 4 at the end: 40004.
    EXPECT_EQ(b.size(), in.Position());
  }
  // 10000 bytes of fields take a couple of buffers, not one call per field.
  EXPECT_LE(counting.reads, 4);
  // Must happen before counting goes out of scope, or the current environment would be a dead
  // object.
  plat::SetEnvForTest(&env_.get());
  plat::CurrentEnv()->FileClose(h);
}

TEST_F(StreamTest, WritesBufferedAndPatchesEarlierBytes) {
  plat::FileHandle h = Create();
  CountingEnv counting(plat::CurrentEnv());
  plat::SetEnvForTest(&counting);
  Bytes expect;
  {
    AppFileOutput out(h);
    out.U16(11);
    std::uint64_t lengthAt = out.Position();
    out.U32(0);
    // The final length is known in advance: 20000 fields of 2 bytes and 4 for the string "ab".
    expect.U16(11).U32(40004);
    // A body larger than the buffer, so the patch must seek back.
    for (int i = 0; i < 20000; ++i) {
      out.U16(i);
      expect.U16(i);
    }
    out.String("ab", 2);
    expect.Str("ab");
    // The length counts what follows its own four bytes, hence the 4 taken off.
    out.PatchU32(lengthAt, static_cast<std::uint32_t>(out.Position() - lengthAt - 4));
    out.U8(6);
    std::uint64_t late = out.Position();
    out.U16(0);
    // This patch hits bytes written just before, the opposite case to the far one above.
    out.PatchU16(late, 0x1234);
    expect.U8(6).U16(0x1234);
    out.Flush();
  }
  EXPECT_LE(counting.writes, 6);
  plat::SetEnvForTest(&env_.get());
  plat::CurrentEnv()->FileClose(h);
  // Read back only after the flush and the close. It also shows that writing went on at the end
  // after the patches.
  EXPECT_EQ(expect.str(), kwtest::ReadFileBytes(path_));
}

TEST_F(StreamTest, ShortWriteAndOversizedStringThrow1) {
  plat::FileHandle h = Create();
  {
    AppFileOutput out(h);
    // The string's count is a u16, so 65535 is the longest it can state.
    std::string big(70000, 'b');
    int code = 0;
    try {
      out.String(big.data(), big.size());
    } catch (const AppFileError& e) {
      code = e.code;
    }
    EXPECT_EQ(kAppFileWriteFailed, code);

    out.U32(7);
    plat::FaultRule shortWrite;
    shortWrite.op = plat::FileOp::kWrite;
    // No error is reported, only 2 of the 4 bytes written, so Flush must compare the count to
    // notice it.
    shortWrite.error = 0;
    shortWrite.shortBytes = 2;
    env_->AddFault(shortWrite);
    code = 0;
    try {
      out.Flush();
    } catch (const AppFileError& e) {
      code = e.code;
    }
    EXPECT_EQ(kAppFileWriteFailed, code);
  }
  plat::CurrentEnv()->FileClose(h);
}

}  // namespace
}  // namespace kw
