// Runs a sequence of registry calls read from the input: paths and names
// with separators and case pairs, every value type, buffers of every size in
// both forms, deletions under open handles, the user switching between an
// administrator and not. Buffers are exactly the size passed, so any write
// or read past them is caught.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/scratch.h"
#include "win/host.h"
#include "win/registry/hostreg.h"
#include "win/windows.h"
#include "win/winreg.h"

namespace {

// Each input is decoded as a small program: every step takes an operation byte, then a handle
// byte, then a name, and last the operands of that operation. The keys opened so far stay in a
// short list that later steps draw from, so calls meet handles whose keys may already be deleted.
// The registry root is made once per process and shared by all inputs. Each input therefore closes
// its handles and empties the registry before it returns, and the target aborts if either leaves
// something behind.
struct In {
  const uint8_t *p;
  size_t n;
  uint8_t Byte() {
    // Exhausted input reads as zeros, so a step cut off midway still runs with defined operands.
    if (!n) return 0;
    --n;
    return *p++;
  }
};

const char16_t kAlphabet[] = u"aAbB\\\u00E9\u00C9\u0161\u0160x\u4E00";

std::u16string Name(In &in) {
  size_t len = in.Byte() % 12;
  std::u16string s;
  for (size_t i = 0; i < len; ++i) {
    uint8_t b = in.Byte();
    // The divisor leaves out the terminating null, giving 11 characters: byte 15 picks index 4,
    // the backslash. Bytes from 200 up become 0xD8C8 to 0xD8FF, high surrogates that never get a
    // low half.
    s += b < 200 ? kAlphabet[b % (sizeof kAlphabet / 2 - 1)] : char16_t(0xD800 + b);
  }
  return s;
}

std::string Ansi(const std::u16string &w) {
  std::string s;
  // Keeps the low byte of each unit; a zero low byte, as in U+4E00, becomes 'z' because a null
  // would end the name early at c_str().
  for (char16_t c : w) s += char(c & 0xFF ? c & 0xFF : 'z');
  return s;
}

// A buffer of the size the input asks for, or none.
struct Buf {
  std::vector<uint8_t> b;
  bool none = false;
  explicit Buf(In &in) {
    uint8_t s = in.Byte();
    // Byte 255 means no buffer, though b still gets 15 bytes (255 % 40). Callers must test none
    // and pass a null count as well.
    none = s == 255;
    b.resize(s % 40);
  }
  // An empty buffer also gives null, but its count pointer is still passed, which makes the call a
  // size query.
  uint8_t *data() { return none ? nullptr : (b.empty() ? nullptr : b.data()); }
  DWORD size() const { return DWORD(b.size()); }
};

const REGSAM kSams[] = {KEY_READ, KEY_WRITE, KEY_ALL_ACCESS, KEY_SET_VALUE, KEY_CREATE_SUB_KEY, DELETE,
                        MAXIMUM_ALLOWED, 0};
const HKEY kRoots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CLASSES_ROOT};

std::string g_dir;

void Setup() {
  if (!g_dir.empty()) return;
  // fsync on a RAM disk costs next to nothing.
  g_dir = fuzzscratch::Dir("orvu-regfuzz");
  if (g_dir.empty() || !HostSetRoot(g_dir.c_str())) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Setup();
  In in{data, size};
  std::vector<HKEY> hs;
  auto pick = [&](In &i) -> HKEY {
    uint8_t b = i.Byte();
    // With three open handles, byte 100 picks hs[1]; with none open, it picks kRoots[0].
    if (hs.empty() || b < 64) return kRoots[b % 4];
    return hs[b % hs.size()];
  };
  // An earlier input may have ended as administrator.
  HostSetUser(u"fuzz", FALSE);
  for (int step = 0; step < 64 && in.n; ++step) {
    uint8_t op = in.Byte() % 13;
    HKEY h = pick(in);
    std::u16string name = Name(in);
    switch (op) {
      case 0:
      case 1: {
        HKEY out = nullptr;
        REGSAM sam = kSams[in.Byte() % 8];
        LONG e = op == 0 ? RegCreateKeyExW(h, name.c_str(), 0, nullptr, 0, sam, nullptr, &out, nullptr)
                         : RegOpenKeyExA(h, Ansi(name).c_str(), 0, sam, &out);
        // At most eight handles are kept; a further one is closed at once so that the final handle
        // count can still reach zero.
        if (!e && hs.size() < 8) hs.push_back(out);
        else if (!e) RegCloseKey(out);
        break;
      }
      case 2:
        if (!hs.empty()) {
          size_t i = in.Byte() % hs.size();
          RegCloseKey(hs[i]);
          // Dropped from the list so that it is neither picked again nor closed twice.
          hs.erase(hs.begin() + long(i));
        }
        break;
      case 3:
      case 4: {
        DWORD type = in.Byte() % 12;
        std::vector<uint8_t> v(in.Byte() % 48);
        for (auto &c : v) c = in.Byte();
        if (op == 3)
          RegSetValueExW(h, name.c_str(), 0, type, v.empty() ? nullptr : v.data(), DWORD(v.size()));
        else
          RegSetValueExA(h, Ansi(name).c_str(), 0, type, v.empty() ? nullptr : v.data(), DWORD(v.size()));
        break;
      }
      case 5:
      case 6: {
        Buf b(in);
        DWORD cb = b.size(), type;
        if (op == 5)
          RegQueryValueExW(h, name.c_str(), nullptr, &type, b.data(), b.none ? nullptr : &cb);
        else
          RegQueryValueExA(h, Ansi(name).c_str(), nullptr, &type, b.data(), b.none ? nullptr : &cb);
        break;
      }
      case 7: {
        DWORD idx = in.Byte() % 4, cch = in.Byte() % 8;
        // At least one element, so the pointer is valid even when the count passed is 0.
        std::vector<char16_t> w(cch ? cch : 1);
        std::vector<char> a(cch ? cch : 1);
        FILETIME ft;
        DWORD c1 = cch, c2 = cch;
        RegEnumKeyExW(h, idx, reinterpret_cast<LPWSTR>(w.data()), &c1, nullptr, nullptr, nullptr, &ft);
        RegEnumKeyExA(h, idx, a.data(), &c2, nullptr, nullptr, nullptr, &ft);
        break;
      }
      case 8: {
        DWORD idx = in.Byte() % 4, cch = in.Byte() % 8;
        Buf b(in);
        std::vector<char16_t> w(cch ? cch : 1);
        std::vector<char> a(cch ? cch : 1);
        DWORD c1 = cch, cb = b.size(), type;
        RegEnumValueW(h, idx, reinterpret_cast<LPWSTR>(w.data()), &c1, nullptr, &type, b.data(),
                      b.none ? nullptr : &cb);
        // The wide call may have overwritten both counts, so they are set again for the ANSI call.
        c1 = cch;
        cb = b.size();
        RegEnumValueA(h, idx, a.data(), &c1, nullptr, &type, b.data(), b.none ? nullptr : &cb);
        break;
      }
      case 9:
        switch (in.Byte() % 4) {
          case 0: RegDeleteKeyW(h, name.c_str()); break;
          // An empty name becomes a null subkey, which asks for everything below h to be deleted.
          case 1: RegDeleteTreeW(h, name.empty() ? nullptr : name.c_str()); break;
          case 2: RegDeleteValueW(h, name.c_str()); break;
          default: RegDeleteKeyA(h, Ansi(name).c_str()); break;
        }
        break;
      case 10: {
        DWORD n[6];
        FILETIME ft;
        WCHAR cls[4];
        // 0 to 4, never more than cls holds.
        DWORD cch = in.Byte() % 5;
        RegQueryInfoKeyW(h, cls, &cch, nullptr, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], nullptr, &ft);
        break;
      }
      case 11:
        HostSetUser(u"fuzz", in.Byte() & 1);
        break;
      default:
        RegFlushKey(h);
        break;
    }
  }
  for (HKEY h : hs) RegCloseKey(h);
  // Start the next input from an empty registry, with nothing kept of this
  // one's reads (they would answer the next).
  if (HostRegistryEmpty() != ERROR_SUCCESS) abort();
  if (HostRegistryHandleCount() != 0) abort();
  return 0;
}
