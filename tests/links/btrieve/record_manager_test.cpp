/*
 * Drives the record manager almost wholly through its one entry, BtrCall, wrapped by the fixture's
 * Handle, whose position block, record and key buffers carry the state from call to call. Table
 * tests begin with a new, empty file and often fill it with the same five records, so expected
 * names, orders and counts all go back to that list. A second handle is often opened to look at
 * the file independently of the one being tested. The digest test at the end needs no table.
 */
#include <gtest/gtest.h>

#include <sys/types.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/test_env.h"
#include "tests/links/btrieve/standin_fixture.h"
#include "tests/test_util.h"

namespace {

using namespace btr;
using btrtest::Handle;
using btrtest::Record;

class RecordManagerTest : public ::testing::Test {
 protected:
  // The file name is ten characters long, and OpenRefusesMissingAndForeignFiles cuts exactly ten
  // off path_ to get the folder. A longer or shorter name must be changed in both places.
  void SetUp() override {
    path_ = kwtest::ScratchDir() + "PEOPLE.DAT";
    ASSERT_EQ(btrsi::CreateTableFile(path_.c_str(), btrtest::PeopleHeader()), 0);
  }
  // Handle has no destructor that closes it, so tables a test leaves open are closed by this reset
  // of the calling task. Reset needs no position block, hence the null pointers.
  void TearDown() override { btrsi::BtrCall(kOpReset, nullptr, nullptr, nullptr, nullptr, 0, 0); }
  // Opens a and fills it with five records, physically in this order.
  void Fill(Handle& a) {
    ASSERT_EQ(a.Open(path_), 0);
    // Key 0 gives ALF, BEN, CAL, DORA, EVE. Key 1 gives CAL (-1), ALF (2), EVE (2), DORA (4), BEN
    // (9), where ALF precedes EVE only because it was inserted earlier. All three orders differ,
    // so a walk along the wrong one shows at once.
    for (const Record& r : {Record("DORA", 4), Record("ALF", 2), Record("EVE", 2), Record("BEN", 9), Record("CAL", -1)})
      ASSERT_EQ(a.Insert(r), 0);
  }
  std::string path_;
};

TEST_F(RecordManagerTest, MovesAlongKeysAndPhysicalOrderWithTheirStatuses) {
  // look reads by position only, so checking where a stands never moves a itself.
  Handle a, look;
  Fill(a);
  ASSERT_EQ(look.Open(path_), 0);
  struct Step {
    std::uint16_t op;
    int key;
    const char* find;  // key value for the keyed searches
    std::int16_t status;
    const char* name;  // the record it then stands on
  };
  // The rows form one continuous walk: each starts where the row before left the handle, so they
  // can't be reordered or run alone. A row with a failing status names the same record as the row
  // before it, which proves that a refused call keeps the position.
  const Step steps[] = {
      {kOpGetFirst, 0, nullptr, 0, "ALF"},
      {kOpGetNext, 0, nullptr, 0, "BEN"},
      {kOpGetNext, 0, nullptr, 0, "CAL"},
      {kOpGetPrevious, 0, nullptr, 0, "BEN"},
      {kOpGetNext, 1, nullptr, kStatusDifferentKeyNumber, "BEN"},
      {kOpGetLast, 0, nullptr, 0, "EVE"},
      {kOpGetNext, 0, nullptr, kStatusEndOfFile, "EVE"},
      {kOpGetEqual, 0, "CAL", 0, "CAL"},
      {kOpGetEqual, 0, "CAX", kStatusKeyNotFound, "CAL"},
      {kOpGetGreaterOrEqual, 0, "CAX", 0, "DORA"},
      {kOpGetGreaterOrEqual, 0, "ZED", kStatusEndOfFile, "DORA"},
      // Key 1 orders by the signed count, duplicates by position.
      {kOpGetFirst, 1, nullptr, 0, "CAL"},
      {kOpGetNext, 1, nullptr, 0, "ALF"},
      {kOpGetNext, 1, nullptr, 0, "EVE"},
      {kOpGetNext, 1, nullptr, 0, "DORA"},
      {kOpGetLast, 1, nullptr, 0, "BEN"},
      {kOpGetFirst, 2, nullptr, kStatusInvalidKeyNumber, "BEN"},
      {kOpGetFirst, 24, nullptr, kStatusInvalidKeyNumber, "BEN"},
      // Steps go by position and leave the key path.
      {kOpStepFirst, 0, nullptr, 0, "DORA"},
      {kOpStepNext, 0, nullptr, 0, "ALF"},
      {kOpGetNext, 0, nullptr, kStatusInvalidPositioning, "ALF"},
      {kOpStepLast, 0, nullptr, 0, "CAL"},
      {kOpStepNext, 0, nullptr, kStatusEndOfFile, "CAL"},
      {kOpStepPrevious, 0, nullptr, 0, "BEN"},
      {99, 0, nullptr, kStatusInvalidOperation, "BEN"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "op " << s.op << " key " << s.key);
    // Record pads the name with blanks to the 10 bytes of key 0 before it goes into the key
    // buffer. Without a search value the buffer stays as the last call left it.
    std::int16_t st = s.find ? (std::memcpy(a.key, Record(s.find, 0).b, 10), a.Op(s.op, s.key)) : a.Op(s.op, s.key);
    EXPECT_EQ(st, s.status);
    // Position gives 0 when the call fails, and 0 is no valid record address, so a handle that has
    // lost its record stops the test here.
    ASSERT_EQ(look.Direct(a.Position()), 0);
    EXPECT_EQ(look.rec.Name(), s.name);
  }
}

TEST_F(RecordManagerTest, BuffersAndBlocksThatDoNotFitAreRefused) {
  Handle a;
  Fill(a);
  // Half of the 16-byte record: a get into a buffer this small must be refused.
  std::uint16_t n = 8;
  EXPECT_EQ(btrsi::BtrCall(kOpGetFirst, a.pos, a.rec.b, &n, a.key, 255, 0), kStatusDataBufferLength);
  n = btrtest::kRecordLength;
  // The data buffer is large enough again, so only the key buffer is at fault: 9 bytes for the
  // 10-byte name key.
  EXPECT_EQ(btrsi::BtrCall(kOpGetFirst, a.pos, a.rec.b, &n, a.key, 9, 0), kStatusKeyBufferTooShort);
  // An insert needs the full record too, and 15 is one byte short. The assignment inside the call
  // yields n itself, so its address can be passed.
  EXPECT_EQ(btrsi::BtrCall(kOpInsert, a.pos, a.rec.b, &(n = 15), a.key, 255, 0), kStatusDataBufferLength);
  std::uint8_t stranger[kPositionBlockSize] = {};
  // A block of zeros was never filled by an open. The last call shows that the missing block is
  // what gets reported even when every other pointer is null as well.
  EXPECT_EQ(btrsi::BtrCall(kOpGetFirst, stranger, a.rec.b, &n, a.key, 255, 0), kStatusFileNotOpen);
  EXPECT_EQ(btrsi::BtrCall(kOpGetFirst, nullptr, nullptr, nullptr, nullptr, 0, 0), kStatusFileNotOpen);
  // A closed handle's block is no longer good, even once its slot is reused.
  Handle b;
  // b gets a byte copy of a's block while a is still open, so it held good values until the close
  // below.
  std::memcpy(b.pos, a.pos, sizeof a.pos);
  ASSERT_EQ(a.Close(), 0);
  Handle c;
  ASSERT_EQ(c.Open(path_), 0);
  EXPECT_EQ(b.Op(kOpGetFirst), kStatusFileNotOpen);
  // The new handle must work while the stale copy is refused, so the two blocks have to differ in
  // more than the table they name.
  EXPECT_EQ(c.Op(kOpGetFirst), 0);
}

TEST_F(RecordManagerTest, WritesKeepKeysUniqueAndUnmodifiableKeysFixed) {
  Handle a;
  Fill(a);
  // Key 0 alone decides: the count 7 and the rest of the record differ from the stored ALF, yet
  // the name is taken.
  EXPECT_EQ(a.Insert(Record("ALF", 7)), kStatusDuplicateKey);
  ASSERT_EQ(a.Find(kOpGetEqual, "BEN"), 0);
  // Only the count (9 to 3) and the payload change. Key 1 is modifiable and the payload belongs to
  // no key, so the update goes through.
  a.rec = Record("BEN", 3, 77);
  EXPECT_EQ(a.Op(kOpUpdate), 0);
  // BENNY is not in use, so the refusal comes from key 0 being unmodifiable and not from a
  // duplicate.
  a.rec = Record("BENNY", 3);
  EXPECT_EQ(a.Op(kOpUpdate), kStatusModifiableKey);
  // a.rec still holds the refused BENNY, so the record is read again to see what is stored.
  ASSERT_EQ(a.Find(kOpGetEqual, "BEN"), 0);
  std::uint32_t payload;
  std::memcpy(&payload, a.rec.b + 12, 4);
  EXPECT_EQ(payload, 77u);
  EXPECT_EQ(a.rec.Count(), 3);
  // A deleted record: gets pass it by, the next from it is still found, and
  // its position answers that it is gone.
  std::uint32_t ben = a.Position();
  EXPECT_EQ(a.Op(kOpDelete), 0);
  EXPECT_EQ(a.Op(kOpGetNext), 0);
  EXPECT_EQ(a.rec.Name(), "CAL");
  EXPECT_EQ(a.Find(kOpGetEqual, "BEN"), kStatusKeyNotFound);
  EXPECT_EQ(a.Direct(ben), kStatusLostPosition);
  // Two addresses where no record ever was, 0 and one far past the five inserted, get a different
  // status from the address of a deleted record.
  EXPECT_EQ(a.Direct(0), kStatusInvalidRecordAddress);
  EXPECT_EQ(a.Direct(999), kStatusInvalidRecordAddress);
  // The name of the deleted record is free again.
  EXPECT_EQ(a.Insert(Record("BEN", 1)), 0);
  // The new BEN gets an address of its own, so an address kept from before the delete can't lead
  // to a different record.
  EXPECT_NE(a.Position(), ben);
}

TEST_F(RecordManagerTest, TwoHandlesSeeEachOthersWritesAndRespectRecordLocks) {
  Handle a, b;
  Fill(a);
  ASSERT_EQ(b.Open(path_), 0);
  // b reads CAL before the lock is taken, so it has a current record for the update and delete
  // tried below.
  ASSERT_EQ(b.Find(kOpGetEqual, "CAL"), 0);
  // A lock is asked for by adding its bias to the operation code.
  ASSERT_EQ(a.Find(kOpGetEqual + kLockSingleNoWait, "CAL"), 0);
  // b may read it but neither lock, change nor delete it meanwhile.
  EXPECT_EQ(b.Find(kOpGetEqual, "CAL"), 0);
  EXPECT_EQ(b.Find(kOpGetEqual + kLockSingleNoWait, "CAL"), kStatusRecordLocked);
  EXPECT_EQ(b.Op(kOpUpdate), kStatusRecordLocked);
  EXPECT_EQ(b.Op(kOpDelete), kStatusRecordLocked);
  a.rec = Record("CAL", 5);
  ASSERT_EQ(a.Op(kOpUpdate), 0);  // the update releases a's lock
  // b's copy is now out of date: its write is a conflict until it reads again.
  b.rec = Record("CAL", 6);
  // b last read CAL with count -1 and a has since written 5. Accepting b's 6 would silently
  // overwrite a's change.
  EXPECT_EQ(b.Op(kOpUpdate), kStatusConflict);
  // Reading again by address refreshes b's copy and takes the lock in one call. The count of 5
  // confirms that b's refused write left nothing behind.
  ASSERT_EQ(b.Direct(b.Position(), 0, kLockSingleNoWait), 0);
  EXPECT_EQ(b.rec.Count(), 5);
  // Asking for the position with a lock bias locks the current record without reading it. It fails
  // while b holds the lock and succeeds after b's unlock.
  EXPECT_EQ(a.Op(kOpGetPosition + kLockSingleNoWait), kStatusRecordLocked);
  EXPECT_EQ(b.Op(kOpUnlock), 0);
  EXPECT_EQ(a.Op(kOpGetPosition + kLockSingleNoWait), 0);
  EXPECT_EQ(a.Op(kOpUnlock), 0);
  // Inserts of either are seen by the other at once.
  ASSERT_EQ(b.Insert(Record("AAA", 0)), 0);
  EXPECT_EQ(a.Op(kOpGetFirst), 0);
  EXPECT_EQ(a.rec.Name(), "AAA");
}

TEST_F(RecordManagerTest, OwnerNamesGuardTheFileAndAreNotKeptInIt) {
  Handle a;
  Fill(a);
  // Mode 1 leaves the file readable without the owner name, as r shows below, while mode 0 at the
  // end of the test shuts it fully.
  ASSERT_EQ(a.Owner(kOpSetOwner, "Secret7", 1), 0);
  EXPECT_EQ(a.Owner(kOpSetOwner, "Other", 1), kStatusOwnerAlreadySet);
  ASSERT_EQ(a.Close(), 0);
  // The raw bytes are searched after the close for the plain name.
  EXPECT_EQ(kwtest::ReadFileBytes(path_).find("Secret7"), std::string::npos);

  // Readable without the owner, not writable; a wrong owner is refused.
  Handle r;
  ASSERT_EQ(r.Open(path_), 0);
  EXPECT_EQ(r.Op(kOpGetFirst), 0);
  EXPECT_EQ(r.Insert(Record("ZED", 1)), kStatusAccessDenied);
  EXPECT_EQ(r.Op(kOpClearOwner), kStatusAccessDenied);
  Handle w;
  EXPECT_EQ(w.Open(path_, "secret7"), kStatusInvalidOwner);  // owner names keep their case
  ASSERT_EQ(w.Open(path_, "Secret7"), 0);
  // The right owner lifts both limits: w may insert and may clear the owner, after which a plain
  // open gives full access again.
  EXPECT_EQ(w.Insert(Record("ZED", 1)), 0);
  EXPECT_EQ(w.Op(kOpClearOwner), 0);
  Handle any;
  EXPECT_EQ(any.Open(path_), 0);
  EXPECT_EQ(any.Insert(Record("ZOE", 1)), 0);
  EXPECT_EQ(any.Op(kOpClearOwner), 0);  // nothing to clear

  // An owner for every access: no open without it.
  ASSERT_EQ(any.Owner(kOpSetOwner, "Key", 0), 0);
  Handle none;
  EXPECT_EQ(none.Open(path_), kStatusInvalidOwner);
  // The same handle that was just refused opens with the name, so a failed open leaves it usable.
  EXPECT_EQ(none.Open(path_, "Key"), 0);
}

TEST_F(RecordManagerTest, OpenRefusesMissingAndForeignFiles) {
  Handle a;
  std::string dir = path_.substr(0, path_.size() - 10);
  EXPECT_EQ(a.Open(dir + "ABSENT.DAT"), kStatusFileNotFound);
  // An empty name has its own status, apart from a well-formed name with no file behind it.
  EXPECT_EQ(a.Open(""), kStatusInvalidFileName);
  kwtest::WriteFileBytes(dir + "TEXT.DAT", "not a table at all");
  EXPECT_EQ(a.Open(dir + "TEXT.DAT"), kStatusNotBtrieveFile);
  // A header that claims more slots than the file holds.
  std::string bytes = kwtest::ReadFileBytes(path_);
  bytes[16] = 5;
  kwtest::WriteFileBytes(dir + "SHORT.DAT", bytes);
  // The slot count is not checked at open. The mismatch comes out only when a step tries to read a
  // slot that isn't there.
  ASSERT_EQ(a.Open(dir + "SHORT.DAT"), 0);
  EXPECT_EQ(a.Op(kOpStepFirst), kStatusIoError);
  // A key segment outside the record.
  bytes = kwtest::ReadFileBytes(path_);
  bytes[336] = 15;
  kwtest::WriteFileBytes(dir + "BADKEY.DAT", bytes);
  // Key segments, unlike the slot count, are checked at open, so a bad one never reaches a keyed
  // call.
  EXPECT_EQ(a.Open(dir + "BADKEY.DAT"), kStatusNotBtrieveFile);
  EXPECT_EQ(a.Open(path_, nullptr, -4), kStatusInvalidOperation);
}

TEST_F(RecordManagerTest, AFullDiskLeavesTheTableAsItWas) {
  Handle a;
  Fill(a);
  {
    // The inner scope ends the faults before the table is examined below.
    plat::ScopedTestEnv env;
    env->AddFault({plat::FileOp::kWrite, 0, 1, plat::kDosDiskFull, -1, ""});
    EXPECT_EQ(a.Insert(Record("FAY", 1)), kStatusDiskFull);
    // Added only after the insert has met its own fault. The find in between reads, so this one is
    // left for the update's write.
    env->AddFault({plat::FileOp::kWrite, 0, 1, plat::kDosWriteFault, -1, ""});
    ASSERT_EQ(a.Find(kOpGetEqual, "ALF"), 0);
    a.rec = Record("ALF", 50);
    EXPECT_EQ(a.Op(kOpUpdate), kStatusIoError);
  }
  Handle b;
  ASSERT_EQ(b.Open(path_), 0);
  int count = 0;
  // A walk by position depends on no key, so it would also come upon a slot the failed insert had
  // left behind.
  for (std::int16_t st = b.Op(kOpStepFirst); st == 0; st = b.Op(kOpStepNext)) {
    ++count;
    EXPECT_NE(b.rec.Name(), "FAY");
    if (b.rec.Name() == "ALF") {
      // The old count, not the 50 of the failed update.
      EXPECT_EQ(b.rec.Count(), 2);
    }
  }
  EXPECT_EQ(count, 5);
  // The name must still be free: a failed insert may leave no key entry that would make this one a
  // duplicate.
  EXPECT_EQ(b.Insert(Record("FAY", 1)), 0);
}

TEST_F(RecordManagerTest, ResetAndReleaseConcernOnlyTheCallingTask) {
  plat::ScopedTestEnv env;
  env->SetTaskId(1);
  Handle a;
  ASSERT_EQ(a.Open(path_), 0);
  env->SetTaskId(2);
  // Task 2 has nothing open, so Release answers 0 although task 1 has a table open.
  EXPECT_EQ(btrsi::Release(), 0);
  EXPECT_EQ(a.Op(kOpStepFirst), kStatusFileNotOpen);  // another task's block
  Handle b;
  ASSERT_EQ(b.Open(path_), 0);
  // Release answers 1 while the task has a table open and doesn't close it: a still accepts an
  // insert after the same call further down.
  EXPECT_EQ(btrsi::Release(), 1);
  EXPECT_EQ(btrsi::BtrCall(kOpReset, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(btrsi::Release(), 0);
  env->SetTaskId(1);
  EXPECT_EQ(btrsi::Release(), 1);
  // a outlived both the reset of task 2 and its own task's Release.
  EXPECT_EQ(a.Insert(Record("ONE", 1)), 0);
  // Done while the task id is still 1, because TearDown runs after env has gone out of scope.
  EXPECT_EQ(btrsi::BtrCall(kOpReset, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
}

#ifndef _WIN32
// Two processes insert into one table at once and update one shared counter
// record under its lock: nothing is lost.
TEST_F(RecordManagerTest, TwoProcessesLoseNoInsertAndNoUpdate) {
  {
    Handle a;
    ASSERT_EQ(a.Open(path_), 0);
    ASSERT_EQ(a.Insert(Record("COUNTER", 0)), 0);
    // Closed before the fork, so that no open handle is inherited and each process opens the table
    // for itself.
    ASSERT_EQ(a.Close(), 0);
  }
  constexpr int kEach = 60;
  // Returns false where a test would assert, because in the child the result has to travel through
  // the exit code.
  auto work = [&](const char* prefix) {
    Handle h;
    if (h.Open(path_) != 0) return false;
    for (int i = 0; i < kEach; ++i) {
      // The prefixes C and P keep the names of the two processes apart. Otherwise the unique key 0
      // would refuse one of the inserts.
      std::string name = prefix + std::to_string(i);
      if (h.Insert(Record(name.c_str(), 1)) != 0) return false;
      for (;;) {
        std::int16_t st = h.Find(kOpGetEqual + kLockSingleNoWait, "COUNTER");
        // The other process holds the lock, so the get is tried again at once until it succeeds.
        if (st == kStatusRecordLocked) continue;
        if (st != 0) return false;
        // The count was read under the lock, so no other write can fall between this read and the
        // update, which also releases the lock.
        h.rec = Record("COUNTER", std::int16_t(h.rec.Count() + 1));
        if (h.Op(kOpUpdate) != 0) return false;
        break;
      }
    }
    return h.Close() == 0;
  };
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit leaves without running the test framework's remaining work or the exit handlers a second
  // time in the child.
  if (child == 0) _exit(work("C") ? 0 : 1);
  bool mine = work("P");
  int status = 0;
  // The child must have finished before the records are counted.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(mine);
  Handle r;
  ASSERT_EQ(r.Open(path_), 0);
  int count = 0;
  for (std::int16_t st = r.Op(kOpStepFirst); st == 0; st = r.Op(kOpStepNext)) ++count;
  // 60 names from each process and the counter record make 121. The counter itself must stand at
  // 120.
  EXPECT_EQ(count, 2 * kEach + 1);
  ASSERT_EQ(r.Find(kOpGetEqual, "COUNTER"), 0);
  EXPECT_EQ(r.rec.Count(), 2 * kEach);
}
#endif

TEST(OwnerDigestTest, Sha256MatchesKnownDigests) {
  struct Case { const char* text; const char* hex; };
  // The last text is 56 bytes long. With the padding bit and the 8-byte length it no longer fits a
  // 64-byte block, so this case covers a message that needs a second one.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Case& c : cases) {
    std::uint8_t d[32];
    btrsi::Sha256(reinterpret_cast<const std::uint8_t*>(c.text), std::strlen(c.text), d);
    char hex[65];
    // Each call writes two digits and a zero, and the next pair overwrites that zero. The last one
    // ends the string at hex[64].
    for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    EXPECT_STREQ(hex, c.hex) << c.text;
  }
}

}  // namespace
