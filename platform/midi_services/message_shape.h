#pragma once

#include <cstddef>
#include <cstdint>

namespace tembrix::midisys {

// Bytes of a short message (status byte included) as its status byte implies; 0 for a byte that
// cannot begin one (a data byte, 0xF0 and 0xF7, which belong to system exclusive).
int shortMessageLength(int status);

// A short message whose length matches its status and whose data bytes are below 0x80.
bool isWellFormedShort(const uint8_t* bytes, std::size_t n);

// Bytes packed little-endian: byte i in bits 8i to 8i+7.
uint32_t packShort(const uint8_t* bytes, std::size_t n);

}  // namespace tembrix::midisys
