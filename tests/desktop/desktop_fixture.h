// Shared set-up of the tests of the portable desktop code: a locked heap with
// the built-in names, fields connected to the formula engine, the desktop's
// side of the model installed over a recording window layer, the font
// table with its default font, and a cell of 8 by 16 pixels. Every test ends
// by clearing the application and checking that the heaps hold what they
// held before it began.
#pragma once

#include <string>

#include "desktop/placement_look.h"
#include "model/app/form.h"
#include "model/values/value_text.h"
#include "model/core/moniker_heap.h"
#include "tests/desktop/fake_windows.h"
#include "tests/model/model_fixture.h"

namespace kwtest {

class DesktopTest : public LockedModelTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A form of cx by cy cells (its window made and placed).
  kw::Moniker Form(const char* name, int cx = 40, int cy = 10);
  kw::Moniker Field(const char* name);
  // A placement of field on form with a format (and places).
  kw::Moniker Place(kw::Moniker form, kw::Moniker field, int x, int y, int cx, int cy,
                    unsigned format = kw::FormatGeneral, unsigned places = 0);
  // A tree for goal: a branch asking field with one conclusion per
  // (condition, conclusion) pair.
  void Tree(kw::Moniker goal, kw::Moniker asked, std::initializer_list<std::pair<const char*, const char*>> branches);
  // A conclusion-only tree: goal = formula.
  void Formula(kw::Moniker goal, const char* formula);

  FakeWindow& WindowOf(kw::Moniker form) { return layer.Of(kw::FormPtr(form)->hWnd); }
  std::string Title(kw::Moniker form) { return WindowOf(form).title; }
  // The open editor control's window (it must exist).
  FakeWindow& Editor();
  // The value of field as General text ("" blank).
  std::string ValueText(kw::Moniker field);
  // Types text into the open edit editor (replacing its text).
  void Type(const std::string& text);
  // Ends the open editor as the key would (Tab, Shift+Tab, Enter).
  void Tab() { Key(9, false); }
  void ShiftTab() { Key(9, true); }
  void Enter() { Key(13, false); }
  void Key(unsigned key, bool shift);

  FakeWindowLayer layer;

 private:
  kw::MemoryCounters baseline_{};
};

}  // namespace kwtest
