// Quoted texts and names of the formula language: "..." and '...' with the
// quote character doubled inside.
#pragma once

namespace kw {

// In place: drops the first and the last character of text and turns each
// doubled quoteChar into one. A text shorter than two characters becomes empty.
void Unquote(char* text, char quoteChar);

}  // namespace kw
