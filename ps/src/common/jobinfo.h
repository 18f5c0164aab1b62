// The job-information table: 19 fixed items that travel with a PostScript
// job from the rendering plug-in to the spool side, and the growable byte
// buffer of a document.
//
// Serialised form (little-endian):
//    0  4  "KvJI" as a multi-character constant (bytes "IJvK")
//    4  4  version 1
//    8  4  number of records
//   12  4  byte count of the records (total size - 16)
//   16     records: id (4), kind (4), length (4), then length bytes
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/windows.h"

namespace kvps {

constexpr uint32_t kJobInfoSignature = 0x4B764A49;  // "KvJI"
constexpr uint32_t kJobInfoVersion = 1;
constexpr int kJobInfoItems = 19;

enum JobItemKind { kItem16 = 1, kItem32 = 2, kItemBlock = 3, kItemText = 4 };

enum JobItemId {
  kJobId = 1,
  kDocumentName = 2,
  kUserName = 3,
  kPrinterName = 4,
  kHostName = 5,
  kPortName = 6,
  kPagesPerSide = 7,
  kEscapeValue = 8,
  kDocMonJobKey = 9,
  kEscapeText = 10,
  kJobOwnerName = 11,
  kJobOwnerPassword = 12,
  kDmsJobOwner = 13,
  kDmsHostAddress = 14,
  kJobAccount = 15,
  kSecureUserName = 16,
  kSecurePIN = 17,
  kDevmodeDocName = 18,
  kMailAddress = 19,
};

struct JobItemDesc {
  uint32_t id;
  uint32_t kind;
  uint32_t capacity;
  uint32_t offset;  // in the data area
  uint8_t present;
};

class JobInfoTable {
 public:
  JobInfoTable();  // the default table
  JobInfoTable(const JobInfoTable &) = default;
  JobInfoTable &operator=(const JobInfoTable &) = default;

  bool SetText(int id, LPCWSTR text);
  bool SetTextA(int id, const char *text);
  bool SetBytes(int id, const void *data, size_t length);
  bool Set16(int id, uint16_t v) { return KindIs(id, kItem16) && SetBytes(id, &v, 2); }
  bool Set32(int id, uint32_t v) { return KindIs(id, kItem32) && SetBytes(id, &v, 4); }
  bool SetBlock(int id, const void *data) { return KindIs(id, kItemBlock) && SetBytes(id, data, Capacity(id)); }

  uint32_t Get32(int id) const;
  uint16_t Get16(int id) const;
  const char *GetText(int id) const;  // "" unless a present text item
  bool GetTextW(int id, LPWSTR out, size_t outBytes) const;
  const BYTE *GetBlock(int id) const;
  bool IsPresent(int id) const { return Valid(id) && desc_[id].present; }
  uint32_t Capacity(int id) const { return Valid(id) ? desc_[id].capacity : 0; }

  size_t SerializedSize() const;
  // 0 when outSize is smaller than SerializedSize(), else that size.
  size_t Serialize(void *out, size_t outSize) const;
  // Accepts an image of "KvJI" version 1 whose records all lie inside it;
  // a record of an unknown id, of another kind than its item, longer than
  // the item or (text) not ended within its length is skipped. A refused
  // image changes nothing.
  bool ApplyImage(const void *image, size_t size);

 private:
  static bool Valid(int id) { return id >= 1 && id <= kJobInfoItems; }
  bool KindIs(int id, uint32_t kind) const { return Valid(id) && desc_[id].kind == kind; }
  uint32_t Length(int id) const;

  static constexpr size_t kDataSize = 2159;
  uint32_t totalSize_;
  JobItemDesc desc_[kJobInfoItems + 1];
  BYTE data_[kDataSize];
};

// Grows by doubling from the capacity it is made with; the storage comes at
// the first append.
class ByteBuffer {
 public:
  explicit ByteBuffer(uint32_t capacity) : capacity_(capacity) {}
  ~ByteBuffer();
  ByteBuffer(const ByteBuffer &) = delete;
  ByteBuffer &operator=(const ByteBuffer &) = delete;

  bool Append(const void *data, size_t length);
  void Clear() { used_ = 0; }
  const BYTE *Data() const { return data_; }
  uint32_t Size() const { return used_; }
  uint32_t Capacity() const { return capacity_; }

 private:
  BYTE *data_ = nullptr;
  uint32_t capacity_;
  uint32_t used_ = 0;
};

}  // namespace kvps
