// The document-event record of a printer handle and the operations the
// events are made of.
#pragma once

#include "core/cddd.h"
#include "ddm_types.h"
#include "ui/uiescape.h"
#include "win/windef.h"

WIN_BEGIN_DECLS

typedef struct _DocEventData {
  HANDLE printer;                           // the key, not owned
  HMODULE stay;                             // load reference on this DLL
  DWORD startDoc;                           // 1 from STARTDOC: payload of 0x5020
  DWORD faxJob;                             // the renderer's answer to 0x5009
  DWORD emf;                                // its answer to 0x502A
  DWORD formFile;                           // 1: payload of 0x502B
  BYTE devmode[VRD_FULL_SIZE];              // internal VRDDEVMODE
  BYTE printerData[DDM_PRINTERDATA_SIZE];
  WCHAR docName[DOCNAME_CHARS + 1];
  BYTE headerFooter[HF_BLOCK_SIZE];
  BYTE *jclHeader;                          // JCLHeaderBlock (malloc)
  BYTE *docMonIds;                          // WORD count, 64 bytes per job (malloc)
  DWORD faxSize;
  BYTE *faxData;                            // fax destination image (malloc)
  BYTE escStatus[ESCSTATUS_SIZE];
  struct _DocEventData *next;
} DocEventData;

DocEventData *CreateDocEventData(HANDLE printer);
DocEventData *GetDocEventData(HANDLE printer);
int DeleteDocEventData(HANDLE printer);
void ReleaseDocEventData(DocEventData *d);
void InitialDocEventData(DocEventData *d);
int ResetDocEventData(DocEventData *d);

int PutEscapeInStartDocPost(HANDLE printer, HDC hdc);
int GetJCLHeader_StartDocPost(HANDLE printer, HDC hdc);
DWORD JCLHeaderBlockSize(const BYTE *block);
int Plexane_StartDocPost(HANDLE printer);
int HeaderFooterStartDocProc(BYTE *headerFooter, HANDLE printer, void *devmode, void *printerData,
                             LPCWSTR docName, PFINFO f);
int PrinterStartDocProc(HANDLE printer, HDC hdc, void *devmode, void *printerData, PFINFO f, DWORD faxJob);
// 0 with stored or default margins in the renderer's order, -1 with 46 each.
int getAppMarginByPaperID(HANDLE printer, LPCWSTR driverKey, WORD paper, WORD margins[4]);
int WStringCopy(LPCWSTR src, LPWSTR dst, DWORD n);
int uiGetJobUserName(LPWSTR buffer, DWORD *cch);
int stampCheckAndCall(HANDLE printer, HDC hdc, DWORD endOfDocument);

WIN_END_DECLS
