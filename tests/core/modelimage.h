// A model-file image built in memory: the header and the printer-information
// keys, each key empty unless a test gives its bytes.
#pragma once

#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "ddd.h"

namespace utiltest {

struct ModelImage {
  std::string model = "Laser X-2/S";
  std::string linked;  // bare linked-file name, none by default
  DWORD format = 0x1600;
  std::map<DWORD, std::vector<BYTE>> keys;  // encoded key bytes (counts included)

  static std::vector<BYTE> U32(DWORD v) { return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; }
  // A key of the "16-bit count, then items" form.
  static std::vector<BYTE> Counted(const std::vector<DWORD> &items) {
    std::vector<BYTE> b = {BYTE(items.size()), BYTE(items.size() >> 8)};
    for (DWORD v : items) {
      auto u = U32(v);
      b.insert(b.end(), u.begin(), u.end());
    }
    return b;
  }

  std::vector<BYTE> Build() const {
    std::vector<BYTE> img(DDD_HEADER_SIZE, 0);
    const char version[] = "X:1.0.0";
    memcpy(&img[DDD_OFF_VERSION], version, sizeof version - 1);
    ddd_EncodeFormatVersion(format, &img[DDD_OFF_FORMAT]);
    memcpy(&img[DDD_OFF_MODEL], model.data(), model.size() < 63 ? model.size() : 63);
    memcpy(&img[DDD_OFF_LINKED], linked.data(), linked.size() < 63 ? linked.size() : 63);
    for (const DDD_KEYDEF &row : def_PrinterInfo) {
      if (row.key == DDD_KEY_END) break;
      auto it = keys.find(row.key);
      if (it != keys.end()) {
        img.insert(img.end(), it->second.begin(), it->second.end());
      } else if (row.count == 0) {
        img.insert(img.end(), {0, 0});
      } else if (row.itemSize) {
        img.insert(img.end(), size_t(row.count) * row.itemSize, 0);
      } else {
        for (WORD i = 0; i < row.count; ++i) img.insert(img.end(), {0, 0});
      }
    }
    return img;
  }
};

// An open pair over images; closed at the end of the scope.
struct OpenModel {
  DDDFILE main{}, linked{};
  WORD rc;
  explicit OpenModel(const ModelImage &m, const ModelImage *linkedImage = nullptr) {
    auto a = m.Build();
    std::vector<BYTE> b = linkedImage ? linkedImage->Build() : std::vector<BYTE>();
    rc = ddd_OpenImage(a.data(), a.size(), linkedImage ? b.data() : nullptr, b.size(), &main, &linked);
  }
  ~OpenModel() {
    if (rc == DDD_OK) ddd_CloseFile(&main, &linked);
  }
};

}  // namespace utiltest
