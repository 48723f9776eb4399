// The start of the data links: every kind of link registers, the link
// @functions join the formula language, and fields and the application
// file get their view of the links.
#pragma once

namespace kw {

void LinksStart();

}  // namespace kw
