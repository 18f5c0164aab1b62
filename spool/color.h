// Colour conversion on the spool side: the job's conversion parameters
// (adjustments, white point and gamma, ICC profiles, image-enhancement
// engine) made from its settings, the conversion of text and graphics
// colours, and the pixel helpers of the colour stage.
//
// Pixels of the stream are three bytes blue, green, red; what the stage
// delivers to the printer is red, green, blue.
#pragma once

#include <stddef.h>

#include "core/cil.h"
#include "ddm_types.h"
#include "spool/judge.h"
#include "win/windef.h"

// Condition flags of the parameter block.
enum : WORD {
  CC_TEXT_ADJ = 0x0001,
  CC_TEXT_GRAY = 0x0002,
  CC_GRAPH_ADJ = 0x0004,
  CC_GRAPH_GRAY = 0x0008,
  CC_IMAGE_ADJ = 0x0010,
  CC_COMMON_ADJ = 0x0020,
  CC_COMMON_GRAY = 0x0040,
  CC_WHITEPOINT = 0x0080,
  CC_MONITOR_PROF = 0x0100,
  CC_IMAGE_PROF = 0x0200,
  CC_ENGINE = 0x0400,
};

// Conversion steps of a text or graphics object, applied in the order
// flat gray, gray adjustment, white point, monitor profile, adjustment, black.
enum : WORD {
  CC_STEP_FLATGRAY = 0x01,
  CC_STEP_ADJ = 0x02,
  CC_STEP_GRAYADJ = 0x04,
  CC_STEP_WHITEPOINT = 0x08,
  CC_STEP_MONITOR = 0x10,
  CC_STEP_BLACK = 0x20,
};

// Settings read here.
enum : DdmID {
  CC_ID_COLORMODE = 0x010E,
  CC_ID_ADJ_OBJECTS = 0x0111,
  CC_ID_LIGHT_ALL = 0x0112,
  CC_ID_CHROMA_ALL = 0x0116,
  CC_ID_CONTRAST_ALL = 0x011A,
  CC_ID_PROFILE_TYPE = 0x011E,
  CC_ID_WHITEPOINT = 0x011F,
  CC_ID_GAMMA = 0x0120,
  CC_ID_ENHANCE = 0x0123,
  CC_ID_IMAGE_COMPRESSION = 0x014A,
  CC_ID_BLACK = 0x01C6,
  CC_ID_MONITOR_PROF = 0x0517,
  CC_ID_IMAGE_PROF = 0x0518,
  CC_ID_IMAGE_IS_MONITOR = 0x0519,
  CC_ID_PER_OBJECT = 0x0522,
  CC_ID_TEXT_GRAYH = 0x052E,
  CC_ID_GRAPH_GRAYH = 0x052F,
  CC_ID_MONITOR_NAME = 0x0728,
  CC_ID_IMAGE_NAME = 0x0729,
};

// Where the settings come from: the job's DEVMODE image read through `get`
// (CoreDDM_GetValue's form; 0 is success).
typedef WORD (*ColorSettingGet)(DdmID id, void *devmode, void *printerData, WORD *type, DWORD *size,
                                ULONG_PTR *value);
typedef struct ColorSettings {
  void *devmode;
  ColorSettingGet get;  // null: CoreDDM_GetValue
} ColorSettings;

// TRUE and the value, sign-extended by its type.
BOOL ColorConv_ReadSetting(const ColorSettings *s, DdmID id, LONG *value);

// Engine entry points.
typedef DWORD(WINAPI *QIE_LoadQIE32_t)(LPCWSTR dataPath);
typedef void(WINAPI *QIE_FreeQIE32_t)(DWORD instance);
typedef WORD(WINAPI *QIE_CreateParam_Begin32_t)(DWORD instance, BYTE mode);
typedef WORD(WINAPI *QIE_CreateParam32_t)(DWORD instance, const BYTE *pixels, DWORD width, DWORD rows);
typedef WORD(WINAPI *QIE_CreateParam_End32_t)(DWORD instance);
typedef void(WINAPI *QIE_DeleteParam32_t)(DWORD instance);
typedef WORD(WINAPI *QIE_ColorConvert32_t)(DWORD instance, const BYTE *src, BYTE *dst, DWORD width, DWORD rows);

// What making the parameter block needs of the job beyond its settings.
typedef struct ColorConvHost {
  void *arg;
  // Full path of the model file's DLL of a kind (4 engine, 1 its data file).
  BOOL (*dllPath)(void *arg, int kind, LPWSTR buf, DWORD cch);
  // Shows the ICC warning (OK and Cancel); IDOK or IDCANCEL. Null: OK.
  int (*messageBox)(void *arg, LPCWSTR text, LPCWSTR caption, UINT type);
  // Tells the user that the job, which asks for image enhancement, cannot
  // print: its engine cannot be used. May be null.
  void (*engineUnusable)(void *arg);
  HINSTANCE resources;  // string 1: the ICC warning with %s for the file name
} ColorConvHost;

typedef struct ColorConvParam {
  WORD conditions;
  WORD textSteps;
  WORD graphSteps;
  cil_CST_Param *whitePoint;
  cil_CST_Param *monitorProfile;
  cil_CST_Param *imageProfile;
  cil_LCC_Param_sBGR *textAdj, *graphAdj, *imageAdj;
  cil_LCC_Param_sGray *textGray, *graphGray;
  DWORD engine;
  cil_CST_Param sharedCst;
  cil_CST_Param imageCst;
  cil_LCC_Param_sBGR textAdjRec, graphAdjRec, imageAdjRec;
  cil_LCC_Param_sGray textGrayRec, graphGrayRec;
  HMODULE engineModule;
  QIE_LoadQIE32_t QIE_LoadQIE32;
  QIE_FreeQIE32_t QIE_FreeQIE32;
  QIE_CreateParam_Begin32_t QIE_CreateParam_Begin32;
  QIE_CreateParam32_t QIE_CreateParam32;
  QIE_CreateParam_End32_t QIE_CreateParam_End32;
  QIE_DeleteParam32_t QIE_DeleteParam32;
  QIE_ColorConvert32_t QIE_ColorConvert32;
} ColorConvParam;

// 0; -1 missing block pointer or settings; -2 no memory; -3 / -4 an unusable
// monitor / image profile and the user cancelled; -5 image enhancement is on
// and its engine (module, entry points, instance) cannot be had. On failure
// *block is null.
int ColorConv_CreateParam(ColorConvParam **block, const ColorSettings *settings, const ColorConvHost *host);
int ColorConv_DisposeParam(ColorConvParam **block);
void *ColorConv_GetParamAddr(ColorConvParam *block, int slot);
// 0 OK chosen, else the code.
int ColorConv_ICCErrorMessageBox(const ColorConvHost *host, LPCWSTR profileName, int code);

// Chooses the steps of a text (0) or graphics (1) object into the block.
int ColorConv_CheckConditionTextGraph(ColorConvParam *block, const LONG *judge, const ColorJudgeObject *obj,
                                      int object, LONG colorMode, BOOL grayHandling, BOOL black, BOOL stamp);
// Runs `steps` over width x rows pixels (src three bytes each); dst takes
// three bytes per pixel, or one after the flat-gray step. 1 colour, 2 gray,
// -5 too large or no memory (src copied unchanged).
int ColorConv_ConvertTextGraphObject(ColorConvParam *block, WORD steps, int object, const BYTE *src, BYTE *dst,
                                     DWORD width, DWORD rows);
// Both of the above, with the settings read from the job.
int ColorConv_ConvertTextGraph(ColorConvParam *block, const LONG *judge, const ColorSettings *settings,
                               const BYTE *src, BYTE *dst, DWORD width, DWORD rows, int object, int strict,
                               BOOL stamp);

// Pixel helpers, rows packed.
void ColorToBlanceGray(const BYTE *pixels, BYTE *gray, DWORD pixelsPerRow, DWORD rows);
void BGRtoRGB(BYTE *pixels, DWORD pixelsPerRow, DWORD rows);
int CheckBWPalette(const BYTE *palette, DWORD entries);

// White point and gamma by setting index; 0 when the index gives none.
int ColorConv_WhitePointOf(LONG index);
int ColorConv_GammaOf(LONG index);

// ---- The colour stage over the tokenizer's groups ----------------------------

#include "spool/recomp.h"
#include "spool/xlparse.h"

struct StreamJobContext;

// The colour stage's state in a job (StreamJobContext::colorState).
struct XLCCState {
  ColorConvParam *param;
  LONG *judge;
  XLTagNode *held;  // SetColorSpace and what came since, until a user joins it
  BYTE objectKind;  // 0 graphics, 1 text, 2 image
  DWORD graySource;
  WORD lastRop3;
  BOOL rotate;
  ImgRotHandle *rot;
  ImgCompBuffers *bufs;  // the finisher's buffers, kept from image to image
  BYTE *scratch;         // the image conversions' work buffer, kept likewise
  size_t scratchCap;
  JpegWorkFile *work;
  BOOL engineReported;  // the user was told the engine cannot be used
};

// Object kinds of the renderer's private attribute on SetColorSpace.
inline constexpr BYTE XLCC_ATTR_OBJECT_KIND = 0xFE;

int XLColorConv(StreamJobContext *ctx, XLOperatorGroup *group);
int InitXLCC(StreamJobContext *ctx);
// Frees the colour state and the tracked graphics state; 0 when groups
// were still held.
int ExitXLCC(StreamJobContext *ctx);
// Records 148 and 149: a linked image begins (the engine takes its pieces)
// and ends (the pieces converted and finished in the linked-image list; 1
// when the list is ready to replace the record).
void XLCC_LinkImageStart(StreamJobContext *ctx);
int XLCC_LinkImageEnd(StreamJobContext *ctx);
// Abort: the parameters, the judgement and the rotation handle go.
void XLCC_Abort(StreamJobContext *ctx);

// Converts, in place, width x rows three-byte pixels of a solid colour or
// direct pattern; *bytes becomes width x rows for a gray result. 1 / 0.
int XLCC_ColorConv(StreamJobContext *ctx, BYTE *pixels, DWORD width, DWORD rows, DWORD *bytes);
// The new ReadImage of a result before `before` (at the end when it is the
// head); 1 / 0 (job good cleared).
int OutputReadImage(StreamJobContext *ctx, XLTagNode **list, XLTagNode *before, ImageCompResult *r);
void DeleteReadImage(StreamJobContext *ctx, XLTagNode **list);
// The first ReadImage from `from` on, with its attributes and data.
void DeleteReadImageFrom(StreamJobContext *ctx, XLTagNode **list, XLTagNode *from);
void SetBeginImage(XLTagNode *list, BYTE value);
int SetGrayPalette(StreamJobContext *ctx, XLTagNode **list, XLTagNode *value);

// Where the stage reads the job's settings (tests put their own in); null
// restores CoreDDM_GetValue.
void XLCC_SetSettingReader(ColorSettingGet get);

// The stage table of a deliverable that carries the colour stages.
const XLStageOps *XLStages_Color(void);
