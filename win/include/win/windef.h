// Base types of the host layer, under the names the driver set uses.
//
// Widths are those of the 64-bit Windows data model (LLP64): LONG and DWORD
// are 32 bits, pointers and the *_PTR types 64. WCHAR is UTF-16 (char16_t),
// never wchar_t, whose width differs on Linux.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
// BEGIN opens a brace that only END closes, so the two must be used as a pair. In C both vanish,
// which lets one header serve both languages with the same unmangled symbol names.
#define WIN_EXTERN_C extern "C"
#define WIN_BEGIN_DECLS extern "C" {
#define WIN_END_DECLS }
#else
#define WIN_EXTERN_C
#define WIN_BEGIN_DECLS
#define WIN_END_DECLS
#endif

// Functions of the host layer are exported from its shared libraries; the
// calling conventions of 32-bit Windows mean nothing here.
#define WINAPI
#define APIENTRY
#define CALLBACK
#define WINAPIV
#define STDMETHODCALLTYPE
// Default visibility keeps a symbol exported even when its library is built with hidden
// visibility.
#define WINBASEAPI __attribute__((visibility("default")))
#define WINADVAPI WINBASEAPI
#define WINGDIAPI WINBASEAPI
#define WINUSERAPI WINBASEAPI
#define WINSPOOLAPI WINBASEAPI
#define HOSTAPI WINBASEAPI
// A deliverable's own exports.
#define DRVEXPORT __attribute__((visibility("default")))

// BOOL takes four bytes and BOOLEAN one, so swapping them changes a record's layout.
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint8_t BOOLEAN;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// Not plain long, which is 64 bits wide on 64-bit Linux.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t INT;
typedef uint32_t UINT;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef char16_t WCHAR;
typedef float FLOAT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORDLONG;
typedef uint64_t DWORD64;
typedef int8_t INT8;
typedef int16_t INT16;
typedef int32_t INT32;
typedef int64_t INT64;
typedef uint8_t UINT8;
typedef uint16_t UINT16;
typedef uint32_t UINT32;
typedef uint64_t UINT64;
// These hold a pointer without loss; passing one through LONG or DWORD would drop its upper 32
// bits.
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef intptr_t SSIZE_T;
typedef LONG HRESULT;
typedef DWORD LCID;
typedef WORD LANGID;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;
typedef WORD ATOM;
typedef DWORD COLORREF;

typedef void VOID;
typedef void *PVOID, *LPVOID, *HANDLE;
typedef const void *LPCVOID;
typedef HANDLE *PHANDLE, *LPHANDLE;
typedef BOOL *PBOOL, *LPBOOL;
typedef BYTE *PBYTE, *LPBYTE;
typedef WORD *PWORD, *LPWORD;
typedef DWORD *PDWORD, *LPDWORD;
typedef LONG *PLONG, *LPLONG;
typedef ULONG *PULONG;
typedef SHORT *PSHORT;
typedef USHORT *PUSHORT;
typedef INT *PINT, *LPINT;
typedef UINT *PUINT, *LPUINT;
typedef FLOAT *PFLOAT;
typedef ULONG_PTR *PULONG_PTR;
typedef DWORD_PTR *PDWORD_PTR;
typedef SIZE_T *PSIZE_T;
typedef CHAR *PSTR, *LPSTR, *PCHAR;
typedef const CHAR *PCSTR, *LPCSTR;
typedef WCHAR *PWSTR, *LPWSTR, *PWCHAR;
typedef const WCHAR *PCWSTR, *LPCWSTR;
typedef LONG volatile *PLONG_VOLATILE;

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

// Each handle gets its own struct type, so passing an HDC where an HWND is expected fails to
// compile. The final typedef has no semicolon; the use supplies it.
#define WIN_DECLARE_HANDLE(name) \
  struct name##__ {              \
    int unused;                  \
  };                             \
  typedef struct name##__ *name

WIN_DECLARE_HANDLE(HINSTANCE);
typedef HINSTANCE HMODULE;
WIN_DECLARE_HANDLE(HKEY);
typedef HKEY *PHKEY;
WIN_DECLARE_HANDLE(HWND);
WIN_DECLARE_HANDLE(HDC);
WIN_DECLARE_HANDLE(HRSRC);
WIN_DECLARE_HANDLE(HBITMAP);
WIN_DECLARE_HANDLE(HICON);
WIN_DECLARE_HANDLE(HFONT);
WIN_DECLARE_HANDLE(HBRUSH);
WIN_DECLARE_HANDLE(HPEN);
WIN_DECLARE_HANDLE(HPALETTE);
WIN_DECLARE_HANDLE(HRGN);
WIN_DECLARE_HANDLE(HMENU);
WIN_DECLARE_HANDLE(HGLRC);
typedef HICON HCURSOR;
// Being a plain void pointer, this accepts an HFONT or HBITMAP without a cast, but C++ needs a
// cast to go back.
typedef HANDLE HGDIOBJ;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;

#define TRUE 1
#define FALSE 0
#ifndef NULL
#define NULL 0
#endif
#define MAX_PATH 260
// Widening to LONG_PTR first sets all 64 bits. The value is not null, so a null test does not
// catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
// Takes bits 16 to 31 and ignores those above. The result is unsigned: 0xFFFF0005 gives 65535,
// which must be cast to SHORT to read as -1.
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define MAKEWORD(a, b) ((WORD)(((BYTE)(((DWORD_PTR)(a)) & 0xff)) | ((WORD)((BYTE)(((DWORD_PTR)(b)) & 0xff))) << 8))
// The low word comes first: MAKELONG(5, 0xFFFF) is 0xFFFF0005, or -65531 as a LONG. The DWORD cast
// before the shift keeps a high word of 0x8000 or more from overflowing a signed int.
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
// The first argument fills the low 10 bits and is not masked, so it must stay below 0x400. For
// example, (0x09, 0x01) gives 0x0409.
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))

// The pointer value is itself the 16-bit number and must not be dereferenced; IS_INTRESOURCE tells
// it from a real string.
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
// A null pointer also passes this test.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *PPOINT, *LPPOINT;
typedef POINT POINTL, *PPOINTL;

typedef struct tagSIZE {
  LONG cx;
  LONG cy;
} SIZE, *PSIZE, *LPSIZE;
typedef SIZE SIZEL, *PSIZEL;

typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT *LPCRECT;
typedef RECT RECTL, *PRECTL;

typedef struct tagPOINTS {
  SHORT x;
  SHORT y;
} POINTS;

// Two DWORDs need only 4-byte alignment, so join the halves through ULARGE_INTEGER rather than
// casting the pointer to a 64-bit type.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

// The halves overlay QuadPart with the low one first, which matches a little-endian machine. The
// sign lives in HighPart: -1 reads as LowPart 0xFFFFFFFF and HighPart -1.
typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

typedef struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID, *LPGUID, IID, CLSID, UUID;
typedef const GUID *LPCGUID;
#ifdef __cplusplus
// A reference in C++ and a pointer in C, so C callers must write the address-of operator
// themselves.
typedef const GUID &REFGUID;
typedef const IID &REFIID;
typedef const CLSID &REFCLSID;
#else
typedef const GUID *REFGUID;
typedef const IID *REFIID;
typedef const CLSID *REFCLSID;
#endif

#ifdef __cplusplus
// A wrong width or unexpected padding stops the C++ build here instead of shifting fields at run
// time.
static_assert(sizeof(WCHAR) == 2, "WCHAR is UTF-16");
static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4, "LLP64 widths");
static_assert(sizeof(RECTL) == 16 && sizeof(POINTL) == 8 && sizeof(SIZEL) == 8, "geometry records");
static_assert(sizeof(SYSTEMTIME) == 16 && sizeof(FILETIME) == 8, "time records");
static_assert(sizeof(GUID) == 16, "GUID");
#endif
