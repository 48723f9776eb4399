/*
 * Turns a form's field placements into a chain of column descriptions. A column starts as text, as
 * wide as the characters its value area can hold, and the placement's format then adjusts type,
 * decimals or width. Where the desktop cannot measure the area, that starting width is 0.
 */
#include "model/app/form_columns.h"

#include <algorithm>
#include <cstring>

#include "model/values/circular_list.h"
#include "model/app/form.h"
#include "model/app/form_desktop.h"
#include "model/core/messages.h"

namespace kw {

namespace {

std::uint16_t ComputedWidth(Moniker form, Moniker placement) {
  const FormDesktopOps* desktop = FormDesktop();
  if (!desktop || !desktop->placementValueSize) return 0;
  int width = 0, height = 0, cxCell = 0, cyCell = 0;
  desktop->placementValueSize(form, placement, &width, &height, &cxCell, &cyCell);
  if (cxCell <= 0 || cyCell <= 0) return 0;
  const int margin = ObjectAlignment(placement) == 1 ? cxCell / 4 : 0;
  // Whole characters per line times whole lines. An area of 81 by 33 pixels with cells of 8 by 16
  // and no margin gives 80 / 8 = 10 and 32 / 16 = 2, so 20. Areas too small for one cell give 0,
  // and the product is capped at 65535.
  const int chars = std::max(0, (width - margin - 1) / cxCell);
  const int lines = std::max(0, (height - 1) / cyCell);
  return static_cast<std::uint16_t>(std::min(chars * lines, 0xFFFF));
}

std::uint16_t WordLength(const char* word) { return word ? static_cast<std::uint16_t>(std::strlen(word)) : 0; }

}  // namespace

ColumnSpec* FormColumnList(Moniker form) {
  ColumnSpec* head = nullptr;
  // Points at the link to fill next, so the first column needs no special case.
  ColumnSpec** tail = &head;
  const FormDesktopOps* desktop = FormDesktop();
  Moniker objects = FormPtr(form)->mkObjects;
  for (Moniker p = MonikerListFirst(&objects); p; p = MonikerListNext(&objects, p)) {
    if (ObjectClassOf(p) != kObjectField || !FormatIsNotButton(ObjectFormat(p))) continue;
    std::uint16_t width = ComputedWidth(form, p);
    auto* column = static_cast<ColumnSpec*>(LocalAllocCounted(sizeof(ColumnSpec)));
    const unsigned places = ObjectPlaces(p);
    column->mkField = ObjectPtr(p)->mkItem;
    column->chType = 'A';
    column->cDecimals = 0;
    switch (ObjectFormat(p)) {
      case FormatDateTime:
        column->chType = 'D';
        break;
      case FormatCurrency:
        column->chType = '$';
        column->cDecimals = static_cast<std::uint16_t>(places);
        break;
      case FormatPercent:
        column->chType = 'N';
        // Two more than shown, because a percentage is a fraction: 12.5% shows one place but 0.125
        // needs three.
        column->cDecimals = static_cast<std::uint16_t>(places + 2);
        break;
      case FormatFixed:
      case FormatFinancial:
        column->chType = 'N';
        column->cDecimals = static_cast<std::uint16_t>(places);
        break;
      case FormatTrueFalse:
        column->chType = 'L';
        // The measured width is replaced by the longer of the two words; a null word counts as 0.
        width = std::max(WordLength(pszYes), WordLength(pszNo));
        break;
      case FormatCheckBoxes:
        // Without a ring or a desktop to measure it, the computed width stands.
        if (ObjectPtr(p)->mkExtra && desktop && desktop->longestCheckItemText)
          width = static_cast<std::uint16_t>(desktop->longestCheckItemText(ObjectPtr(p)->mkExtra));
        break;
      case FormatPicture:
        if (desktop && desktop->pictureTemplateLength)
          width = static_cast<std::uint16_t>(
              desktop->pictureTemplateLength(static_cast<Moniker>(ObjectPtr(p)->mkExtra)));
        break;
      default:
        break;
    }
    column->cchWidth = width;
    *tail = column;
    tail = &column->pNext;
  }
  return head;
}

void FormColumnListFree(ColumnSpec* list) {
  while (list) {
    // Read before the block that holds it is freed.
    ColumnSpec* next = list->pNext;
    LocalFreeCounted(list, sizeof(ColumnSpec));
    list = next;
  }
}

}  // namespace kw
