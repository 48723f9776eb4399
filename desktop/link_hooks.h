// The places where the forms call the data links, which are not built yet.
// Without links nothing is open, so there is nothing to close, and the open
// document is served to no DDE partner. When the links land, their own
// functions replace these and the callers call them directly.
#pragma once

namespace kw::hooks {

inline void CloseAllAsciiLinks() {}
inline void CloseAllDatabaseLinks(bool /*unload*/) {}
inline void AddDdeTopic(const char* /*document*/) {}
inline void RemoveDdeTopic(const char* /*document*/) {}
inline bool ConfirmDdeDocumentClose(const char* /*document*/) { return true; }

}  // namespace kw::hooks
