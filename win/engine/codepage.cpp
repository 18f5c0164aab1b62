// Code-page conversions of the engine, over the kernel's converters. The
// N forms count bytes on both sides and always use the ANSI code page.
#include "eng.h"
#include "win/windows.h"

// Converts text between code pages and UTF-16 with every length counted in bytes, while the kernel
// converters count UTF-16 units on the wide side; hence the halving and doubling. The two N
// functions shorten a result that does not fit and report the bytes written through an optional
// pointer. The other two return the byte count, or -1 on failure. Output gets no terminator of its
// own, because lengths are passed explicitly.
void EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString, ULONG *BytesInUnicodeString,
                            PCHAR MultiByteString, ULONG BytesInMultiByteString) {
  // Stays 0 when a buffer is missing or empty or the conversion fails, so the caller gets a
  // defined count in each case.
  ULONG done = 0;
  ULONG cap = MaxBytesInUnicodeString / 2;
  if (UnicodeString && MultiByteString && cap && BytesInMultiByteString) {
    ULONG in = BytesInMultiByteString > 0x7FFFFFFF ? 0x7FFFFFFF : BytesInMultiByteString;
    int n = MultiByteToWideChar(GetACP(), 0, MultiByteString, int(in), UnicodeString, int(cap > 0x7FFFFFFF ? 0x7FFFFFFF : cap));
    if (n <= 0) {
      // Too small a buffer: convert what fits, character by character.
      std::u16string tmp(size_t(in) * 2 + 1, u'\0');
      n = MultiByteToWideChar(GetACP(), 0, MultiByteString, int(in), tmp.data(), int(tmp.size()));
      if (n > 0) {
        ULONG take = ULONG(n) < cap ? ULONG(n) : cap;
        for (ULONG i = 0; i < take; ++i) UnicodeString[i] = tmp[i];
        n = int(take);
      } else {
        n = 0;
      }
    }
    done = ULONG(n) * 2;
  }
  if (BytesInUnicodeString) *BytesInUnicodeString = done;
}

void EngUnicodeToMultiByteN(PCHAR MultiByteString, ULONG MaxBytesInMultiByteString, ULONG *BytesInMultiByteString,
                            PWSTR UnicodeString, ULONG BytesInUnicodeString) {
  ULONG done = 0;
  ULONG units = BytesInUnicodeString / 2;
  if (MultiByteString && UnicodeString && units && MaxBytesInMultiByteString) {
    if (units > 0x3FFFFFFF) units = 0x3FFFFFFF;
    // Converting into a roomy buffer of four bytes per unit first means that a small output buffer
    // shortens the result instead of making the conversion fail.
    std::string tmp(size_t(units) * 4 + 1, '\0');
    int n = WideCharToMultiByte(GetACP(), 0, UnicodeString, int(units), tmp.data(), int(tmp.size()), nullptr,
                                nullptr);
    if (n > 0) {
      ULONG take = ULONG(n) < MaxBytesInMultiByteString ? ULONG(n) : MaxBytesInMultiByteString;
      for (ULONG i = 0; i < take; ++i) MultiByteString[i] = tmp[i];
      done = take;
    }
  }
  if (BytesInMultiByteString) *BytesInMultiByteString = done;
}

// Code page 0 stands for the ANSI page. With an output size of 0 the kernel converter only
// measures, so three ASCII bytes return 6, the bytes needed; this is why a null output is accepted
// with that size.
INT EngMultiByteToWideChar(UINT CodePage, LPWSTR WideCharString, INT BytesInWideCharString, LPSTR MultiByteString,
                           INT BytesInMultiByteString) {
  if (!MultiByteString || BytesInMultiByteString < 0 || BytesInWideCharString < 0 ||
      (!WideCharString && BytesInWideCharString)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // The kernel converter treats a length of 0 as an error, but empty input is a valid conversion
  // to nothing here.
  if (BytesInMultiByteString == 0) return 0;
  int n = MultiByteToWideChar(CodePage ? CodePage : GetACP(), 0, MultiByteString, BytesInMultiByteString,
                              WideCharString, BytesInWideCharString / 2);
  return n > 0 ? n * 2 : -1;
}

// The opposite direction: the wide string is the input although it comes first. An odd last byte
// is ignored, so 5 bytes count as 2 units, and fewer than 2 bytes give 0.
INT EngWideCharToMultiByte(UINT CodePage, LPWSTR WideCharString, INT BytesInWideCharString, LPSTR MultiByteString,
                           INT BytesInMultiByteString) {
  if (!WideCharString || BytesInWideCharString < 0 || BytesInMultiByteString < 0 ||
      (!MultiByteString && BytesInMultiByteString)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (BytesInWideCharString < 2) return 0;
  int n = WideCharToMultiByte(CodePage ? CodePage : GetACP(), 0, WideCharString, BytesInWideCharString / 2,
                              MultiByteString, BytesInMultiByteString, nullptr, nullptr);
  return n > 0 ? n : -1;
}

// Either pointer may be null when the caller wants one value only. An ANSI page of 1252 gives 437
// as the OEM page, while 932 serves as both.
void EngGetCurrentCodePage(PUSHORT OemCodePage, PUSHORT AnsiCodePage) {
  UINT acp = GetACP();
  // The host has one locale setting; its OEM page is the DOS page of the
  // same script, which only matters for the two the driver set meets.
  if (AnsiCodePage) *AnsiCodePage = USHORT(acp);
  if (OemCodePage) *OemCodePage = USHORT(acp == 932 ? 932 : 437);
}
