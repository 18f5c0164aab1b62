// What the host's GDI adds for itself: the device side of printer device
// contexts. A printer DC talks to the printer's configuration DLL (its
// DrvDocumentEvent) itself; what lies behind it, the graphics engine and
// the printer driver, is reached through this table, which the host (the
// print runner, or a test's recording device) installs. Not Windows
// functions.
#pragma once

#include "windef.h"
#include "wingdi.h"

WIN_BEGIN_DECLS

typedef struct _HOST_PRINTER_DEVICE {
  void *context;
  // The engine's device for a new DC, with the DEVMODE it is given (the
  // configuration DLL's or the application's), valid only during the call:
  // the device keeps a copy. FALSE fails CreateDCW.
  BOOL (*Enable)(void *context, HANDLE printer, LPCWSTR device, const DEVMODEW *devmode, void **pdev);
  BOOL (*Reset)(void *pdev, const DEVMODEW *devmode);
  void (*Disable)(void *pdev);
  // ExtEscape's answer: > 0 success, 0 not supported, < 0 failure.
  int (*Escape)(void *pdev, int code, int cbIn, const void *in, int cbOut, void *out);
  // The job: StartDoc answers the job ID (> 0), 0 on failure.
  DWORD (*StartDoc)(void *pdev, const DOCINFOW *info);
  BOOL (*StartPage)(void *pdev);
  BOOL (*EndPage)(void *pdev);
  BOOL (*EndDoc)(void *pdev, BOOL aborted);
  // Drawing on the page, in device pixels; a table without an entry makes
  // that drawing fail. Text: a TrueType file (Unix path) at an em height and
  // em width in pixels (equal unless the font asks for a width of its own),
  // turned by escapement (tenths of a degree, anticlockwise), with the
  // engine's simulations (FO_SIM_BOLD, FO_SIM_ITALIC), the baseline's origin
  // at (x, y), placed by the font's own advances.
  BOOL (*Text)(void *pdev, const char *fontFile, LONG emHeight, LONG emWidth, LONG escapement, ULONG simulations,
               LONG x, LONG y, LPCWSTR text, ULONG cch, COLORREF color);
  // A path of points with PolyDraw's kinds (PT_MOVETO, PT_LINETO,
  // PT_BEZIERTO, | PT_CLOSEFIGURE), filled when fill is TRUE and stroked
  // with a pen of `width` pixels when stroke is TRUE.
  BOOL (*Path)(void *pdev, const POINT *pts, const BYTE *types, ULONG c, BOOL fill, COLORREF fillColor, BOOL stroke,
               COLORREF strokeColor, LONG width);
  // GetDeviceCaps's answer from the device's own figures (its resolution,
  // logical pixels, paper size and offsets); without it GetDeviceCaps on a
  // printer DC fails loudly rather than answer a screen's figures.
  int (*DeviceCaps)(void *pdev, int index);
} HOST_PRINTER_DEVICE;

// Installs the device side of every printer DC created afterwards (a copy
// of the table is kept); NULL removes it, after which CreateDCW fails.
HOSTAPI void HostGdiSetPrinterDevice(const HOST_PRINTER_DEVICE *device);

// The installed fonts: the TrueType files (.ttf, .ttc) of C:\WINDOWS\Fonts
// under the host root. On first use for a root that folder is filled with
// copies of the TrueType files under the source folder and its subfolders
// (default /usr/share/fonts/truetype, which NULL restores); "" fills
// nothing, so a test gets exactly the files it puts there. Setting the
// source forgets what was read, as does HostGdiRescanFonts after files
// were added or removed.
HOSTAPI void HostGdiSetFontSource(const char *unixDir);
HOSTAPI void HostGdiRescanFonts(void);
// Marks an icon as shared, as the icons LoadIconW hands out are: DestroyIcon
// does not destroy it.
HOSTAPI void HostGdiShareIcon(HICON icon);
// DeleteObject calls so far that named no live object (a handle deleted
// already, or never made); each also fails with ERROR_INVALID_HANDLE.
HOSTAPI DWORD HostGdiStaleDeletes(void);

WIN_END_DECLS
