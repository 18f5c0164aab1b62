// The RPC run-time's UUID functions.
#pragma once

#include "objbase.h"
#include "windef.h"

typedef LONG RPC_STATUS;
typedef unsigned char *RPC_CSTR;
typedef WCHAR *RPC_WSTR;

#define RPC_S_OK 0L
#define RPC_S_OUT_OF_MEMORY 14L
#define RPC_S_INVALID_ARG 87L
#define RPC_S_INVALID_STRING_UUID 1705L
#define RPC_S_UUID_LOCAL_ONLY 1824L
#define RPC_S_UUID_NO_ADDRESS 1739L

WIN_BEGIN_DECLS

// A random (version 4) UUID.
WINOLEAPI RPC_STATUS WINAPI UuidCreate(UUID *uuid);
WINOLEAPI RPC_STATUS WINAPI UuidCreateNil(UUID *uuid);
WINOLEAPI int WINAPI UuidIsNil(UUID *uuid, RPC_STATUS *status);
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case, in a string that the
// caller frees with RpcStringFree.
WINOLEAPI RPC_STATUS WINAPI UuidToStringA(const UUID *uuid, RPC_CSTR *out);
WINOLEAPI RPC_STATUS WINAPI UuidToStringW(const UUID *uuid, RPC_WSTR *out);
// Either case; exactly 36 characters. A null string gives the nil UUID.
WINOLEAPI RPC_STATUS WINAPI UuidFromStringA(RPC_CSTR text, UUID *uuid);
WINOLEAPI RPC_STATUS WINAPI UuidFromStringW(RPC_WSTR text, UUID *uuid);
WINOLEAPI RPC_STATUS WINAPI RpcStringFreeA(RPC_CSTR *text);
WINOLEAPI RPC_STATUS WINAPI RpcStringFreeW(RPC_WSTR *text);

WIN_END_DECLS
