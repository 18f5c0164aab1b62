// What the preview and font helpers keep per sheet: the sample fonts and
// the static controls' saved window procedure.
#pragma once

#include "ui/uidata.h"
#include "win/windows.h"

void uiPages3_SetSampleFonts(UiData *ui, const HFONT fonts[2]);
int uiPages3_GetSampleFonts(UiData *ui, HFONT fonts[2]);
// The first saved procedure of the sheet stays; answers the one kept.
WNDPROC uiPages3_SaveControlProc(UiData *ui, WNDPROC proc);
WNDPROC uiPages3_ControlProc(UiData *ui);
void uiPages3_Forget(UiData *ui);
