// PCL XL data-type encoders. Each element (tag and value bytes) is composed
// in a small local buffer and handed to the sink in one write.
#include "render/xl/xlenc.h"

#include "render/xl/xltags.h"

#include <cstring>

namespace {

// A short element under construction.
struct Element {
  // The appenders do not check for space. The longest element built here takes 9 bytes (a tag and
  // two reals, or a tag and four 16-bit values); a longer one must still fit this buffer.
  BYTE b[24];
  DWORD n = 0;
  Element& u8(BYTE v) {
    b[n++] = v;
    return *this;
  }
  Element& u16(WORD v) {
    // Shifting makes the byte order independent of the host: 0x1234 goes out as 34 12.
    b[n++] = static_cast<BYTE>(v);
    b[n++] = static_cast<BYTE>(v >> 8);
    return *this;
  }
  Element& u32(DWORD v) {
    for (int i = 0; i < 4; ++i) b[n++] = static_cast<BYTE>(v >> (8 * i));
    return *this;
  }
  // The IEEE bit pattern is sent as an integer, low byte first: 1.0 is 0x3F800000 and becomes 00
  // 00 80 3F.
  Element& r32(FLOAT v) { return u32(xl_realBits(v)); }
  int send(XlOutput* out) const { return xl_write(out, b, n); }
};

bool fitsUByte(SHORT v) { return v >= 0 && v <= 255; }

int arrayHeader(XlOutput* out, BYTE tag, DWORD count) {
  if (count > XL_ARRAY_MAX) return -1;
  Element e;
  e.u8(tag);
  // The count is itself a tagged value in the smallest type that holds it: 200 takes a ubyte,
  // while 300 takes a uint16 with the bytes 2C 01.
  if (count < 256)
    e.u8(xl::kUByte).u8(static_cast<BYTE>(count));
  else
    e.u8(xl::kUInt16).u16(static_cast<WORD>(count));
  return e.send(out);
}

// 16-bit elements go out low byte first whatever the host's order, in chunks.
template <typename T>
int array16(XlOutput* out, BYTE tag, const T* data, DWORD count) {
  // The loop below emits exactly two bytes per element, so a wider type would be cut off without
  // notice.
  static_assert(sizeof(T) == 2);
  // Arguments are checked before the header goes out, so a refused call leaves nothing in the
  // stream. A count of 0 is valid and sends the header alone.
  if (count > XL_ARRAY_MAX || (count && !data)) return -1;
  if (arrayHeader(out, tag, count)) return -1;
  BYTE chunk[512];
  DWORD done = 0;
  while (done < count) {
    DWORD n = count - done;
    // The buffer holds 256 elements, so an array of 600 goes out in writes of 256, 256 and 88.
    if (n > sizeof chunk / 2) n = sizeof chunk / 2;
    for (DWORD i = 0; i < n; ++i) {
      WORD v = static_cast<WORD>(data[done + i]);
      chunk[2 * i] = static_cast<BYTE>(v);
      chunk[2 * i + 1] = static_cast<BYTE>(v >> 8);
    }
    // The header has already announced the full count, so after a failure here the stream holds an
    // incomplete array and the call cannot simply be repeated.
    if (xl_write(out, chunk, 2 * n)) return -1;
    done += n;
  }
  return 0;
}

}  // namespace

DWORD xl_realBits(FLOAT v) {
  static_assert(sizeof(FLOAT) == sizeof(DWORD));
  DWORD bits;
  // Copying the bytes reads the bit pattern without breaking the aliasing rules, as a pointer cast
  // would.
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

int xl_tag(XlOutput* out, BYTE tag) { return Element().u8(tag).send(out); }

int xl_attribute(XlOutput* out, WORD id) {
  if (id < 256) return Element().u8(xl::kAttrUByte).u8(static_cast<BYTE>(id)).send(out);
  return Element().u8(xl::kAttrUInt16).u16(id).send(out);
}

int xl_data_ubyte(XlOutput* out, BYTE v) { return Element().u8(xl::kUByte).u8(v).send(out); }
int xl_data_uint16(XlOutput* out, WORD v) { return Element().u8(xl::kUInt16).u16(v).send(out); }
int xl_data_uint32(XlOutput* out, DWORD v) { return Element().u8(xl::kUInt32).u32(v).send(out); }
int xl_data_sint16(XlOutput* out, SHORT v) {
  // The cast keeps the two's complement bits: -2 becomes 0xFFFE and goes out as FE FF.
  return Element().u8(xl::kSInt16).u16(static_cast<WORD>(v)).send(out);
}
int xl_data_real32(XlOutput* out, FLOAT v) { return Element().u8(xl::kReal32).r32(v).send(out); }

int xl_data_ubyte_xy(XlOutput* out, BYTE x, BYTE y) {
  return Element().u8(xl::kUByteXy).u8(x).u8(y).send(out);
}
int xl_data_uint16_xy(XlOutput* out, WORD x, WORD y) {
  return Element().u8(xl::kUInt16Xy).u16(x).u16(y).send(out);
}
int xl_data_sint16_xy(XlOutput* out, SHORT x, SHORT y) {
  return Element().u8(xl::kSInt16Xy).u16(static_cast<WORD>(x)).u16(static_cast<WORD>(y)).send(out);
}
int xl_data_real32_xy(XlOutput* out, FLOAT x, FLOAT y) {
  return Element().u8(xl::kReal32Xy).r32(x).r32(y).send(out);
}

int xl_data_ubyte_box(XlOutput* out, BYTE x1, BYTE y1, BYTE x2, BYTE y2) {
  return Element().u8(xl::kUByteBox).u8(x1).u8(y1).u8(x2).u8(y2).send(out);
}
int xl_data_sint16_box(XlOutput* out, SHORT x1, SHORT y1, SHORT x2, SHORT y2) {
  Element e;
  e.u8(xl::kSInt16Box);
  for (SHORT v : {x1, y1, x2, y2}) e.u16(static_cast<WORD>(v));
  return e.send(out);
}

int xl_data_s16or8_xy(XlOutput* out, SHORT x, SHORT y) {
  // One tag covers both values, so a single value outside 0 to 255 widens the pair: (10, 200)
  // takes 3 bytes, (10, 300) takes 5.
  if (fitsUByte(x) && fitsUByte(y))
    return xl_data_ubyte_xy(out, static_cast<BYTE>(x), static_cast<BYTE>(y));
  return xl_data_sint16_xy(out, x, y);
}

int xl_data_s16or8_box(XlOutput* out, SHORT x1, SHORT y1, SHORT x2, SHORT y2) {
  // The same choice for four corners: 5 bytes when all fit, otherwise 9. One negative coordinate
  // is enough to force the wide form.
  if (fitsUByte(x1) && fitsUByte(y1) && fitsUByte(x2) && fitsUByte(y2))
    return xl_data_ubyte_box(out, static_cast<BYTE>(x1), static_cast<BYTE>(y1),
                             static_cast<BYTE>(x2), static_cast<BYTE>(y2));
  return xl_data_sint16_box(out, x1, y1, x2, y2);
}

int xl_data_ubyte_array_hdr(XlOutput* out, DWORD count) {
  // The caller owes exactly count bytes after this header. They may come in several
  // xl_data_ubyte_array_data calls, as long as the sizes add up.
  return arrayHeader(out, xl::kUByteArray, count);
}

int xl_data_ubyte_array_data(XlOutput* out, const BYTE* data, DWORD count) {
  // The limit is tested per call; the total against the header is not tracked.
  if (count > XL_ARRAY_MAX) return -1;
  return xl_write(out, data, count);
}

int xl_data_ubyte_array(XlOutput* out, const BYTE* data, DWORD count) {
  if (count > XL_ARRAY_MAX || (count && !data)) return -1;
  if (xl_data_ubyte_array_hdr(out, count)) return -1;
  return xl_data_ubyte_array_data(out, data, count);
}

int xl_data_uint16_array(XlOutput* out, const WORD* data, DWORD count) {
  return array16(out, xl::kUInt16Array, data, count);
}

int xl_data_sint16_array(XlOutput* out, const SHORT* data, DWORD count) {
  return array16(out, xl::kSInt16Array, data, count);
}

int xl_embeddeddata_hdr(XlOutput* out, DWORD length) {
  // The tag tells the reader how wide the length is: 255 goes out as one byte, 256 as the four
  // bytes 00 01 00 00.
  if (length < 256)
    return Element().u8(xl::kEmbeddedDataByte).u8(static_cast<BYTE>(length)).send(out);
  return Element().u8(xl::kEmbeddedData).u32(length).send(out);
}

int xl_embeddeddata_data(XlOutput* out, const BYTE* data, DWORD length) {
  return xl_write(out, data, length);
}

int xl_embeddeddata(XlOutput* out, const BYTE* data, DWORD length) {
  // Missing data is refused before the header, which would otherwise promise bytes that never
  // follow.
  if (length && !data) return -1;
  if (xl_embeddeddata_hdr(out, length)) return -1;
  return xl_embeddeddata_data(out, data, length);
}

// This and the following xlput functions write bare values with no type tag, so they belong where
// the reader already knows the layout. Inside a tagged array or embedded data, their bytes count
// towards the announced length.
int xlputubyte(XlOutput* out, BYTE v) { return Element().u8(v).send(out); }
int xlputuint16(XlOutput* out, WORD v) { return Element().u16(v).send(out); }
int xlputuint32(XlOutput* out, DWORD v) { return Element().u32(v).send(out); }
int xlputreal32(XlOutput* out, FLOAT v) { return Element().r32(v).send(out); }
int xlputbulkdata(XlOutput* out, const BYTE* data, DWORD count) { return xl_write(out, data, count); }
