#include "desktop/shell_state.h"

#include "desktop/window_layer.h"
#include "model/core/messages.h"

namespace kw {

ShellState gShell;

namespace {
WindowLayer* g_layer = nullptr;
}  // namespace

void SetWindowLayer(WindowLayer* layer) { g_layer = layer; }

WindowLayer& Windows() {
  // The forms reach the windows only once the desktop has installed its layer.
  if (!g_layer) InternalError(62, 14);
  return *g_layer;
}

}  // namespace kw
