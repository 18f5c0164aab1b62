// Everything the driver set takes from Windows, in one include.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "winbase.h"
#include "winnls.h"
#include "winreg.h"
#include "winsec.h"
#include "wingdi.h"
#include "winspool.h"
