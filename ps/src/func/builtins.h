// The Functions both PostScript deliverables build: the job header's
// state, the document monitor's switch and the property records.
#pragma once

#include "function.h"

namespace kvps {

// Property record: one line of 8-bit text,
//   "%KVPS PROPERTY owner=<word> name=<word> type=BINARY size=<decimal> data=<hex>" CR LF
// with two upper-case hexadecimal digits per byte, high nibble first.
constexpr char kPropertyPrefix[] = "%KVPS PROPERTY ";
constexpr size_t kPropertyWordMax = 80;

struct PropertyRecord {
  char owner[kPropertyWordMax + 1];
  char name[kPropertyWordMax + 1];
  DWORD type;
  DWORD size;
  BYTE *data;  // MemBlock; the caller frees it
};

class PropertyHandler : public RenderingFunction {
 public:
  HRESULT GetName(const char **name) override {
    if (!name) return E_INVALIDARG;
    *name = "PropertyHandler";
    return S_OK;
  }
  HRESULT SerializeState() override { return S_OK; }

  HRESULT WriteProperty(const char *owner, const char *name, DWORD type, DWORD size, const void *data);
  // Parses one record from the first length bytes of text. E_FAIL for a
  // malformed record (bad head, a size beyond the digits there, a digit
  // outside "0123456789ABCDEF"), E_OUTOFMEMORY when the data block cannot
  // be had (also for size 0). end: where the record's line ends (past its
  // CR LF); truncated: the text ended before the record did (when inside
  // the digits, end is where they start and out->size the bytes owed).
  static HRESULT ReadProperty(const char *text, size_t length, PropertyRecord *out, size_t *end = nullptr,
                              bool *truncated = nullptr);
  static bool IsProperty(const void *buffer, size_t length);
  // The byte of two digits, or -1 for a character that is not a digit.
  static int HexToByte(const char *text);
  static char *ByteToHex(char *out, BYTE b);
};

class JclHandler : public RenderingFunction {
 public:
  HRESULT Initialize(RenderingSystem *rs) override;
  HRESULT GetName(const char **name) override {
    if (!name) return E_INVALIDARG;
    *name = "JclHandler";
    return S_OK;
  }
  HRESULT SerializeState() override;
  HRESULT RestoreState(const BYTE *data, DWORD size) override;

  bool ctrlDAfter() const { return ctrlDAfter_; }
  bool noHeader() const { return noHeader_; }

 protected:
  bool ctrlDAfter_ = false;
  bool noHeader_ = false;
};

class DocumentMonitor : public RenderingFunction {
 public:
  HRESULT Initialize(RenderingSystem *rs) override;
  HRESULT GetName(const char **name) override {
    if (!name) return E_INVALIDARG;
    *name = "DocumentMonitor";
    return S_OK;
  }
  HRESULT SerializeState() override { return S_OK; }
};

}  // namespace kvps
