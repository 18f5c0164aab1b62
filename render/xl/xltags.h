// PCL XL protocol tables (class 2.1, binary, low byte first): tag kinds,
// data-type tags, operators, attribute identifiers and enumerations.
//
// One source for the encoders, the spool side's tokenizer, the fuzz targets
// and the test decoder. Only what the driver set writes or must recognise is
// named here; the kind table covers every byte.
#pragma once

#include <win/windef.h>

#include <array>
#include <cstddef>

namespace xl {

// ---- Tag kinds -----------------------------------------------------------

enum class TagKind : BYTE {
  // Being 0, this is also the kind of a value-initialised TagInfo row.
  Invalid = 0,
  Operator = 1,
  DataType = 2,
  Array = 3,
  Attribute = 4,
  EmbeddedData = 5,
  // One past the last kind, so a new kind goes in above it. The plain name is possible because
  // this enum is scoped; the unscoped enums below share the namespace and need distinct names.
  _next
};

// One row per tag byte: kind, element size in bytes, element count. Arrays
// have their count on the wire (kCountedElements here).
struct TagInfo {
  TagKind kind;
  // For data types and arrays this is the size of one value. For attribute tags it is the width of
  // the identifier that follows, and for embedded data the width of the length field: 4 bytes
  // after 0xFA, 1 after 0xFB.
  BYTE elementSize;
  // For fixed-size types, elementSize times count is the number of bytes after the tag: 0xD3 has 2
  // * 2 = 4.
  DWORD count;
};

// A marker, not a number of elements. It must be tested for before any multiplication by
// elementSize.
inline constexpr DWORD kCountedElements = 0xFFFFFFFFu;

// Data-type tags.
enum DataTag : BYTE {
  // The tags form groups with the same type order: single values from 0xC0, arrays from 0xC8,
  // pairs from 0xD0 and boxes from 0xE0. tagInfoOf subtracts the group's base to index
  // kScalarSizes, so a type's offset must agree with its place there.
  kUByte = 0xC0,
  kUInt16 = 0xC1,
  kUInt32 = 0xC2,
  kSInt16 = 0xC3,
  kSInt32 = 0xC4,
  kReal32 = 0xC5,
  // An array tag is the tag of its element type plus 8: 0xC3 for a sint16 value, 0xCB for an array
  // of them.
  kUByteArray = 0xC8,
  kUInt16Array = 0xC9,
  kUInt32Array = 0xCA,
  kSInt16Array = 0xCB,
  kSInt32Array = 0xCC,
  kReal32Array = 0xCD,
  kUByteXy = 0xD0,
  kUInt16Xy = 0xD1,
  kUInt32Xy = 0xD2,
  kSInt16Xy = 0xD3,
  kSInt32Xy = 0xD4,
  kReal32Xy = 0xD5,
  kUByteBox = 0xE0,
  kUInt16Box = 0xE1,
  kUInt32Box = 0xE2,
  kSInt16Box = 0xE3,
  kSInt32Box = 0xE4,
  kReal32Box = 0xE5,
  // The two attribute tags differ only in the width of the identifier after them, one byte or two.
  kAttrUByte = 0xF8,
  kAttrUInt16 = 0xF9,
  kEmbeddedData = 0xFA,
  kEmbeddedDataByte = 0xFB,
};

// Element sizes of the six scalar types in tag order (ubyte, uint16, uint32,
// sint16, sint32, real32).
inline constexpr std::array<BYTE, 6> kScalarSizes = {1, 2, 4, 2, 4, 4};

// Classifies one byte by range. The ranges do not overlap, so the order of the tests does not
// affect the result.
constexpr TagInfo tagInfoOf(unsigned b) {
  // The whole range counts as operators, including codes without a name in kOperators such as
  // 0x45. 0xFF is added for the control records.
  if ((b >= 0x41 && b <= 0xB9) || b == 0xFF) return {TagKind::Operator, 0, 0};
  // 0xC3 - 0xC0 = 3 picks the fourth size, 2 bytes for sint16.
  if (b >= 0xC0 && b <= 0xC5) return {TagKind::DataType, kScalarSizes[b - 0xC0], 1};
  if (b >= 0xD0 && b <= 0xD5) return {TagKind::DataType, kScalarSizes[b - 0xD0], 2};
  // Four values of the element type: 0xE3 stands for 4 * 2 = 8 bytes.
  if (b >= 0xE0 && b <= 0xE5) return {TagKind::DataType, kScalarSizes[b - 0xE0], 4};
  // With these, every byte from 0xC0 to 0xEF has a data kind. A zero element size tells the
  // reserved ones from types that carry a value.
  if (b == 0xC6 || b == 0xC7 || b == 0xCE || b == 0xCF || (b >= 0xD6 && b <= 0xDF) ||
      (b >= 0xE6 && b <= 0xEF))
    return {TagKind::DataType, 0, 0};  // reserved data types: no payload
  if (b >= 0xC8 && b <= 0xCD) return {TagKind::Array, kScalarSizes[b - 0xC8], kCountedElements};
  if (b == kAttrUByte) return {TagKind::Attribute, 1, 1};
  if (b == kAttrUInt16) return {TagKind::Attribute, 2, 1};
  // The 4 and 1 are the widths of the length field, not the amount of data; the data follows that
  // field.
  if (b == kEmbeddedData) return {TagKind::EmbeddedData, 4, 1};
  if (b == kEmbeddedDataByte) return {TagKind::EmbeddedData, 1, 1};
  // What is left: 0x00 to 0x40, 0xBA to 0xBF, 0xF0 to 0xF7 and 0xFC to 0xFE.
  return {TagKind::Invalid, 0, 0};
}

// Evaluated at compile time for kTagTable, which lets the checks below test its rows without
// running anything.
constexpr std::array<TagInfo, 256> makeTagTable() {
  std::array<TagInfo, 256> t{};
  for (unsigned b = 0; b < 256; ++b) t[b] = tagInfoOf(b);
  return t;
}

// With one row for each of the 256 byte values, an index of type BYTE cannot run past the end.
inline constexpr std::array<TagInfo, 256> kTagTable = makeTagTable();
static_assert(kTagTable.size() == 256);
// This check and the next pin both ends of the operator range, where an off-by-one in tagInfoOf
// would show.
static_assert(kTagTable[0x40].kind == TagKind::Invalid && kTagTable[0x41].kind == TagKind::Operator);
static_assert(kTagTable[0xB9].kind == TagKind::Operator && kTagTable[0xBA].kind == TagKind::Invalid);
// One sample each for the size of a single value, the count of a pair and the count of a box.
static_assert(kTagTable[0xC5].elementSize == 4 && kTagTable[0xD3].count == 2 &&
              kTagTable[0xE3].count == 4);
// 0xCB is in the middle of its group, so a wrong base in the array lookup would pick another size:
// 1 or 4 instead of 2.
static_assert(kTagTable[0xCB].kind == TagKind::Array && kTagTable[0xCB].elementSize == 2);
static_assert(kTagTable[0xFA].elementSize == 4 && kTagTable[0xFB].elementSize == 1);
static_assert(kTagTable[0xFC].kind == TagKind::Invalid && kTagTable[0xFF].kind == TagKind::Operator);

// ---- Operators -----------------------------------------------------------

enum Op : BYTE {
  // Codes rise from top to bottom. A new operator also needs a row in kOperators at its sorted
  // place, and that array's size raised.
  kBeginSession = 0x41,
  kEndSession = 0x42,
  kBeginPage = 0x43,
  kEndPage = 0x44,
  kComment = 0x47,
  kOpenDataSource = 0x48,
  kCloseDataSource = 0x49,
  kBeginFontHeader = 0x4F,
  kReadFontHeader = 0x50,
  kEndFontHeader = 0x51,
  kBeginChar = 0x52,
  kReadChar = 0x53,
  kEndChar = 0x54,
  kRemoveFont = 0x55,
  kSetCharAttributes = 0x56,
  // PopGS has the lower code of the two, so it also comes before PushGS in the sorted name table.
  kPopGS = 0x60,
  kPushGS = 0x61,
  kSetClipReplace = 0x62,
  kSetBrushSource = 0x63,
  kSetCharAngle = 0x64,
  kSetCharScale = 0x65,
  kSetCharShear = 0x66,
  kSetClipRectangle = 0x68,
  kSetClipToPage = 0x69,
  kSetColorSpace = 0x6A,
  kSetCursor = 0x6B,
  kSetFillMode = 0x6E,
  kSetFont = 0x6F,
  kSetLineDash = 0x70,
  kSetLineCap = 0x71,
  kSetLineJoin = 0x72,
  kSetMiterLimit = 0x73,
  kSetPageDefaultCTM = 0x74,
  kSetPageOrigin = 0x75,
  kSetPageRotation = 0x76,
  kSetPageScale = 0x77,
  kSetPaintTxMode = 0x78,
  kSetPenSource = 0x79,
  kSetPenWidth = 0x7A,
  kSetROP = 0x7B,
  kSetSourceTxMode = 0x7C,
  kSetCharBoldValue = 0x7D,
  kSetClipMode = 0x7F,
  kSetCharSubMode = 0x81,
  kCloseSubPath = 0x84,
  kNewPath = 0x85,
  kPaintPath = 0x86,
  kBezierPath = 0x93,
  kBezierRelPath = 0x95,
  kEllipse = 0x98,
  kLinePath = 0x9B,
  kLineRelPath = 0x9D,
  kRectangle = 0xA0,
  kText = 0xA8,
  kBeginImage = 0xB0,
  kReadImage = 0xB1,
  kEndImage = 0xB2,
  kBeginRastPattern = 0xB3,
  kReadRastPattern = 0xB4,
  kEndRastPattern = 0xB5,
  // The renderer's control records ride on this byte, which PCL XL leaves
  // undefined; their command code is the value of attribute kAttrControl.
  kControlRecord = 0xFF,
};

// A protocol code with its name, in tables sorted by code.
template <typename Code>
struct Named {
  // Code is the enum of the table, so operator and attribute rows are distinct types and cannot be
  // mixed in one table.
  Code code;
  // Points at a string literal in the tables below, so nobody frees it.
  const char* name;
};

template <typename Code, size_t N>
constexpr bool sortedUnique(const std::array<Named<Code>, N>& t) {
  // Starts at the second row because each row is compared with the one before it. The >= rejects
  // duplicates as well as wrong order, and a table of one row passes.
  for (size_t i = 1; i < N; ++i)
    if (t[i - 1].code >= t[i].code) return false;
  return true;
}

// Looks through the rows in turn and gives null for a code that has none. Taking the code as
// unsigned lets BYTE tags and WORD identifiers share it.
template <typename Code, size_t N>
constexpr const char* nameOf(const std::array<Named<Code>, N>& t, unsigned code) {
  for (const auto& e : t)
    if (e.code == code) return e.name;
  return nullptr;
}

// The size must match the rows. Too many rows do not compile; too few leave trailing rows with
// code 0, which sortedUnique rejects because they follow 0xFF.
inline constexpr std::array<Named<Op>, 61> kOperators = {{
    {kBeginSession, "BeginSession"},     {kEndSession, "EndSession"},
    {kBeginPage, "BeginPage"},           {kEndPage, "EndPage"},
    {kComment, "Comment"},               {kOpenDataSource, "OpenDataSource"},
    {kCloseDataSource, "CloseDataSource"}, {kBeginFontHeader, "BeginFontHeader"},
    {kReadFontHeader, "ReadFontHeader"}, {kEndFontHeader, "EndFontHeader"},
    {kBeginChar, "BeginChar"},           {kReadChar, "ReadChar"},
    {kEndChar, "EndChar"},               {kRemoveFont, "RemoveFont"},
    {kSetCharAttributes, "SetCharAttributes"}, {kPopGS, "PopGS"},
    {kPushGS, "PushGS"},                 {kSetClipReplace, "SetClipReplace"},
    {kSetBrushSource, "SetBrushSource"}, {kSetCharAngle, "SetCharAngle"},
    {kSetCharScale, "SetCharScale"},     {kSetCharShear, "SetCharShear"},
    {kSetClipRectangle, "SetClipRectangle"}, {kSetClipToPage, "SetClipToPage"},
    {kSetColorSpace, "SetColorSpace"},   {kSetCursor, "SetCursor"},
    {kSetFillMode, "SetFillMode"},       {kSetFont, "SetFont"},
    {kSetLineDash, "SetLineDash"},       {kSetLineCap, "SetLineCap"},
    {kSetLineJoin, "SetLineJoin"},       {kSetMiterLimit, "SetMiterLimit"},
    {kSetPageDefaultCTM, "SetPageDefaultCTM"}, {kSetPageOrigin, "SetPageOrigin"},
    {kSetPageRotation, "SetPageRotation"}, {kSetPageScale, "SetPageScale"},
    {kSetPaintTxMode, "SetPaintTxMode"}, {kSetPenSource, "SetPenSource"},
    {kSetPenWidth, "SetPenWidth"},       {kSetROP, "SetROP"},
    {kSetSourceTxMode, "SetSourceTxMode"}, {kSetCharBoldValue, "SetCharBoldValue"},
    {kSetClipMode, "SetClipMode"},       {kSetCharSubMode, "SetCharSubMode"},
    {kCloseSubPath, "CloseSubPath"},     {kNewPath, "NewPath"},
    {kPaintPath, "PaintPath"},           {kBezierPath, "BezierPath"},
    {kBezierRelPath, "BezierRelPath"},   {kEllipse, "Ellipse"},
    {kLinePath, "LinePath"},             {kLineRelPath, "LineRelPath"},
    {kRectangle, "Rectangle"},           {kText, "Text"},
    {kBeginImage, "BeginImage"},         {kReadImage, "ReadImage"},
    {kEndImage, "EndImage"},             {kBeginRastPattern, "BeginRastPattern"},
    {kReadRastPattern, "ReadRastPattern"}, {kEndRastPattern, "EndRastPattern"},
    {kControlRecord, "ControlRecord"},
}};

// Checks each named operator against the kind table, so a code such as 0xBA or a data-type tag
// stops the build. The reverse is not required: operator bytes may lack a name.
constexpr bool allOperatorTags() {
  for (const auto& o : kOperators)
    if (kTagTable[o.code].kind != TagKind::Operator) return false;
  return true;
}
static_assert(sortedUnique(kOperators), "operator table must be sorted and unique");
static_assert(allOperatorTags(), "operator table holds only operator tags");

// Null for a byte without a row, even one that kTagTable calls an operator, such as 0x45. Callers
// must test the result before printing it.
constexpr const char* operatorName(BYTE tag) { return nameOf(kOperators, tag); }

// ---- Attribute identifiers ----------------------------------------------

enum Attr : WORD {
  // Identifiers are numbered apart from the operators, so values recur: 0x43 is DashOffset here
  // and BeginPage there. What tells them apart in the stream is the attribute tag before an
  // identifier. Codes rise here too, and a new one needs its row in kAttributes.
  kPaletteDepth = 0x02,
  kColorSpace = 0x03,
  kNullBrush = 0x04,
  kNullPen = 0x05,
  kPaletteData = 0x06,
  kPatternSelectID = 0x08,
  kGrayLevel = 0x09,
  kRGBColor = 0x0B,
  kPatternOrigin = 0x0C,
  kNewDestinationSize = 0x0D,
  kMediaDestination = 0x24,
  kMediaSize = 0x25,
  kMediaSource = 0x26,
  kMediaType = 0x27,
  kOrientation = 0x28,
  kPageAngle = 0x29,
  kPageOrigin = 0x2A,
  kPageScale = 0x2B,
  kROP3 = 0x2C,
  kTxMode = 0x2D,
  kCustomMediaSize = 0x2F,
  kCustomMediaSizeUnits = 0x30,
  kPageCopies = 0x31,
  kSimplexPageMode = 0x34,
  kDuplexPageMode = 0x35,
  kDuplexPageSide = 0x36,
  kBoundingBox = 0x42,
  kDashOffset = 0x43,
  kEndPoint = 0x45,
  kFillMode = 0x46,
  kLineCapStyle = 0x47,
  kLineJoinStyle = 0x48,
  kMiterLength = 0x49,
  kLineDashStyle = 0x4A,
  kPenWidth = 0x4B,
  kPoint = 0x4C,
  kNumberOfPoints = 0x4D,
  kSolidLine = 0x4E,
  kPointType = 0x50,
  kClipRegion = 0x53,
  kClipMode = 0x54,
  kColorDepth = 0x62,
  kBlockHeight = 0x63,
  kColorMapping = 0x64,
  kCompressMode = 0x65,
  kDestinationSize = 0x67,
  kPatternPersistence = 0x68,
  kPatternDefineID = 0x69,
  kSourceHeight = 0x6B,
  kSourceWidth = 0x6C,
  kStartLine = 0x6D,
  kPadBytesMultiple = 0x6E,
  kCommentData = 0x81,
  kDataOrg = 0x82,
  kMeasure = 0x86,
  kSourceType = 0x88,
  kUnitsPerMeasure = 0x89,
  kErrorReport = 0x8F,
  kCharAngle = 0xA1,
  kCharCode = 0xA2,
  kCharDataSize = 0xA3,
  kCharScale = 0xA4,
  kCharShear = 0xA5,
  kCharSize = 0xA6,
  kFontHeaderLength = 0xA7,
  kFontName = 0xA8,
  kFontFormat = 0xA9,
  kSymbolSet = 0xAA,
  kTextData = 0xAB,
  kCharSubModeArray = 0xAC,
  kWritingMode = 0xAD,
  kXSpacingData = 0xAF,
  kYSpacingData = 0xB0,
  kCharBoldValue = 0xB1,
  // The colour-space object kind of SetColorSpace in this driver set.
  kColorSpaceObject = 0xFE,
  // Carries the command code of a control record (operator kControlRecord).
  kAttrControl = 0xFF,
};

// Follows the same rules as kOperators: rows sorted by code and a size equal to their number, with
// 0xFF last so that a missing row fails the order check. The last row is named "ControlCommand",
// unlike its enumerator.
inline constexpr std::array<Named<Attr>, 76> kAttributes = {{
    {kPaletteDepth, "PaletteDepth"}, {kColorSpace, "ColorSpace"}, {kNullBrush, "NullBrush"},
    {kNullPen, "NullPen"}, {kPaletteData, "PaletteData"}, {kPatternSelectID, "PatternSelectID"},
    {kGrayLevel, "GrayLevel"}, {kRGBColor, "RGBColor"}, {kPatternOrigin, "PatternOrigin"},
    {kNewDestinationSize, "NewDestinationSize"}, {kMediaDestination, "MediaDestination"},
    {kMediaSize, "MediaSize"}, {kMediaSource, "MediaSource"}, {kMediaType, "MediaType"},
    {kOrientation, "Orientation"}, {kPageAngle, "PageAngle"}, {kPageOrigin, "PageOrigin"},
    {kPageScale, "PageScale"}, {kROP3, "ROP3"}, {kTxMode, "TxMode"},
    {kCustomMediaSize, "CustomMediaSize"}, {kCustomMediaSizeUnits, "CustomMediaSizeUnits"},
    {kPageCopies, "PageCopies"}, {kSimplexPageMode, "SimplexPageMode"},
    {kDuplexPageMode, "DuplexPageMode"}, {kDuplexPageSide, "DuplexPageSide"},
    {kBoundingBox, "BoundingBox"}, {kDashOffset, "DashOffset"}, {kEndPoint, "EndPoint"},
    {kFillMode, "FillMode"}, {kLineCapStyle, "LineCapStyle"}, {kLineJoinStyle, "LineJoinStyle"},
    {kMiterLength, "MiterLength"}, {kLineDashStyle, "LineDashStyle"}, {kPenWidth, "PenWidth"},
    {kPoint, "Point"}, {kNumberOfPoints, "NumberOfPoints"}, {kSolidLine, "SolidLine"},
    {kPointType, "PointType"}, {kClipRegion, "ClipRegion"}, {kClipMode, "ClipMode"},
    {kColorDepth, "ColorDepth"}, {kBlockHeight, "BlockHeight"}, {kColorMapping, "ColorMapping"},
    {kCompressMode, "CompressMode"}, {kDestinationSize, "DestinationSize"},
    {kPatternPersistence, "PatternPersistence"}, {kPatternDefineID, "PatternDefineID"},
    {kSourceHeight, "SourceHeight"}, {kSourceWidth, "SourceWidth"}, {kStartLine, "StartLine"},
    {kPadBytesMultiple, "PadBytesMultiple"}, {kCommentData, "CommentData"},
    {kDataOrg, "DataOrg"}, {kMeasure, "Measure"}, {kSourceType, "SourceType"},
    {kUnitsPerMeasure, "UnitsPerMeasure"}, {kErrorReport, "ErrorReport"},
    {kCharAngle, "CharAngle"}, {kCharCode, "CharCode"}, {kCharDataSize, "CharDataSize"},
    {kCharScale, "CharScale"}, {kCharShear, "CharShear"}, {kCharSize, "CharSize"},
    {kFontHeaderLength, "FontHeaderLength"}, {kFontName, "FontName"},
    {kFontFormat, "FontFormat"}, {kSymbolSet, "SymbolSet"}, {kTextData, "TextData"},
    {kCharSubModeArray, "CharSubModeArray"}, {kWritingMode, "WritingMode"},
    {kXSpacingData, "XSpacingData"}, {kYSpacingData, "YSpacingData"},
    {kCharBoldValue, "CharBoldValue"}, {kColorSpaceObject, "ColorSpaceObject"},
    {kAttrControl, "ControlCommand"},
}};

// There is no check against kTagTable as for operators, because an identifier is the value after
// an attribute tag and not a tag itself.
static_assert(sortedUnique(kAttributes), "attribute table must be sorted and unique");

// Null for identifiers without a row: gaps such as 0x07, and everything above 0xFF.
constexpr const char* attributeName(WORD id) { return nameOf(kAttributes, id); }

// ---- Enumerations --------------------------------------------------------
// Each ends in _next, the first value past the defined ones, so that a range
// check reads `v < X_next`.

enum Measure : BYTE { eInch = 0, eMillimeter = 1, eTenthsOfAMillimeter = 2, Measure_next };
enum ErrorReport : BYTE {
  eNoReporting = 0,
  eBackChannel = 1,
  eErrorPage = 2,
  // The value 3 combines the two reports before it, 1 and 2.
  eBackChAndErrPage = 3,
  ErrorReport_next
};
enum SourceType : BYTE { eDefaultDataSource = 0, SourceType_next };
// 0 is high byte first, so a zeroed field does not select the low-byte-first order.
enum DataOrg : BYTE { eBinaryHighByteFirst = 0, eBinaryLowByteFirst = 1, DataOrg_next };
// Values start at 1, so `v < ColorSpace_next` alone lets the undefined 0 through; a range check
// needs a lower bound as well.
enum ColorSpace : BYTE { eGray = 1, eRGB = 2, ColorSpace_next };
enum ColorMapping : BYTE { eDirectPixel = 0, eIndexedPixel = 1, ColorMapping_next };
// These are codes, not bit counts: 4 bits per sample is written as 1 and 8 bits as 2.
enum ColorDepth : BYTE { e1Bit = 0, e4Bit = 1, e8Bit = 2, ColorDepth_next };
enum CompressMode : BYTE {
  eNoCompression = 0,
  eRLECompression = 1,
  eJPEGCompression = 2,
  eDeltaRowCompression = 3,
  CompressMode_next
};
enum Orientation : BYTE {
  ePortraitOrientation = 0,
  eLandscapeOrientation = 1,
  eReversePortrait = 2,
  eReverseLandscape = 3,
  Orientation_next
};
enum WritingMode : BYTE { eHorizontal = 0, eVertical = 1, WritingMode_next };
// Values for the elements of the array that SetCharSubMode takes, not for a single attribute byte.
enum CharSubMode : BYTE { eNoSubstitution = 0, eVerticalSubstitution = 1, CharSubMode_next };
enum FillMode : BYTE { eNonZeroWinding = 0, eEvenOdd = 1, FillMode_next };
enum LineCap : BYTE { eButtCap = 0, eRoundCap = 1, eSquareCap = 2, eTriangleCap = 3, LineCap_next };
enum LineJoin : BYTE { eMiterJoin = 0, eRoundJoin = 1, eBevelJoin = 2, eNoJoin = 3, LineJoin_next };
enum TxMode : BYTE { eOpaque = 0, eTransparent = 1, TxMode_next };
enum ClipRegion : BYTE { eInterior = 0, eExterior = 1, ClipRegion_next };
enum PointType : BYTE { eUByte = 0, eSByte = 1, eUInt16 = 2, eSInt16 = 3, PointType_next };
enum PatternPersistence : BYTE {
  eTempPattern = 0,
  ePagePattern = 1,
  eSessionPattern = 2,
  PatternPersistence_next
};
// With a single defined value, the range check accepts only 0.
enum SimplexPageMode : BYTE { eSimplexFrontSide = 0, SimplexPageMode_next };
enum DuplexPageMode : BYTE {
  eDuplexHorizontalBinding = 0,
  eDuplexVerticalBinding = 1,
  DuplexPageMode_next
};
// xl_beginpage writes a side only together with a duplex mode.
enum DuplexPageSide : BYTE { eFrontMediaSide = 0, eBackMediaSide = 1, DuplexPageSide_next };
enum MediaSize : BYTE {
  eLetterPaper = 0,
  eLegalPaper = 1,
  eA4Paper = 2,
  eExecPaper = 3,
  eLedgerPaper = 4,
  eA3Paper = 5,
  eCOM10Envelope = 6,
  eMonarchEnvelope = 7,
  eC5Envelope = 8,
  eDLEnvelope = 9,
  eJB4Paper = 10,
  eJB5Paper = 11,
  eB5Envelope = 12,
  eB5Paper = 13,
  eJPostcard = 14,
  eJDoublePostcard = 15,
  eA5Paper = 16,
  eA6Paper = 17,
  eJB6Paper = 18,
  // Becomes 19, because the codes run from 0 to 18 without a gap. The custom code 81 lies outside
  // this range, so a plain range check rejects it.
  MediaSize_next
};
// A model's media code for a paper of its own size, which goes out as
// CustomMediaSize (the letter "Q").
inline constexpr BYTE kCustomMediaCode = 81;

// The _next values follow from the enumerators before them, so these checks stop the build when a
// value is added or renumbered at the end of a list and remind the editor to look at the code that
// uses the range.
static_assert(Measure_next == 3 && ErrorReport_next == 4 && CompressMode_next == 4);
// ColorSpace_next is 3 with only two colour spaces defined, because their codes begin at 1.
static_assert(ColorSpace_next == 3 && PointType_next == 4 && DuplexPageSide_next == 2);
static_assert(MediaSize_next == 19);

}  // namespace xl
