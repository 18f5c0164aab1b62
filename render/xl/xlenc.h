// PCL XL data-type encoders, attribute, tag and embedded-data writers, and
// the raw writers. Every writer returns 0 when all its bytes were taken and
// -1 at the first refused write; what went out before stays out.
//
// Reals are IEEE single precision, low byte first; the renderer converts its
// engine reals to FLOAT before calling.
#pragma once

#include "render/xl/xlout.h"

// Arrays carry a 16-bit element count on the wire.
inline constexpr DWORD XL_ARRAY_MAX = 0xFFFF;

int xl_tag(XlOutput* out, BYTE tag);
int xl_attribute(XlOutput* out, WORD id);

int xl_data_ubyte(XlOutput* out, BYTE v);
int xl_data_uint16(XlOutput* out, WORD v);
int xl_data_uint32(XlOutput* out, DWORD v);
int xl_data_sint16(XlOutput* out, SHORT v);
int xl_data_real32(XlOutput* out, FLOAT v);
int xl_data_ubyte_xy(XlOutput* out, BYTE x, BYTE y);
int xl_data_uint16_xy(XlOutput* out, WORD x, WORD y);
int xl_data_sint16_xy(XlOutput* out, SHORT x, SHORT y);
int xl_data_real32_xy(XlOutput* out, FLOAT x, FLOAT y);
int xl_data_ubyte_box(XlOutput* out, BYTE x1, BYTE y1, BYTE x2, BYTE y2);
int xl_data_sint16_box(XlOutput* out, SHORT x1, SHORT y1, SHORT x2, SHORT y2);
// The byte forms when every value lies in 0..255, else the signed 16-bit ones.
int xl_data_s16or8_xy(XlOutput* out, SHORT x, SHORT y);
int xl_data_s16or8_box(XlOutput* out, SHORT x1, SHORT y1, SHORT x2, SHORT y2);

// Array writers refuse (-1, nothing written) more than XL_ARRAY_MAX elements,
// and elements without data.
int xl_data_ubyte_array_hdr(XlOutput* out, DWORD count);
int xl_data_ubyte_array_data(XlOutput* out, const BYTE* data, DWORD count);
int xl_data_ubyte_array(XlOutput* out, const BYTE* data, DWORD count);
int xl_data_uint16_array(XlOutput* out, const WORD* data, DWORD count);
int xl_data_sint16_array(XlOutput* out, const SHORT* data, DWORD count);

int xl_embeddeddata_hdr(XlOutput* out, DWORD length);
int xl_embeddeddata_data(XlOutput* out, const BYTE* data, DWORD length);
int xl_embeddeddata(XlOutput* out, const BYTE* data, DWORD length);

int xlputubyte(XlOutput* out, BYTE v);
int xlputuint16(XlOutput* out, WORD v);
int xlputuint32(XlOutput* out, DWORD v);
int xlputreal32(XlOutput* out, FLOAT v);
int xlputbulkdata(XlOutput* out, const BYTE* data, DWORD count);

// The IEEE bits of a real as the wire carries them.
DWORD xl_realBits(FLOAT v);
