#include <gtest/gtest.h>

#include "links/btrieve/btrieve_binding.h"
#include "tests/links/btrieve/standin_modules.h"
#include "tests/model/model_fixture.h"

namespace {

using namespace btr;

class BtrieveBindingTest : public kwtest::LockedModelTest {
 protected:
  void SetUp() override {
    LockedModelTest::SetUp();
    modules.Install();
  }
  void TearDown() override {
    modules.Uninstall();
    LockedModelTest::TearDown();
  }
  std::vector<unsigned> BoxIds() {
    std::vector<unsigned> ids;
    for (const plat::BoxRecord& b : env.boxes()) ids.push_back(b.id);
    return ids;
  }
  btrtest::StandinModules modules;
};

TEST_F(BtrieveBindingTest, TheFirstUseProbesOnceAndTheNextCallLoadsAgain) {
  EXPECT_TRUE(kw::StartBtrieve());
  EXPECT_EQ(modules.loads, (std::vector<std::string>{"WBTRCALL.DLL", "WBTRVDEF.DLL"}));
  EXPECT_EQ(modules.unloads, 2);  // the probe leaves them unloaded
  EXPECT_TRUE(kw::StartBtrieve());
  EXPECT_EQ(modules.loads.size(), 2u);
  std::uint16_t h;
  // The open fails for want of the folder, yet it has loaded both libraries again, 2 + 2 loads.
  // The unload below then takes the unloads from 2 to 4.
  EXPECT_EQ(kw::BtrOpenDictionary("Z:\\NOWHERE\\AT\\ALL", &h), kStatusFileNotFound);
  EXPECT_EQ(modules.loads.size(), 4u);
  // An unload with files still open resets them first.
  EXPECT_EQ(kw::UnloadBtrieve(), 0);
  EXPECT_EQ(modules.unloads, 4);
}

TEST_F(BtrieveBindingTest, ALibraryThatCannotBeLoadedFailsEveryCallUntilAnUnload) {
  modules.refuseName = "WBTRVDEF.DLL";
  EXPECT_FALSE(kw::StartBtrieve());
  EXPECT_FALSE(kw::StartBtrieve());  // not probed again
  std::uint16_t h;
  EXPECT_EQ(kw::BtrOpenDictionary("Z:\\", &h), -1);
  EXPECT_EQ(kw::BtrCall(kOpReset, nullptr, nullptr, nullptr, nullptr, 0, 0), -1);
  // The record manager stayed loaded; nothing was tried again once the load failed.
  EXPECT_EQ(modules.loads, (std::vector<std::string>{"WBTRCALL.DLL", "WBTRVDEF.DLL"}));
  modules.refuseName.clear();
  // The library could be loaded now, but the earlier failure still stands.
  EXPECT_EQ(kw::BtrCall(kOpReset, nullptr, nullptr, nullptr, nullptr, 0, 0), -1);
  kw::ShowBtrieveError(-1);
  EXPECT_EQ(BoxIds(), std::vector<unsigned>{3450});
}

TEST_F(BtrieveBindingTest, RealModeSaysWhyOnceThenEveryUseFails) {
  env.SetWinFlags(plat::kWfPmode);  // neither standard nor enhanced
  EXPECT_EQ(kw::LoadBtrieveDlls(), -1);
  EXPECT_EQ(kw::LoadBtrieveDlls(), -1);
  EXPECT_EQ(BoxIds(), std::vector<unsigned>{3599});
  EXPECT_TRUE(modules.loads.empty());
  // The boxes are not cleared in between, so the list still starts with the 3599 of the first
  // load.
  kw::ShowBtrieveError(kw::BtrCall(kOpReset, nullptr, nullptr, nullptr, nullptr, 0, 0));
  EXPECT_EQ(BoxIds(), (std::vector<unsigned>{3599, 3450}));
}

TEST_F(BtrieveBindingTest, StatusesShowTheirOwnTextOrTheGeneralOne) {
  struct Case {
    int status;
    unsigned id;
    const char* text;
  };
  // A status with a text of its own shows box 3500 + status, as 9 gives 3509. The others share box
  // 3500, with the number put into the text.
  const Case cases[] = {
      {9, 3509, "End-Of-File."},
      {84, 3584, "Record Locked."},
      {98, 3598, "Internal Transaction Error."},
      {33, 3500, "Btrieve Error 33."},
      {66, 3500, "Btrieve Error 66."},
      {79, 3500, "Btrieve Error 79."},
      {89, 3500, "Btrieve Error 89."},
      {150, 3500, "Btrieve Error 150."},
  };
  for (const Case& c : cases) {
    env.ClearBoxes();
    kw::ShowBtrieveError(c.status);
    ASSERT_EQ(env.boxes().size(), 1u) << c.status;
    EXPECT_EQ(env.boxes()[0].id, c.id);
    EXPECT_EQ(env.boxes()[0].text, c.text);
  }
  EXPECT_GE(env.beeps(), 8);
}

}  // namespace
