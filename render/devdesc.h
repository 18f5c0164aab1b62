// The device as the engine sees it: the current form (the paper pages are
// drawn on) and the output form (the paper they come out on) with their
// imageable areas, GDIINFO and DEVINFO.
//
// PSReal is 1/18432 inch (a point times 256). The model file and the forms
// database give sizes in 0.1 mm (the database's micrometres rounded).
#pragma once

#include "render/pdev.h"

inline constexpr LONG PSREAL_PER_INCH = 18432;

LONG psr_FromMicrons(LONG um);
LONG psr_ToMicrons(LONG v);
inline LONG psr_FromTenthMM(LONG t) { return psr_FromMicrons(t * 100); }
LONG psr_ToPixels(LONG v, LONG dpi);
// a * b / c rounded half up.
LONG w40c_Round(LONG a, LONG b, LONG c);
// 15, 13, 11, 9, 7, 5 or 3 for the smaller resolution; 2 less with the flag.
ULONG PickDefaultHTPatSize(ULONG xdpi, ULONG ydpi, BOOL lower);

BOOL SetFormMetrics(PDEV *p);
void AdjustPrinterFormLandscape(PDEV *p);
// appMargin: the ten bytes behind the caller's DEVMODE, or none.
BOOL FillPsDevCaps(PDEV *p, const WORD *appMargin, ULONG size, GDIINFO *gdi);
BOOL FillPsDevInfo(PDEV *p, ULONG size, DEVINFO *info);
// Chooses the model's default paper again (the letter flag changed) as the
// output form.
BOOL devdesc_ResetDefaultOutForm(PDEV *p);
// Frees the model paper records of both forms, or of the output form.
void devdesc_FreeForms(PDEV *p);
void devdesc_FreeOutForm(PDEV *p);
