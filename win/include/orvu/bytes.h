// Fixed-width fields of stored and transmitted records, read and written at
// any alignment. Every layer reads such records (resource files, DEVMODEs,
// printer data, streams, font files), so this stands below them all.
#pragma once

#include <cstddef>
#include <cstdint>

inline uint16_t le_Get16(const void *at, size_t off = 0) {
  const auto *p = static_cast<const uint8_t *>(at) + off;
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t le_Get32(const void *at, size_t off = 0) {
  const auto *p = static_cast<const uint8_t *>(at) + off;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void le_Put16(void *at, uint16_t v) {
  auto *p = static_cast<uint8_t *>(at);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void le_Put32(void *at, uint32_t v) {
  auto *p = static_cast<uint8_t *>(at);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void le_Put16(void *at, size_t off, uint16_t v) { le_Put16(static_cast<uint8_t *>(at) + off, v); }
inline void le_Put32(void *at, size_t off, uint32_t v) { le_Put32(static_cast<uint8_t *>(at) + off, v); }

// A field of n bytes (at most 4), as the tables that give each field its
// width store it.
inline uint32_t le_GetN(const void *at, size_t n) {
  const auto *p = static_cast<const uint8_t *>(at);
  uint32_t v = 0;
  for (size_t i = 0; i < n && i < 4; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}
inline void le_PutN(void *at, uint32_t v, size_t n) {
  auto *p = static_cast<uint8_t *>(at);
  for (size_t i = 0; i < n && i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Font files and printer status blocks carry theirs most significant first.
inline uint16_t be_Get16(const void *at, size_t off = 0) {
  const auto *p = static_cast<const uint8_t *>(at) + off;
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t be_Get32(const void *at, size_t off = 0) {
  const auto *p = static_cast<const uint8_t *>(at) + off;
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void be_Put16(void *at, uint16_t v) {
  auto *p = static_cast<uint8_t *>(at);
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void be_Put32(void *at, uint32_t v) {
  auto *p = static_cast<uint8_t *>(at);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
