// How a field placement looks and is edited: its format and display
// attributes as read from the FormObject, or those of the Scratchpad.
#pragma once

#include <cstdint>

#include "model/core/moniker_heap.h"

namespace kw {

struct FontEntry;

// The Scratchpad's own format marker: check items when the field's values
// fit as check items, else a Selection List.
constexpr unsigned kFormatScratchpad = 12;

struct PlacementLook {
  unsigned format = 0;
  unsigned places = 0;
  unsigned alignment = 0;
  unsigned border = 0;     // left 1, right 2, top 4, bottom 8
  unsigned lineStyle = 0;  // 0 to 3
  bool displayName = false;
  bool noOverride = false;
  bool noTree = false;
  const FontEntry* font = nullptr;
  std::uintptr_t control = 0;  // check items or button, while the form is shown
  Moniker picture = 0;         // a Picture placement's picture string
};

PlacementLook LookOf(Moniker placement);
// The Scratchpad: its marker format, left aligned, the name shown, the default font.
PlacementLook ScratchpadLook();
// The format an editor and the painter act on: the marker is Check Boxes
// when check items were made, else Selection List; Check Boxes without
// check items is Selection List.
unsigned ResolveFormat(unsigned format, std::uintptr_t checkItems);

}  // namespace kw
