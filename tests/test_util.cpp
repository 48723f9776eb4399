#include "tests/test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "platform/env.h"

namespace kwtest {
namespace {

void RemoveTree(plat::Env* env, const std::string& dir) {
  std::vector<plat::DirEntry> entries;
  if (env->DirSearch((dir + "\\*").c_str(), plat::kAttrDirectory, &entries) == 0) {
    for (const plat::DirEntry& e : entries) {
      std::string path = dir + "\\" + e.name;
      if (e.attributes & plat::kAttrDirectory)
        RemoveTree(env, path);
      else
        env->FileRemove(path.c_str());
    }
  }
  env->DirRemove(dir.c_str());
}

}  // namespace

std::string ScratchDir() {
  static std::atomic<int> serial{0};
  plat::Env* env = plat::SystemEnv();
  const char* base = std::getenv("KW_TEST_TMP");
  std::string root;
  if (base && *base) {
    root = base;
  } else {
#ifdef _WIN32
    const char* t = std::getenv("TEMP");
    root = t ? t : "C:\\TEMP";
#else
    root = "/tmp";
#endif
  }
  for (char& c : root)
    if (c == '/') c = '\\';
  if (root.size() > 1 && root[0] == '\\') root = "Z:" + root;
  env->DirCreate(root.c_str());
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
  for (char& c : name)
    if (c == '/' || c == '\\' || c == ':') c = '_';
  std::string dir = root + "\\" + name + "." + std::to_string(env->TaskId()) + "." + std::to_string(serial++);
  // Process ids repeat (under Wine they are small numbers): clear what an earlier run left.
  RemoveTree(env, dir);
  env->DirCreate(dir.c_str());
  return dir + "\\";
}

std::string ReadFileBytes(const std::string& path) {
  plat::Env* env = plat::CurrentEnv();
  plat::FileHandle h;
  EXPECT_EQ(env->FileOpen(path.c_str(), plat::kAccessRead, plat::kShareDenyNone, plat::kOpenExisting, &h), 0)
      << path;
  std::string out;
  char buf[4096];
  for (;;) {
    std::size_t got = 0;
    if (env->FileRead(h, buf, sizeof buf, &got) != 0 || got == 0) break;
    out.append(buf, got);
  }
  env->FileClose(h);
  return out;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  plat::Env* env = plat::CurrentEnv();
  plat::FileHandle h;
  ASSERT_EQ(env->FileOpen(path.c_str(), plat::kAccessWrite, plat::kShareDenyNone, plat::kCreateAlways, &h), 0)
      << path;
  ASSERT_EQ(plat::WriteAll(h, bytes.data(), bytes.size()), 0);
  env->FileClose(h);
}

}  // namespace kwtest
