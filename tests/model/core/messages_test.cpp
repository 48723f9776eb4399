// Messages: the start-up loading, the built-in words, boxes and their
// formatting cuts, menu texts, dialogs that cannot be created, the internal
// error and the fatal exit with its clean-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "model/values/date_serial.h"
#include "model/formula/function_table.h"
#include "model/core/messages.h"
#include "model/core/run_dialog.h"
#include "tests/model/model_fixture.h"

using namespace kw;
using kwtest::FailingMemory;

namespace {

// Drives the message functions against a test environment that records boxes, beeps and owner
// windows and hands back queued answers. A message id leads to a loaded text, which is formatted,
// cut to its buffer and shown in a box. The tests begin with the strings loaded; those that need
// the state before start-up call StringsResetForTest, after which StringsInit has to run again
// before messages work. Menu calls and dialogs go through functions the tests install and then
// take out again. Paths that end the program run as death tests, which match the exit code and
// what was written to stderr.
class MessagesTest : public kwtest::ModelTest {};

TEST_F(MessagesTest, StartUpLoadsTheWordsMonthsAndFunctionNames) {
  struct Word {
    const char* text;
    const char* expected;
  } words[] = {{pszYes, "Yes"},        {pszNo, "No"},
               {pszOtherwise, "Otherwise"}, {pszEmpty, "Empty"},
               {pszFieldNamePrompt, "&Field Name"}, {pszFormNamePrompt, "&Form Name"},
               {pszFalse, "FALSE"},    {pszTrue, "TRUE"},
               {pszNA, "NA"},          {pszErr, "ERR"}};
  for (const Word& w : words) {
    ASSERT_NE(w.text, nullptr) << w.expected;
    EXPECT_STREQ(w.text, w.expected);
  }
  // Months are indexed by their number, 1 to 12, with an unnamed row on either side.
  EXPECT_STREQ(MonthTable[1].pszName, "January");
  EXPECT_STREQ(MonthTable[12].pszName, "December");
  EXPECT_STREQ(MonthTable[9].pszAbbrev, "Sep");
  EXPECT_EQ(MonthTable[0].pszName, nullptr);
  EXPECT_EQ(MonthTable[13].pszName, nullptr);
  EXPECT_EQ(FunctionTable[0].pszName, nullptr);
  EXPECT_STREQ(FunctionTable[1].pszName, "@INT");
  EXPECT_STREQ(FunctionTable[34].pszName, "@CHAR");
  EXPECT_STREQ(FunctionTable[69].pszName, "@BTRVOPEN");
  EXPECT_EQ(FunctionTable[70].pszName, nullptr) << "the terminating row stays unnamed";
  EXPECT_TRUE(env.boxes().empty());
  EXPECT_TRUE(StringsInit()) << "a second start-up reloads without harm";
  EXPECT_STREQ(pszYes, "Yes");
}

TEST_F(MessagesTest, BuiltinWordsByIdAndALocalStringIsCutTo39) {
  EXPECT_STREQ(GetBuiltinWord(1501), "Yes");
  EXPECT_STREQ(GetBuiltinWord(1503), "No");
  EXPECT_STREQ(GetBuiltinWord(1506), "Otherwise");
  EXPECT_STREQ(GetBuiltinWord(1515), "FALSE");
  EXPECT_STREQ(GetBuiltinWord(1516), "TRUE");
  EXPECT_STREQ(GetBuiltinWord(1517), "NA");
  EXPECT_STREQ(GetBuiltinWord(1518), "ERR");
  // An id that is not a built-in word gives null, even when it lies between two that are, so
  // callers must check before using the result.
  for (StringId other : {1507u, 1508u, 1509u, 1502u, 0u}) EXPECT_EQ(GetBuiltinWord(other), nullptr) << other;
  // The 39 characters end right after "Cannot". The caller owns the returned block and has to free
  // it.
  char* s = LoadStringLocal(3100);  // "Exceeded internal memory limit.  Cannot continue."
  EXPECT_EQ(std::string(s), std::string("Exceeded internal memory limit.  Cannot continue.").substr(0, 39));
  LocalFreeRaw(s);
  // An unknown id still gives a block of its own, holding an empty string, which needs freeing
  // like any other.
  char* missing = LoadStringLocal(1);
  ASSERT_NE(missing, nullptr);
  EXPECT_STREQ(missing, "");
  LocalFreeRaw(missing);
}

TEST_F(MessagesTest, StartUpFailuresShowTheirMessageWithoutABeep) {
  // Block sizes (with the local header): buffers 272 and 528, words 57,
  // @function names at most 30.
  struct Case {
    // Each range refuses one kind of block: from 256 up the two buffers, 41 to 100 the 57-byte
    // words while the buffers still succeed, and up to 40 the function names.
    std::size_t failFrom, failTo;
    StringId id;
    const char* text;
  } cases[] = {
      {256, SIZE_MAX, 1600, "Can't Allocate Error String Buffer"},
      {41, 100, 1601, "Can't Allocate Local String Memory"},
      {0, 40, 1602, "Can't Allocate BuiltIn String Buffer"},
  };
  for (const Case& c : cases) {
    StringsResetForTest();
    env.ClearBoxes();
    FailingMemory::Install(1000, c.failFrom, c.failTo);
    EXPECT_FALSE(StringsInit()) << c.id;
    // Taken out before the checks, because a failing ASSERT would leave the test with allocations
    // still being refused.
    FailingMemory::Remove();
    ASSERT_EQ(env.boxes().size(), 1u) << c.id;
    EXPECT_EQ(env.boxes()[0].id, c.id);
    EXPECT_EQ(env.boxes()[0].text, c.text);
    EXPECT_EQ(env.boxes()[0].style, plat::kBoxIconExclamation);
    EXPECT_EQ(env.beeps(), 0);
  }
  StringsResetForTest();
  EXPECT_TRUE(StringsInit()) << "a later start-up with memory succeeds";
}

TEST_F(MessagesTest, ShowMessageBeepsFormatsAndBoxesWithTheOwner) {
  int owner = 0;
  hMsgOwnerWnd = &owner;
  EXPECT_EQ(ShowMessage(3800, 32, "DATA.DBF"), plat::kIdOk);
  // The owner is a global, so it is cleared before the local it points to goes away.
  hMsgOwnerWnd = nullptr;
  ASSERT_EQ(env.boxes().size(), 1u);
  EXPECT_EQ(env.boxes()[0].id, 3800u);
  EXPECT_EQ(env.boxes()[0].text, "DOS Error 32 While Opening File DATA.DBF.");
  EXPECT_EQ(env.boxes()[0].caption, "Kandelwick");
  EXPECT_EQ(env.boxes()[0].style, plat::kBoxIconExclamation);
  EXPECT_EQ(env.lastOwner, &owner);
  EXPECT_EQ(env.beeps(), 1);
}

TEST_F(MessagesTest, AMissingTextShowsNothingAndAnswersCancel) {
  EXPECT_EQ(ShowMessage(1, "x"), plat::kIdCancel);
  EXPECT_EQ(env.beeps(), 1) << "the beep comes first";
  EXPECT_EQ(AskMessage(2, plat::kBoxYesNo), plat::kIdCancel);
  EXPECT_TRUE(env.boxes().empty());
  // A missing text leaves the buffer alone, so a caller that reads it afterwards must have put
  // something valid there first.
  char out[16] = "untouched";
  FormatString(1, out, sizeof out);
  EXPECT_STREQ(out, "untouched");
}

TEST_F(MessagesTest, AskMessageTakesTheCallersStyleAndAnswer) {
  env.QueueAnswer(plat::kIdYes);
  EXPECT_EQ(AskMessage(3802, plat::kBoxYesNoCancel | plat::kBoxIconQuestion, "A.KWD"), plat::kIdYes);
  ASSERT_EQ(env.boxes().size(), 1u);
  EXPECT_EQ(env.boxes()[0].style, plat::kBoxYesNoCancel | plat::kBoxIconQuestion);
  EXPECT_EQ(env.boxes()[0].text, "File A.KWD Not Found.");
  EXPECT_EQ(env.beeps(), 0);
  // The queued Yes was used up by the box before, so this one gets the plain OK.
  EXPECT_EQ(ShowMessageText("engine text"), plat::kIdOk);
  EXPECT_EQ(env.boxes()[1].text, "engine text");
  EXPECT_EQ(env.boxes()[1].style, plat::kBoxIconExclamation);
  EXPECT_EQ(env.beeps(), 0);
}

TEST_F(MessagesTest, FormattedTextsAreCutWhateverTheArgument) {
  std::string longName(2000, 'N');
  ShowMessage(3802, longName.c_str());
  ASSERT_EQ(env.boxes().size(), 1u);
  // 511 characters and the terminating null fill 512 bytes.
  EXPECT_EQ(env.boxes()[0].text.size(), 511u);
  EXPECT_EQ(env.boxes()[0].text.substr(0, 8), "File NNN");

  // The size includes the terminating null: 20 leaves 19 characters, "File " and 14 times "N", and
  // 2 leaves a single one.
  struct Case {
    std::size_t size;
    const char* expected;
  } cases[] = {
      {1000, nullptr},  // clamped to 255: 254 characters
      {256, nullptr},
      {20, "File NNNNNNNNNNNNNN"},
      {2, "F"},
  };
  for (const Case& c : cases) {
    char out[300];
    std::fill(std::begin(out), std::end(out), '#');
    FormatString(3802, out, c.size, longName.c_str());
    if (c.expected) {
      EXPECT_STREQ(out, c.expected) << c.size;
    } else {
      EXPECT_EQ(std::string(out).size(), 254u) << c.size;
      // The 254 characters and their null end at out[254], so this is the first byte that must
      // keep its filling.
      EXPECT_EQ(out[255], '#') << "nothing written past the clamped size";
    }
  }
  // Sizes 1 and 0 leave no room for any of the text: out stays as it was.
  for (std::size_t size : {1, 0}) {
    char untouched[4] = "abc";
    FormatString(3802, untouched, size, "x");
    EXPECT_STREQ(untouched, "abc") << size;
  }
}

TEST_F(MessagesTest, ATextCutInsideAConversionDropsThePartialConversion) {
  // 3800 is "DOS Error %d While Opening File %s."; cut to 10 characters the
  // format ends in "%": the conversion is dropped, not handed to the formatter.
  char out[12];
  FormatString(3800, out, 12, 5, "X");
  EXPECT_STREQ(out, "DOS Error ");
  char wider[14];
  // The format is cut before the values go in. Size 14 keeps 13 characters of it, "DOS Error %d ",
  // which become the 12 of "DOS Error 5 ". Cutting the finished text instead would have left "DOS
  // Error 5 W".
  FormatString(3800, wider, 14, 5, "X");
  EXPECT_STREQ(wider, "DOS Error 5 ");
}

struct MenuCall {
  void* menu;
  unsigned id;
  std::string text;
};
// Global because the recorder's functions are static and have no object to keep the calls in.
std::vector<MenuCall> g_menuCalls;
int g_editMenu = 0;

TEST_F(MessagesTest, MenuTextsGoThroughTheDesktopsMenuCalls) {
  struct Recorder {
    static void Set(void* menu, unsigned id, const char* text) { g_menuCalls.push_back({menu, id, text}); }
    static void* Edit() { return &g_editMenu; }
  };
  MenuOps ops = {Recorder::Set, Recorder::Edit};
  SetMenuOps(&ops);
  int sysMenu = 0;
  MenuSetItemText(&sysMenu, 0xF010, 1550);
  // No menu is passed for the undo text: it comes from the installed Edit function, hence
  // &g_editMenu in the record.
  MenuSetUndoText(7, 1554);
  MenuSetUndoText(7, 1561);
  // Must come before ops goes out of scope, as it is a local.
  SetMenuOps(nullptr);
  MenuSetUndoText(7, 1555);  // no desktop: nothing to change
  ASSERT_EQ(g_menuCalls.size(), 3u);
  EXPECT_EQ(g_menuCalls[0].menu, &sysMenu);
  EXPECT_EQ(g_menuCalls[0].id, 0xF010u);
  EXPECT_EQ(g_menuCalls[0].text, "&Move\tCtrl+F7");
  EXPECT_EQ(g_menuCalls[1].menu, &g_editMenu);
  EXPECT_EQ(g_menuCalls[1].id, 7u);
  EXPECT_EQ(g_menuCalls[1].text, "&Undo Cut\tAlt+Bksp");
  EXPECT_EQ(g_menuCalls[2].text, "&Undo \tAlt+Bksp");
}

TEST_F(MessagesTest, ADialogThatCannotBeCreatedShows3103AndCountsAsCancel) {
  int owner = 0;
  struct Dialogs {
    static std::intptr_t Fail(void*, const char*, void*, void*) { return -1; }
    // Results 7 and 0 both have to come back from RunDialog unchanged.
    static std::intptr_t Ok(void*, const char* name, void*, void*) { return name[0] == 'F' ? 7 : 0; }
  };
  SetDialogBoxFn(Dialogs::Ok);
  EXPECT_EQ(RunDialog(nullptr, "FIELDNAME", &owner, nullptr), 7);
  EXPECT_EQ(RunDialog(nullptr, "VALUE", &owner, nullptr), 0);
  EXPECT_TRUE(env.boxes().empty());
  // A function that returns -1 and no function at all are treated alike. Both give 0, so the
  // caller cannot tell them from a dialog that itself returned 0.
  for (DialogBoxFn fn : {DialogBoxFn(Dialogs::Fail), DialogBoxFn(nullptr)}) {
    SetDialogBoxFn(fn);
    env.ClearBoxes();
    EXPECT_EQ(RunDialog(nullptr, "FIELDNAME", &owner, nullptr), 0);
    ASSERT_EQ(env.boxes().size(), 1u);
    EXPECT_EQ(env.boxes()[0].id, 3103u);
    EXPECT_EQ(env.boxes()[0].text,
              "Dangerously low system resources - close other applications before continuing.");
    EXPECT_EQ(env.boxes()[0].style, plat::kBoxSystemModal | plat::kBoxIconHand);
    EXPECT_EQ(env.lastOwner, &owner);
  }
  // One beep for each failed dialog: ClearBoxes empties the boxes but leaves this count.
  EXPECT_EQ(env.beeps(), 2);
  SetDialogBoxFn(nullptr);
}

TEST_F(MessagesTest, UpperAndLowerCaseInPlace) {
  // The accented letter lies outside ASCII, so converting only a to z would fail here. An array is
  // needed because the text is changed in place.
  char s[] = "abc\xe9";
  EXPECT_EQ(StrUpper(s), s);
  EXPECT_STREQ(s, "ABC\xc9");
  EXPECT_STREQ(StrLower(s), "abc\xe9");
}

using MessagesDeathTest = MessagesTest;

TEST_F(MessagesDeathTest, InternalErrorShowsTheCodeAndEndsWithExitCode1) {
  int mainWnd = 0;
  hMainWnd = &mainWnd;
  // The statement runs in a child process, so the test itself goes on and has to reset hMainWnd.
  // The pattern expects a backslash followed by a letter in the text, not a real line break or
  // tab.
  EXPECT_EXIT(InternalError(42, 522), ::testing::ExitedWithCode(1),
              "box 1519 style 0x30: Internal error encountered\\. Please report the following error "
              "code:\\\\n\\\\t42-522-V-1\\.0");
  hMainWnd = nullptr;
}

TEST_F(MessagesDeathTest, FatalMessageBeepsShowsAndExits) {
  // The text comes straight from the caller and not from a string id, so the box carries id 0.
  EXPECT_EXIT(
      {
        FatalMessage("gone");
      },
      ::testing::ExitedWithCode(1), "box 0 style 0x30: gone");
}

TEST_F(MessagesDeathTest, StringBuffersUsedBeforeStartUpEndTheProgram) {
  StringsResetForTest();
  // The message asked for is replaced by 1603, which has to be shown without the very buffers it
  // reports on.
  EXPECT_EXIT(ShowMessage(3802, "x"), ::testing::ExitedWithCode(1), "box 1603 style 0x30: String Handler Not Initialized");
}

// Writes to stderr because that is the stream death tests match.
void Mark(const char* step) { std::fprintf(stderr, "[%s]", step); }

TEST_F(MessagesDeathTest, FatalExitCleansUpInOrderOnce) {
  EXPECT_EXIT(
      {
        // Installed out of order: the steps still run engine first, menus last.
        SetFatalCleanup(FatalCleanupStep::kMenus, [] { Mark("menus"); });
        SetFatalCleanup(FatalCleanupStep::kFonts, [] { Mark("fonts"); });
        SetFatalCleanup(FatalCleanupStep::kEngine, [] { Mark("engine"); });
        SetFatalCleanup(FatalCleanupStep::kGdiObjects, [] { Mark("gdi"); });
        SetFatalCleanup(FatalCleanupStep::kBtrieve, [] { Mark("btrieve"); });
        FatalExit();
      },
      ::testing::ExitedWithCode(1), "^\\[engine\\]\\[btrieve\\]\\[fonts\\]\\[gdi\\]\\[menus\\]$");
  // The steps installed above existed only in that child process, so just the fonts step is set
  // here. The anchors in the pattern rule out any further output.
  EXPECT_EXIT(
      {
        SetFatalCleanup(FatalCleanupStep::kFonts, [] { Mark("fonts"); });
        FatalExit();
      },
      ::testing::ExitedWithCode(1), "^\\[fonts\\]$")
      << "steps nobody installed are skipped";
}

TEST_F(MessagesDeathTest, AFailureInsideTheCleanUpEndsAtOnce) {
  // Without the guard the second FatalExit would run the clean-up again and
  // recurse until the stack runs out.
  EXPECT_EXIT(
      {
        SetFatalCleanup(FatalCleanupStep::kEngine, [] { Mark("engine"); });
        SetFatalCleanup(FatalCleanupStep::kFonts, [] {
          Mark("fonts");
          // Shows its box and then asks for the fatal exit a second time, from inside the
          // clean-up. The program ends there: the engine step is not repeated, and the menus step,
          // still to come, is given up.
          InternalError(1, 2);
        });
        SetFatalCleanup(FatalCleanupStep::kMenus, [] { Mark("menus"); });
        FatalExit();
      },
      ::testing::ExitedWithCode(1), "^\\[engine\\]\\[fonts\\]box 1519 style 0x30: .*1-2-V-1\\.0\n$");
}

}  // namespace
