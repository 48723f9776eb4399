// Windows-1252 text inside the programs, code page 437 in OEM files: conversion,
// case and comparison through fixed tables, identical in every build, in place
// of the system's AnsiToOem, AnsiUpper, lstrcmp, lstrcmpi and IsCharAlphaNumeric.
#pragma once

#include <cstddef>

namespace plat {

unsigned char AnsiToOemChar(unsigned char c);
unsigned char OemToAnsiChar(unsigned char c);
// Convert n bytes (or up to and including the NUL when n is omitted); src may be dst.
void AnsiToOem(const char* src, char* dst);
void OemToAnsi(const char* src, char* dst);
void AnsiToOemBuff(const char* src, char* dst, std::size_t n);
void OemToAnsiBuff(const char* src, char* dst, std::size_t n);

unsigned char CharUpper(unsigned char c);
unsigned char CharLower(unsigned char c);
// Upper- or lower-case a text in place; return it.
char* StrUpper(char* s);
char* StrLower(char* s);
// ASCII-only upper case, for paths.
char* StrUpperAscii(char* s);

bool IsCharAlpha(unsigned char c);
bool IsCharAlphaNumeric(unsigned char c);
bool IsCharUpper(unsigned char c);
bool IsCharLower(unsigned char c);

// Dictionary order: letters by their base letter (case and accents ignored),
// then accents, then case (lower before upper); digits before letters, other
// characters before digits. Zero only for identical texts. Sign of the result.
int TextCompare(const char* a, const char* b);
// As TextCompare without the case step: zero exactly when both texts are equal
// after CharUpper of every byte.
int TextCompareNoCase(const char* a, const char* b);
// Zero exactly when the first n bytes are equal after CharUpper (stops at a NUL).
int TextCompareNoCaseN(const char* a, const char* b, std::size_t n);

}  // namespace plat
