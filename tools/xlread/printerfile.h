// What reached the printer, read back: the PJL around the job, the PCL XL
// stream header and the stream, checked and gathered into pages. The
// end-to-end tests and the `xlread` tool judge printer files with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/xlread/xlreader.h"

namespace xlread {

struct Image {
  int64_t width = 0, height = 0;          // source pixels
  int64_t destWidth = 0, destHeight = 0;  // DestinationSize
  int colorSpace = -1;                    // in force at BeginImage
  int depth = -1;                         // ColorDepth
  int mapping = -1;                       // ColorMapping
  bool jpeg = false;                      // a ReadImage block was JPEG
  int compression = -1;                   // CompressMode of the last block
  // The rows as the printer unpacks them, (width x bits + 7) / 8 bytes
  // each without their pad; empty for JPEG data.
  std::vector<uint8_t> pixels;
};

struct Page {
  int mediaSize = -1;  // the enumeration, -1 for a custom size
  float customWidth = 0, customHeight = 0;
  int orientation = -1, mediaSource = -1, duplexMode = -1;
  int colorComment = -1;         // KVPC=nn ahead of BeginPage
  int rotation = -1;             // the page's first SetPageRotation
  int64_t originX = -1, originY = -1;  // its first SetPageOrigin, in device pixels
  std::vector<int> colorSpaces;  // every SetColorSpace on the page
  std::vector<Image> images;
  std::vector<std::u16string> texts;  // the codes of each Text
  std::vector<std::string> textFonts;  // the font each Text is in (SetFont's name)
  size_t paths = 0;                   // PaintPath, Rectangle, Ellipse
  bool clipped = false;               // a clip path was set
};

struct PrinterFile {
  bool ok = false;
  std::string error;
  std::string pjl;           // the text ahead of the stream header
  std::string streamHeader;  // ") HP-PCL XL;2;1;..." without its line end
  std::string trailer;       // from the end of the stream on
  std::vector<Page> pages;
  size_t operators = 0;
};

// Reads a whole printer file. ok is false, with the first fault, when the
// PJL wrapper, the stream header or the stream is malformed: tokens,
// operator order, session and page framing, images whose blocks do not
// add up to their height, media sizes outside the PCL XL enumerations.
PrinterFile ReadPrinterFile(const std::string &bytes);

// A line per page and per image and text, for people.
std::string Describe(const PrinterFile &f);

}  // namespace xlread
