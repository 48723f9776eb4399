// The copy step: every file that KWFILES.LST names is copied from the source
// folder to the target folder, KWMASTER.EXE under the name KANDEL.EXE, each
// keeping its source's time stamp. The step stops at the first failure or
// when the user cancels, and never writes over the file it copies from.
#pragma once

#include <string>

namespace inst {

struct CopyHooks {
  // Handles waiting messages; true when the user has cancelled.
  bool (*pump)(void* ctx);
  // Shows what is being copied ("Copying file NAME").
  void (*show)(void* ctx, const std::string& text);
  void* ctx;
};

enum class CopyResult { kDone, kCancelled, kFailed };

// What failed: a string id (302 to 305, 300) and the file name for its %s.
struct CopyError {
  unsigned id = 0;
  std::string name;
};

// source and target end with a backslash. masterOnly: the source folder is
// the target and holds KWMASTER.EXE, so that only KANDEL.EXE is written.
CopyResult CopyFiles(const std::string& source, const std::string& target, bool masterOnly,
                     const CopyHooks& hooks, CopyError* error);

}  // namespace inst
