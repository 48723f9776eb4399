// The stand-in record manager behind WBTRCALL.DLL: the one call of the
// Btrieve requester over the table files of table_file.h, with position
// blocks, key paths, physical steps, single record locks and owner names.
// Each calling task (the process; tests simulate several) has its own open
// files; processes share tables through the files' byte-range locks.
#pragma once

#include <cstdint>

namespace btrsi {

// The record manager's call: operation (plus a lock bias), the caller's
// 128-byte position block, data buffer with its length (in: the buffer's
// size, out: the bytes returned), key buffer with its length, key number.
// Returns the status.
std::int16_t BtrCall(std::uint16_t op, void* posBlock, void* data, std::uint16_t* dataLength, void* key,
                     std::uint8_t keyLength, std::int8_t keyNumber);

// The calling task's end of use: 0 when it has no file open, else the number
// of its open files (it then resets, which closes them).
std::int16_t Release();

}  // namespace btrsi
