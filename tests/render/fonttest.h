// Device-font fixtures: XFM blocks built field by field, models of font
// records compiled from source, and a device block over them with its own
// heap. Private because the sample model's two sound fonts cannot show
// damaged, short or unusual font records; the sample's own fonts are
// tested over kmtest's fixtures.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "ddd.h"
#include "render/devfont.h"
#include "render/fontsel.h"
#include "core/km/kmplat.h"
#include "render/pdev.h"
#include "tests/support/hosttest.h"
#include "tools/dddc.h"
#include "win/windows.h"

namespace fonttest {

using Bytes = std::vector<BYTE>;

// The defaults make a complete record, so a test sets just the fields it is about and calls Build,
// which leaves the struct unchanged.
struct Xfm {
  std::string face = "Test Sans";
  std::string family = "Test Sans";
  BYTE pitchFamily = 0x21;  // swiss, variable
  BYTE charSet = 0;
  BYTE italic = 0, underline = 0, strikeOut = 0;
  WORD weight = 400;
  SHORT ascent = 800, intLead = 100, extLead = 150;
  SHORT avg = 0, maxWidth = 900;
  BYTE first = 0x20, last = 0x7E, dflt = 0x1F, brk = 0;
  std::vector<SHORT> widths;  // empty: no table
  std::vector<std::pair<std::string, SHORT>> kerns;  // two characters and the amount
  std::string fontId = "12";
  std::vector<SHORT> etm = std::vector<SHORT>(26, 0);
  // Leaves the block out with offset 0; an etm of zeros is still written.
  bool noEtm = false;
  // Extended tables; none when all three are empty.
  std::vector<std::vector<WORD>> defaults;                     // {first, last, width}
  // Needs at least one width per area: Build stores first + count - 1 as the last code, which for
  // an empty list falls before the first.
  std::vector<std::pair<WORD, std::vector<SHORT>>> areas;      // first, widths
  std::vector<std::pair<WORD, SHORT>> pairs;                   // ascending codes

  Bytes Build() const {
    // Stored offsets count from byte 6, behind the leading word and the total size, so the face
    // right after the 87 fixed bytes gets offset 81. An offset of 0 marks a table that is absent.
    constexpr DWORD kFixed = 87, kHead = 6;
    Bytes b(kFixed, 0);
    auto at = [&] { return static_cast<DWORD>(b.size() - kHead); };
    auto put16 = [&](Bytes &o, DWORD pos, WORD v) {
      // Writing past the end grows the buffer, which is what lets app16 and app32 append by
      // writing at the current size. Positions here are absolute, unlike the stored offsets.
      if (o.size() < pos + 2) o.resize(pos + 2);
      o[pos] = static_cast<BYTE>(v), o[pos + 1] = static_cast<BYTE>(v >> 8);
    };
    auto put32 = [&](Bytes &o, DWORD pos, DWORD v) {
      put16(o, pos, static_cast<WORD>(v));
      put16(o, pos + 2, static_cast<WORD>(v >> 16));
    };
    auto app16 = [&](WORD v) { put16(b, static_cast<DWORD>(b.size()), v); };
    auto app32 = [&](DWORD v) { put32(b, static_cast<DWORD>(b.size()), v); };
    DWORD faceAt = at();
    for (char c : face) b.push_back(static_cast<BYTE>(c));
    b.push_back(0);
    // The family gets no offset of its own; it can be reached just by passing the face's NUL, so
    // the two must stay adjacent.
    for (char c : family) b.push_back(static_cast<BYTE>(c));
    b.push_back(0);
    DWORD etmAt = 0;
    if (!noEtm) {
      etmAt = at();
      for (SHORT v : etm) app16(static_cast<WORD>(v));
    }
    DWORD widthAt = 0;
    if (!widths.empty()) {
      widthAt = at();
      for (SHORT v : widths) app16(static_cast<WORD>(v));
    }
    DWORD kernAt = 0;
    if (!kerns.empty()) {
      kernAt = at();
      app16(static_cast<WORD>(kerns.size()));
      for (auto &k : kerns) {
        b.push_back(static_cast<BYTE>(k.first[0]));
        b.push_back(static_cast<BYTE>(k.first[1]));
        app16(static_cast<WORD>(k.second));
      }
    }
    DWORD idAt = at();
    for (char c : fontId) b.push_back(static_cast<BYTE>(c));
    b.push_back(0);
    DWORD extAt = 0;
    if (!defaults.empty() || !areas.empty() || !pairs.empty()) {
      extAt = at();
      DWORD e = static_cast<DWORD>(b.size());
      // The 18-byte header is reserved before its tables and filled in at the end, when their
      // offsets are known. Its place is kept as an index and not a pointer because the appends may
      // move the buffer.
      b.resize(b.size() + 18, 0);
      DWORD defAt = 0, areaAt = 0, pairAt = 0;
      if (!defaults.empty()) {
        defAt = at();
        app16(static_cast<WORD>(defaults.size()));
        for (auto &d : defaults)
          for (WORD v : d) app16(v);
      }
      std::vector<DWORD> arrays;
      for (auto &a : areas) {
        // The width arrays go before the area list because its records store their offsets.
        arrays.push_back(at());
        for (SHORT v : a.second) app16(static_cast<WORD>(v));
      }
      if (!areas.empty()) {
        areaAt = at();
        app32(0);
        app16(static_cast<WORD>(areas.size()));
        for (size_t i = 0; i < areas.size(); ++i) {
          app16(areas[i].first);
          // The last code is inclusive: three widths from 0x100 cover 0x100 to 0x102.
          app16(static_cast<WORD>(areas[i].first + areas[i].second.size() - 1));
          app32(arrays[i]);
        }
      }
      if (!pairs.empty()) {
        pairAt = at();
        app16(static_cast<WORD>(pairs.size()));
        for (auto &p : pairs) {
          app16(p.first);
          app16(static_cast<WORD>(p.second));
        }
      }
      put32(b, e + 6, defAt);
      put32(b, e + 10, areaAt);
      put32(b, e + 14, pairAt);
    }
    put16(b, 0, 0x100);
    // The total size is taken here because nothing is appended after this point.
    put32(b, 2, static_cast<DWORD>(b.size()));
    put16(b, 10, 600);
    put16(b, 12, 300);
    put16(b, 14, static_cast<WORD>(ascent));
    put16(b, 16, static_cast<WORD>(intLead));
    put16(b, 18, static_cast<WORD>(extLead));
    b[20] = italic, b[21] = underline, b[22] = strikeOut;
    put16(b, 23, weight);
    b[25] = charSet;
    b[30] = pitchFamily;
    put16(b, 31, static_cast<WORD>(avg));
    put16(b, 33, static_cast<WORD>(maxWidth));
    b[35] = first, b[36] = last, b[37] = dflt, b[38] = brk;
    put32(b, 45, faceAt);
    put32(b, 59, etmAt);
    put32(b, 63, widthAt);
    put32(b, 71, kernAt);
    put32(b, 79, idAt);
    put32(b, 83, extAt);
    return b;
  }
};

inline std::string Hex(const Bytes &b) {
  std::string s;
  char t[3];
  for (BYTE c : b) {
    snprintf(t, sizeof t, "%02x", c);
    s += t;
  }
  return s;
}

// The installed-family list file: its count (off by delta) and the names.
inline Bytes FamilyList(const std::u16string &names, int delta = 0) {
  DWORD n = static_cast<DWORD>(names.size() * 2);
  // The count is in bytes. A negative delta wraps in the unsigned sum and still subtracts: 24 and
  // -2 store 22, while the names are written in full.
  DWORD stored = n + delta;
  Bytes b(4);
  memcpy(b.data(), &stored, 4);
  const BYTE *s = reinterpret_cast<const BYTE *>(names.data());
  b.insert(b.end(), s, s + n);
  return b;
}

inline constexpr const char16_t *kFamilyListPath = u"C:\\WINDOWS\\system32\\kvxttpcl.tmp";

inline bool WriteHostFile(LPCWSTR path, const Bytes &b) {
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD w = 0;
  // A short write counts as failure too, and the handle is closed either way.
  bool ok = WriteFile(h, b.data(), static_cast<DWORD>(b.size()), &w, nullptr) && w == b.size();
  CloseHandle(h);
  return ok;
}

// One font record of a compiled model.
struct FontRec {
  std::string name;
  std::string second;  // empty: none
  Bytes xfm;
  std::string xlName = "TestFont";
  int symbolSet = 277;
  bool values = true;
};

inline std::string ModelSource(const std::vector<FontRec> &fonts) {
  std::string s = "file \"T.DDD\" version \"T:1.2.3\" model \"Test\" format 0x1600\n";
  int id = 1;
  for (const auto &f : fonts) {
    // Fonts are numbered from 1 in list order. Names are pasted between the quotes as they stand,
    // so they must not contain a quote.
    s += "font " + std::to_string(id++) + " { name = \"" + f.name + "\" second = " +
         (f.second.empty() ? std::string("none") : "\"" + f.second + "\"") + " substitutes = [] texts = [] metrics = hex\"" +
         Hex(f.xfm) + "\" flag = 0 values = [";
    if (f.values) s += "str \"" + f.xlName + "\", word " + std::to_string(f.symbolSet);
    s += "] }\n";
  }
  return s;
}

// A device over a compiled model, with its own heap; no printer.
class FontDevice : public hosttest::HostTest {
 protected:
  void TearDown() override {
    Close();
    HostTest::TearDown();
  }
  // One device at a time: an earlier one is closed first, and the pointer returned belongs to the
  // fixture and ends with the next Open or Close. Null comes with a failure already recorded, so
  // the caller has to stop.
  PDEV *Open(const std::vector<FontRec> &fonts) {
    Close();
    std::vector<dddc::OutputFile> out;
    std::string err;
    if (!dddc::Compile(ModelSource(fonts), ".", &out, &err) || out.empty()) {
      ADD_FAILURE() << err;
      return nullptr;
    }
    const auto &m = out[0].bytes;
    const auto *l = out.size() > 1 ? &out[1].bytes : nullptr;
    if (ddd_OpenImage(m.data(), m.size(), l ? l->data() : nullptr, l ? l->size() : 0, &main_, &linked_) != DDD_OK) {
      ADD_FAILURE() << "model does not open";
      return nullptr;
    }
    // Zeroed memory leaves the members not set below at 0 or null.
    p_ = static_cast<PDEV *>(calloc(1, sizeof(PDEV)));
    p_->signature = p_->signatureEnd = PDEV_SIGNATURE;
    p_->printerData = static_cast<BYTE *>(calloc(1, 8192));
    p_->heap = HEAPCREATE();
    p_->dddMain = &main_;
    p_->dddLinked = &linked_;
    p_->model = FINFO{&main_, &linked_, nullptr};
    return p_;
  }
  void Close() {
    if (p_) {
      // The heap goes first since its handle lives in the device block.
      HEAPDESTROY(p_->heap);
      free(p_->printerData);
      free(p_);
      p_ = nullptr;
    }
    // Kept outside the branch above so that the files are closed even when no device was made.
    // Clearing them and p_ makes a second Close do nothing.
    if (main_.isOpen || linked_.isOpen) ddd_CloseFile(&main_, &linked_);
    main_ = DDDFILE{};
    linked_ = DDDFILE{};
  }
  DDDFILE main_{}, linked_{};
  PDEV *p_ = nullptr;
};

}  // namespace fonttest
