/*
 * Collects a placement's format, attributes and font into one PlacementLook, or fills one with the
 * Scratchpad's fixed values. The format may still be a wish at that point; ResolveFormat settles
 * it once the check items are known to exist or not.
 */
#include "desktop/placement_look.h"

#include "desktop/font_table.h"
#include "model/app/form.h"

namespace kw {

PlacementLook LookOf(Moniker placement) {
  PlacementLook look;
  look.format = ObjectFormat(placement);
  look.places = ObjectPlaces(placement);
  look.alignment = ObjectAlignment(placement);
  look.border = ObjectBorder(placement);
  look.lineStyle = ObjectLineStyle(placement);
  const FormObject* o = ObjectPtr(placement);
  look.displayName = (o->wAttr & kObjDisplayName) != 0;
  look.noOverride = (o->wAttr & kObjNoOverride) != 0;
  look.noTree = (o->wAttr & kObjNoTree) != 0;
  look.font = o->pFont;
  // A Picture placement's extra word holds its picture string, not a control.
  look.control = look.format == FormatPicture ? 0 : o->mkExtra;
  look.picture = look.format == FormatPicture ? static_cast<Moniker>(o->mkExtra) : 0;
  return look;
}

PlacementLook ScratchpadLook() {
  PlacementLook look;
  look.format = kFormatScratchpad;
  look.displayName = true;
  look.font = pDefaultFont;
  return look;
}

unsigned ResolveFormat(unsigned format, std::uintptr_t checkItems) {
  // The marker, 12, never comes out of here: a nonzero checkItems gives FormatCheckBoxes, and 0
  // gives FormatSelectionList.
  if (format == kFormatScratchpad) return checkItems ? FormatCheckBoxes : FormatSelectionList;
  if (format == FormatCheckBoxes && !checkItems) return FormatSelectionList;
  return format;
}

}  // namespace kw
