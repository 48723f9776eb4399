// An application file from outside (the input itself, or the file the
// generator makes from it, by the loader the target links): the read either succeeds or shows one
// of the messages 2450-2454 and leaves nothing behind; never a crash, an
// internal error or a hang. What reads is then run (every tree evaluated,
// every goal sought, every field answered and recalculated, every formula
// written out as the editors and the tree window show it, every value list
// built), written, and
// read back: a written file always reads, and writes again. (Its bytes may
// differ: a field used only by the tree of a field that is not saved is
// saved once, and then has no use.)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/app/app_file.h"
#include "model/app/field.h"
#include "model/formula/functions.h"
#include "model/app/goal_seek.h"
#include "model/core/messages.h"
#include "model/core/moniker_heap.h"
#include "model/values/name_table.h"
#include "model/app/tree.h"
#include "model/formula/unparser.h"
#include "model/values/value.h"
#include "platform/test_env.h"
#include "tests/fuzz/app_input.h"

namespace {

// Files held in memory: handle 1 is the input, handle 2 the output.
class MemoryFiles : public plat::TestEnv {
 public:
  std::string file[3];
  std::size_t pos[3] = {};
  int FileRead(plat::FileHandle h, void* b, std::size_t n, std::size_t* got) override {
    if (h < 1 || h > 2) return plat::kDosInvalidHandle;
    const std::string& f = file[h];
    std::size_t take = pos[h] < f.size() ? std::min(n, f.size() - pos[h]) : 0;
    std::memcpy(b, f.data() + pos[h], take);
    pos[h] += take;
    *got = take;
    return 0;
  }
  int FileWrite(plat::FileHandle h, const void* b, std::size_t n, std::size_t* put) override {
    if (h < 1 || h > 2) return plat::kDosInvalidHandle;
    std::string& f = file[h];
    if (f.size() < pos[h] + n) f.resize(pos[h] + n);
    std::memcpy(f.data() + pos[h], b, n);
    pos[h] += n;
    *put = n;
    return 0;
  }
  int FileSeek(plat::FileHandle h, std::int64_t o, plat::SeekOrigin w, std::int64_t* p) override {
    if (h < 1 || h > 2) return plat::kDosInvalidHandle;
    std::int64_t base = w == plat::kSeekSet ? 0 : w == plat::kSeekCur ? static_cast<std::int64_t>(pos[h])
                                                                      : static_cast<std::int64_t>(file[h].size());
    if (base + o < 0) return plat::kDosInvalidParameter;
    pos[h] = static_cast<std::size_t>(base + o);
    if (p) *p = base + o;
    return 0;
  }
  int FileSize(plat::FileHandle h, std::int64_t* s) override {
    if (h < 1 || h > 2) return plat::kDosInvalidHandle;
    *s = static_cast<std::int64_t>(file[h].size());
    return 0;
  }
  // A box that is neither a reader's or writer's message nor an @MESSAGE
  // text (an internal error, a heap that cannot hold the application) is a
  // finding: the program would end here, so the input is kept.
  int MessageBoxShow(void* o, unsigned id, const char* t, const char* c, unsigned s) override {
    if (id != 0 && (id < 2475 || id > 2479) && (id < 2450 || id > 2454)) {
      std::fprintf(stderr, "app_file_fuzz: box %u: %s\n", id, t ? t : "");
      std::abort();
    }
    return plat::TestEnv::MessageBoxShow(o, id, t, c, s);
  }
  void Load(int h, const std::string& bytes) {
    file[h] = bytes;
    pos[h] = 0;
  }
};

MemoryFiles* g_env = nullptr;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "app_file_fuzz: %s\n", what);
  std::abort();
}

// Reads handle 1; checks the messages against the result.
bool Read(const std::string& bytes) {
  g_env->Load(1, bytes);
  g_env->ClearBoxes();
  const bool ok = kw::AppFileRead(1);
  const auto& boxes = g_env->boxes();
  if (ok && !boxes.empty()) Fail("a successful read showed a message");
  if (!ok && (boxes.size() != 1 || boxes[0].id < 2450 || boxes[0].id > 2454)) Fail("a failed read showed no message of 2450-2454");
  return ok;
}

bool Write(std::string* out) {
  g_env->Load(2, std::string());
  g_env->ClearBoxes();
  const bool ok = kw::AppFileWrite(2);
  if (!ok && (g_env->boxes().size() != 1 || g_env->boxes()[0].id < 2475 || g_env->boxes()[0].id > 2479))
    Fail("a failed write showed none of 2475-2479");
  *out = g_env->file[2];
  return ok;
}

// Every condition and conclusion of the tree from node on, in both forms.
void ShowFormulas(kw::Moniker node) {
  for (; node; node = kw::TreeNodePtr(node)->mkNextSibling) {
    char text[kw::kUnparseBufferSize];
    for (kw::Moniker code : {kw::TreeNodePtr(node)->mkCondition, kw::TreeNodePtr(node)->mkConclusion}) {
      for (int display : {kw::kUnparseEditor, kw::kUnparseTree})
        if (kw::Unparse(code, text, sizeof text, display) != std::strlen(text)) Fail("an unparsed length is wrong");
    }
    ShowFormulas(kw::TreeNodePtr(node)->mkFirstChild);
  }
}

void Run() {
  std::vector<kw::Moniker> fields;
  for (kw::Moniker f = kw::MonikerListFirst(&kw::mkFieldRing); f; f = kw::MonikerListNext(&kw::mkFieldRing, f))
    fields.push_back(f);
  for (kw::Moniker f : fields)
    if (kw::FieldPtr(f)->mkTree && !kw::FieldHasFlag(f, kw::FF_BUTTON)) kw::TreeEvaluate(kw::FieldPtr(f)->mkTree);
  for (kw::Moniker f : fields) {
    kw::FieldEvaluate(f);
    ShowFormulas(kw::FieldPtr(f)->mkTree);
    bool fromLink = false;
    kw::LocalValueNode* list = kw::FieldGetValueList(f, &fromLink);
    kw::FieldReleaseValueList(f, list, fromLink);
  }
  // Answers carried through the trees, then taken back.
  for (kw::Moniker f : fields) kw::FieldEnterValue(f, kw::ValueFromText("1"));
  for (kw::Moniker f : fields) kw::FieldEvaluate(f);
  for (kw::Moniker f : fields) kw::FieldRecalculate(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kw::MemoryCounters baseline;
  if (!g_env) {
    g_env = new MemoryFiles;
    g_env->SetDefaultAnswer(plat::kIdOk);
    plat::SetEnvForTest(g_env);
    kw::MonikerLockAll();
    if (!kw::StringsInit()) Fail("no strings");
    kw::NameTableInit();
    kw::FunctionsConnect();
    kw::FieldConnectFormula();
    std::strcpy(kw::szAppFile, "FUZZ.KWD");
    baseline = kw::MemoryUsage();
  }
  std::strcpy(kw::szAppFile, "FUZZ.KWD");
  if (Read(fuzzin::AppFileInput(data, size))) {
    Run();
    std::string first, second;
    if (Write(&first)) {
      kw::ApplicationFreeRecords();
      if (!Read(first)) Fail("a written file does not read");
      if (!Write(&second)) Fail("a written file read back does not write");
    }
    kw::ApplicationFreeRecords();
  }
  const kw::MemoryCounters& now = kw::MemoryUsage();
  if (now.lMonikerUsage != baseline.lMonikerUsage || now.lLocalUsage != baseline.lLocalUsage ||
      now.lDataMemory != baseline.lDataMemory || now.lCodeMemory != baseline.lCodeMemory)
    Fail("memory left after the application was cleared");
  return 0;
}
