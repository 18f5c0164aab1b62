// Drives the PCL XL writers with arbitrary arguments, as the spool side does
// with values taken from the stream, and checks that what they write is
// always a well-formed stream.
#include "render/xl/xlop.h"
#include "tests/render/xl/xlreader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr FLOAT kFarthest = 8388608.0f;  // 2^23 device units

struct Input {
  const uint8_t* p;
  size_t n;
  template <typename T>
  T take() {
    T v{};
    size_t k = n < sizeof v ? n : sizeof v;
    std::memcpy(&v, p, k);
    p += k;
    n -= k;
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  XlMemorySink sink;
  XlStateCache cache;
  xl_initcgs(&cache);
  XlOutput out;
  xl_output_initMemory(&out, &sink, (in.take<BYTE>() & 1) ? XL_SIDE_SPOOL : XL_SIDE_RENDERER,
                       &cache);
  for (int step = 0; step < 64 && in.n; ++step) {
    switch (in.take<BYTE>() % 10) {
      case 0: {
        FLOAT m[6];
        for (FLOAT& f : m) f = in.take<FLOAT>();
        // The translation as far as case 1's origins (NaN stays NaN).
        for (int k = 4; k < 6; ++k)
          if (std::fabs(m[k]) > kFarthest) m[k] = std::copysign(kFarthest, m[k]);
        xl_setcoordinate(&out, m);
        break;
      }
      case 1:
        // At most 2^23 device units: one SetPageOrigin per 32,767 of them,
        // so a far origin still takes many steps without every input
        // writing tens of thousands of operators.
        xl_setpageorigin_long(&out, in.take<LONG>() >> (8 + in.take<BYTE>() % 24), 0);
        break;
      case 2:
        xl_setpagerotation(&out, in.take<SHORT>());
        break;
      case 3: {
        XlConvXform c{in.take<SHORT>(), in.take<SHORT>(), in.take<SHORT>(), in.take<FLOAT>(),
                      in.take<FLOAT>()};
        xl_set_convctm(&out, &c);
        xl_restore_convctm(&out, &c);
        break;
      }
      case 4: {
        char type[8] = {};
        XlBeginPageArgs a{in.take<BYTE>(), in.take<SHORT>(), in.take<SHORT>(), in.take<FLOAT>(),
                          in.take<FLOAT>(), in.take<BYTE>(), type, in.take<SHORT>(),
                          in.take<SHORT>(), in.take<SHORT>(), in.take<SHORT>()};
        for (int i = 0; i < 7; ++i) type[i] = static_cast<char>(in.take<BYTE>());
        xl_beginpage(&out, &a);
        break;
      }
      case 5: {
        BYTE name[120];
        DWORD len = in.take<BYTE>() % sizeof name;
        for (DWORD i = 0; i < len; ++i) name[i] = in.take<BYTE>();
        xl_SetFont(&out, name, len, in.take<FLOAT>(), in.take<WORD>());
        break;
      }
      case 6: {
        WORD codes[8];
        SHORT adv[8];
        DWORD n = in.take<BYTE>() % 8;
        for (DWORD i = 0; i < n; ++i) codes[i] = in.take<WORD>(), adv[i] = in.take<SHORT>();
        BYTE which = in.take<BYTE>();
        xl_Text(&out, codes, n, (which & 1) ? adv : nullptr, (which & 2) ? adv : nullptr);
        break;
      }
      case 7: {
        BYTE d[300];
        DWORD len = in.take<WORD>() % sizeof d;
        std::memset(d, 0x55, len);
        xl_ReadChar(&out, in.take<WORD>(), d, len);
        break;
      }
      case 8:
        xl_SetCharScale(&out, in.take<FLOAT>(), in.take<FLOAT>());
        xl_SetCharShear(&out, in.take<FLOAT>(), in.take<FLOAT>());
        break;
      default:
        xl_initcgs(&cache);
        break;
    }
  }
  auto r = xltest::readXl(sink.bytes, xltest::ReadMode::Operators);
  if (!r.ok) std::abort();
  return 0;
}
