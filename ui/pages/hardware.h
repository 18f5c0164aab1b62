// The printer-hardware picture and the colour-adjustment sample.
#pragma once

#include "ddd.h"
#include "ui/pages/pages3.h"

// Whether a condition applies to the picture control (1187 the paper path, 1310 the installed options).
int CheckOptionFuncID(const DDD_CONDITION *c, DWORD controlId, DWORD flags);
// 0 holds, 1 does not, -1 the setting could not be read.
int CheckCondition(const DDD_CONDITION *c, DWORD controlId, BYTE compare, BYTE *devmode, BYTE *printerData);
// 1 the record's conditions match (groups of ANDs with runs of ORs), 0 not, -1 a read failed.
int bmp_MatchImageCondition(const DDD_CONDLIST *list, DWORD controlId, DWORD flags, BYTE *devmode,
                            BYTE *printerData);
WORD AddDispList(HWND window, HDC dc, const BYTE *packed, DWORD size, LONG x, LONG y, LayerEntry **list,
                 DWORD *capacity, DWORD *count, HPALETTE *palette);
WORD bmp_MakeLayerHardware(HMODULE module, HWND control, DWORD controlId, BYTE *devmode, BYTE *printerData,
                           LayerEntry **out, HPALETTE *palette);

// The sample's state lives from the page's activation to its deactivation.
WORD bmp_InitLCC(HMODULE module, HWND dialog);
void bmp_EndLCC(HWND dialog);
int bmp_HasLCC(HWND dialog);
// Lightness, saturation, contrast of an object kind (0 text, 1 graphics, 2 images, 3 all) and the colour mode.
WORD GetLCCValue(int kind, BYTE *devmode, BYTE *printerData, LONG out[4]);
// Recolours entries first to last from the stored colour table into the working copy.
WORD ChangeInfoHeaderLCC(const LONG values[4], DWORD first, DWORD last, BYTE *work, const BYTE *stored);
WORD bmp_MakeLayerLCC(HMODULE module, HWND control, DWORD controlId, BYTE *devmode, BYTE *printerData,
                      LayerEntry **out, HPALETTE *palette);
