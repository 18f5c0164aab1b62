// The built-in stamps, shared by the stamp tables and the user's stamp store.
#pragma once

#include "core/usrreg.h"

// The row of a built-in stamp's name, or -1.
int stamp_BuiltInRow(LPCWSTR name);
// The name of built-in row (0 to STAMP_BUILTIN_COUNT - 1), STAMP_NAME_CHARS units.
void stamp_BuiltInName(int row, LPWSTR out);
