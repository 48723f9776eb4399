/*
 * Holds the desktop and font tables as two separate pointers, so either can be installed or
 * removed without the other.
 */
#include "model/app/form_desktop.h"

namespace kw {

namespace {
const FormDesktopOps* g_desktop = nullptr;
const FormFontOps* g_fonts = nullptr;
}  // namespace

void SetFormDesktopOps(const FormDesktopOps* ops) { g_desktop = ops; }
void SetFormFontOps(const FormFontOps* ops) { g_fonts = ops; }
const FormDesktopOps* FormDesktop() { return g_desktop; }
const FormFontOps* FormFonts() { return g_fonts; }

}  // namespace kw
