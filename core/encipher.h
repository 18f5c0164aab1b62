// Scrambling and Base64 of the secrets kept in settings (passwords, fax
// codes): stored values are the scrambled bytes as Base64 text, so every
// deliverable reads what another wrote.
//
// Results of the byte operations: ZSP_OK, ZSP_ERR_POINTER (a required
// pointer missing), ZSP_ERR_LENGTH (a length or capacity of 0 or less),
// ZSP_ERR_CAPACITY (output too small), ZSP_ERR_TEXT (a Base64 text that is
// not well formed), ZSP_ERR_MEMORY (no memory, or a negative length for the
// size functions).
#pragma once

#include "win/windef.h"

WIN_BEGIN_DECLS

enum : int {
  ZSP_OK = 0,
  ZSP_ERR_POINTER = -1,
  ZSP_ERR_LENGTH = -2,
  ZSP_ERR_CAPACITY = -3,
  ZSP_ERR_TEXT = -4,
  ZSP_ERR_MEMORY = -10,
};

// Output byte i is input byte i XOR key byte (i mod 4); its own inverse.
int ZSPEncrypt(const BYTE *in, int inLen, BYTE *out, int *outLen, int capacity);
// Base64 (RFC 4648 alphabet, padded, no line breaks, no NUL written). The
// capacity must hold the text and a NUL: ZSPEncryptAndBinToB64BuffSize.
int ZSPBinToB64(const BYTE *in, int inLen, char *out, int *outLen, int capacity);
// Decodes at most textLen characters, stopping at a NUL; white space between
// characters is skipped. Only whole padded groups are accepted: a character
// outside the alphabet, a short group or text after the padding gives
// ZSP_ERR_TEXT. The capacity must be ZSPB64ToBinAndEncryptBuffSize - 1.
int ZSPB64ToBin(const char *text, int textLen, BYTE *out, int *outLen, int capacity);
int ZSPEncryptAndBinToB64(const BYTE *in, int inLen, char *out, int *outLen, int capacity);
int ZSPB64ToBinAndEncrypt(const char *text, int textLen, BYTE *out, int *outLen, int capacity);
// (n + 2) / 3 * 4 + 1: the text and its NUL.
int ZSPEncryptAndBinToB64BuffSize(int n);
// (n + 3) / 4 * 3 + 1: the bytes of a text of n characters and a NUL.
int ZSPB64ToBinAndEncryptBuffSize(int n);

// mode 1 scrambles and encodes a text, any other mode decodes and
// unscrambles one; texts pass through the ANSI code page. 1 and a new text
// (free with free()), 0 on any failure or for an empty text.
int kvlib_EncodeOrDecodeData(int mode, LPCWSTR text, LPWSTR *out);

WIN_END_DECLS
