/*
 * Splits a printer job into the text ahead of the stream, the stream header, the PCL XL stream and
 * the trailer, then replays the stream's operators into pages. ReadPrinterFile finds the cuts,
 * xltest::readXl turns the bytes between them into operators, and State::op takes these one by one
 * in stream order, as a state machine over session, page and image. State writes straight into the
 * PrinterFile it refers to, so a read that fails there still carries the pages gathered up to the
 * fault. Describe needs nothing but that result and can print a failed one too.
 */
#include "tools/xlread/printerfile.h"

#include <algorithm>
#include <cstdio>

#include "spool/recomp.h"

namespace xlread {
namespace {

// Looked for twice: the job has to open with it, and its next occurrence after the stream header's
// line ends the stream.
const std::string kUel = "\x1b%-12345X";
const std::string kStreamHeader = ") HP-PCL XL;2;1;";

// The operator's name, or its tag for one the table does not name.
std::string OpName(BYTE tag) {
  if (const char *n = xl::operatorName(tag)) return n;
  char b[24];
  std::snprintf(b, sizeof b, "operator 0x%02X", tag);
  return b;
}

// Bytes per unpadded row of an image.
int64_t RowBytes(const Image &im) {
  // A depth that is neither 1-bit nor 4-bit, a missing one (-1) included, counts as 8 bits. Rows
  // round up to whole bytes: 10 RGB pixels at 1 bit are 30 bits, (30 + 7) / 8 = 4 bytes.
  int bits = im.depth == xl::e1Bit ? 1 : im.depth == xl::e4Bit ? 4 : 8;
  if (im.mapping == xl::eDirectPixel && im.colorSpace == xl::eRGB) bits *= 3;
  return (im.width * bits + 7) / 8;
}

// Delta rows: per row a 16-bit count of command bytes, then commands of
// (span - 1) x 32 + offset with offset 31 continued by bytes up to one
// below 255, each followed by the span's bytes that replace the seed row.
bool UnpackDeltaRows(const std::vector<BYTE> &in, int64_t rows, size_t rowBytes, std::vector<uint8_t> *seed,
                     std::vector<uint8_t> *out) {
  // seed has to be rowBytes long. It is updated in place, so the next block of the same image goes
  // on from this block's last row. On failure, rows already finished stay in out.
  size_t i = 0;
  for (int64_t r = 0; r < rows; ++r) {
    // i does not pass in.size(), so these unsigned differences cannot wrap.
    if (in.size() - i < 2) return false;
    size_t count = in[i] | size_t(in[i + 1]) << 8;
    i += 2;
    if (count > in.size() - i) return false;
    // A count of 0 skips the loop, and the row repeats the one before it.
    size_t end = i + count, at = 0;
    while (i < end) {
      BYTE c = in[i++];
      // 0x42 gives span 3 and offset 2: two bytes of the seed row stay, the next three are
      // replaced.
      size_t span = size_t(c >> 5) + 1, offset = c & 31;
      // The bytes 0x1F 0xFF 0x05 make an offset of 31 + 255 + 5 = 291 with span 1. The bytes that
      // continue an offset count towards the row's command bytes, so they must not run past end.
      if (offset == 31)
        for (;;) {
          if (i >= end) return false;
          BYTE more = in[i++];
          offset += more;
          if (more != 255) break;
        }
      at += offset;
      // at is compared with rowBytes before the subtraction, which would wrap for an offset beyond
      // the row.
      if (span > end - i || at > rowBytes || span > rowBytes - at) return false;
      std::copy(in.begin() + i, in.begin() + i + span, seed->begin() + at);
      i += span;
      at += span;
    }
    out->insert(out->end(), seed->begin(), seed->end());
  }
  // Bytes left over after the last row are a fault as well.
  return i == in.size();
}

// page and image point into vectors that grow only while the pointer in question is null:
// BeginPage is refused inside a page and BeginImage inside an image. Allowing either to nest would
// leave dangling pointers. An open image also implies an open page, since EndPage refuses to close
// around one.
struct State {
  PrinterFile &f;
  Page *page = nullptr;
  Image *image = nullptr;
  // Rows received so far, which is also the StartLine the next block must have.
  int64_t imageLines = 0;
  std::vector<uint8_t> seedRow;  // delta rows: the image's last row
  int colorSpace = -1;
  std::vector<int> saved;  // colour spaces of PushGS
  // Held until the next BeginPage takes it and resets it, so a comment inside a page counts for
  // the page after it.
  int pendingComment = -1;
  std::string font;  // the last SetFont's name
  bool session = false, sessionEnded = false;

  // Returns false so that callers can return its result directly. The offset counts from the first
  // byte after the stream header's line, not from the start of the file.
  bool fail(const std::string &what, size_t offset) {
    char at[32];
    std::snprintf(at, sizeof at, " (stream offset %zu)", offset);
    f.ok = false;
    f.error = what + at;
    return false;
  }

  // A missing attribute reads as -1, the value the int fields of Page and Image start with. An
  // index past the value's bytes gives the INT64_MIN of Value::integer.
  static int64_t num(const xltest::Operator &o, WORD id, size_t i = 0) {
    const xltest::Attribute *a = o.find(id);
    return a ? a->value.integer(i) : -1;
  }

  // Appends the block's rows to the image's pixels, unpadded.
  bool unpack(const xltest::Operator &o, int64_t lines) {
    // The jpeg flag stays set for the rest of the image, so one JPEG block drops the rows unpacked
    // before it and keeps later blocks from adding more.
    if (image->jpeg) {
      image->pixels.clear();
      return true;
    }
    // The seed row is sized at BeginImage for every image, whatever its compression, and so
    // doubles as the record of the unpadded row size.
    const size_t rowBytes = seedRow.size();
    int64_t pad = num(o, xl::kPadBytesMultiple);
    if (pad < 0) pad = 4;  // the default
    if (pad < 1 || pad > 255) return fail("ReadImage PadBytesMultiple " + std::to_string(pad), o.offset);
    // Rounds up to the next multiple of pad: a row of 10 bytes with pad 4 takes 13 / 4 * 4 = 12.
    const size_t padded = (rowBytes + size_t(pad) - 1) / size_t(pad) * size_t(pad);
    std::vector<uint8_t> rows;
    switch (image->compression) {
      case xl::eNoCompression:
        if (o.data.size() != padded * size_t(lines)) return fail("ReadImage data do not fill its rows", o.offset);
        rows.assign(o.data.begin(), o.data.end());
        break;
      // A block of 10 bytes may claim at most 640 bytes of padded rows.
      case xl::eRLECompression:
        // Two bytes of code make at most 128 of rows: a forged block cannot
        // ask for more memory than that.
        if (padded * size_t(lines) > o.data.size() * 64)
          return fail("ReadImage run-length data do not make its rows", o.offset);
        // The run-length code covers the padded rows, so they are unpacked pad and all, and the
        // loop below drops the pad.
        rows.resize(padded * size_t(lines));
        if (!RLEDecompress(o.data.data(), o.data.size(), DWORD(padded), DWORD(lines), rows.data()))
          return fail("ReadImage run-length data do not make its rows", o.offset);
        break;
      // Delta rows are measured against the unpadded row size and go straight into pixels, hence
      // the return that bypasses the pad-stripping loop.
      case xl::eDeltaRowCompression:
        if (!UnpackDeltaRows(o.data, lines, rowBytes, &seedRow, &image->pixels))
          return fail("ReadImage delta-row data do not make its rows", o.offset);
        return true;
      default:
        return fail("ReadImage CompressMode " + std::to_string(image->compression), o.offset);
    }
    for (int64_t r = 0; r < lines; ++r) {
      auto first = rows.begin() + static_cast<std::ptrdiff_t>(size_t(r) * padded);
      image->pixels.insert(image->pixels.end(), first, first + static_cast<std::ptrdiff_t>(rowBytes));
    }
    return true;
  }

  bool op(const xltest::Operator &o) {
    // The order of these first tests matters: nothing may follow EndSession, not even a comment,
    // while a comment ahead of BeginSession is accepted.
    if (sessionEnded) return fail("an operator after EndSession", o.offset);
    if (o.tag == xl::kControlRecord) return fail("a control record reached the printer", o.offset);
    if (o.tag == xl::kComment) {
      // find cannot return null here: readXl has already refused a Comment without a byte array as
      // its CommentData.
      std::string t = o.find(xl::kCommentData)->value.text();
      // Takes exactly two characters after the equals sign: "KVPC=12" gives 12, while "KVPC=123"
      // is passed over like other comments.
      if (t.size() == 7 && t.compare(0, 5, "KVPC=") == 0) pendingComment = std::atoi(t.c_str() + 5);
      return true;
    }
    if (o.tag == xl::kBeginSession) {
      if (session) return fail("a second BeginSession", o.offset);
      session = true;
      return true;
    }
    if (!session) return fail("an operator before BeginSession", o.offset);
    switch (o.tag) {
      case xl::kEndSession:
        if (page) return fail("EndSession inside a page", o.offset);
        sessionEnded = true;
        return true;
      case xl::kBeginPage: {
        if (page) return fail("BeginPage inside a page", o.offset);
        // The page joins the result before its media is checked, so a page with a faulty size is
        // still listed.
        f.pages.emplace_back();
        page = &f.pages.back();
        page->orientation = static_cast<int>(num(o, xl::kOrientation));
        page->mediaSource = static_cast<int>(num(o, xl::kMediaSource));
        page->duplexMode = static_cast<int>(num(o, xl::kDuplexPageMode));
        // The printer starts each page in RGB; the spool side leaves out a
        // SetColorSpace that changes nothing.
        colorSpace = xl::eRGB;
        page->colorComment = pendingComment;
        pendingComment = -1;
        if (const xltest::Attribute *m = o.find(xl::kMediaSize)) {
          // The type is checked first because integer() would read other types too. An unsigned
          // byte cannot be negative, which leaves only the upper bound to test.
          if (m->value.type != xl::kUByte) return fail("MediaSize is not an enumeration", o.offset);
          page->mediaSize = static_cast<int>(m->value.integer());
          if (page->mediaSize >= xl::MediaSize_next)
            return fail("MediaSize " + std::to_string(page->mediaSize) + " is no PCL XL media size", o.offset);
        } else if (const xltest::Attribute *c = o.find(xl::kCustomMediaSize)) {
          page->customWidth = c->value.real(0);
          page->customHeight = c->value.real(1);
          // Written as !(x > 0) so that NaN fails too. A value too short for two floats reads as 0
          // and also ends here. The units have to be present but are not applied to the size.
          if (!o.find(xl::kCustomMediaSizeUnits) || !(page->customWidth > 0) || !(page->customHeight > 0))
            return fail("a custom media size without units or size", o.offset);
        } else {
          return fail("BeginPage without a media size", o.offset);
        }
        return true;
      }
      case xl::kEndPage:
        if (!page) return fail("EndPage without BeginPage", o.offset);
        if (image) return fail("EndPage inside an image", o.offset);
        page = nullptr;
        // A PushGS left open on this page must not be popped on the next one.
        saved.clear();
        return true;
      default:
        break;
    }
    if (!page) {
      // What a session holds between pages: its data source, downloaded
      // fonts and patterns.
      switch (o.tag) {
        case xl::kOpenDataSource: case xl::kCloseDataSource: case xl::kBeginFontHeader: case xl::kReadFontHeader:
        case xl::kEndFontHeader: case xl::kBeginChar: case xl::kReadChar: case xl::kEndChar: case xl::kRemoveFont:
        case xl::kBeginRastPattern: case xl::kReadRastPattern: case xl::kEndRastPattern:
          return true;
        default:
          return fail(OpName(o.tag) + " outside a page", o.offset);
      }
    }
    switch (o.tag) {
      case xl::kSetColorSpace:
        colorSpace = static_cast<int>(num(o, xl::kColorSpace));
        page->colorSpaces.push_back(colorSpace);
        break;
      case xl::kSetPageRotation:
        // A negative value means not set yet, so later rotations do not replace the first.
        if (page->rotation < 0) page->rotation = static_cast<int>(num(o, xl::kPageAngle));
        break;
      case xl::kSetPageOrigin:
        if (page->originX < 0) page->originX = num(o, xl::kPageOrigin, 0), page->originY = num(o, xl::kPageOrigin, 1);
        break;
      case xl::kPushGS: saved.push_back(colorSpace); break;
      case xl::kPopGS:
        if (saved.empty()) return fail("PopGS without PushGS", o.offset);
        colorSpace = saved.back();
        saved.pop_back();
        break;
      case xl::kBeginImage: {
        if (image) return fail("BeginImage inside an image", o.offset);
        page->images.emplace_back();
        image = &page->images.back();
        image->width = num(o, xl::kSourceWidth);
        image->height = num(o, xl::kSourceHeight);
        image->destWidth = num(o, xl::kDestinationSize, 0);
        image->destHeight = num(o, xl::kDestinationSize, 1);
        image->depth = static_cast<int>(num(o, xl::kColorDepth));
        image->mapping = static_cast<int>(num(o, xl::kColorMapping));
        image->colorSpace = colorSpace;
        imageLines = 0;
        // A missing size reads as -1 and is caught here, before RowBytes turns the width into an
        // allocation.
        if (image->width <= 0 || image->height <= 0) return fail("an image without its size", o.offset);
        // Far past any page; keeps a forged size from asking for the memory.
        if (image->width > 65535 || image->height > 65535) return fail("an image of more than 65535 pixels", o.offset);
        // Zeros are the row that the first delta row changes.
        seedRow.assign(static_cast<size_t>(RowBytes(*image)), 0);
        break;
      }
      case xl::kReadImage: {
        if (!image) return fail("ReadImage outside an image", o.offset);
        int64_t start = num(o, xl::kStartLine), lines = num(o, xl::kBlockHeight);
        // Blocks must follow each other without gap or overlap and stay within the height. For 100
        // lines, 0+60 then 60+40 passes, but 60+50 does not.
        if (start != imageLines || lines <= 0 || start + lines > image->height)
          return fail("ReadImage lines " + std::to_string(start) + "+" + std::to_string(lines) + " of an image of " +
                          std::to_string(image->height),
                      o.offset);
        // Delta rows make a whole row of two bytes: the unpacked pixels are
        // bounded by what a page can hold (a full A4 page at 600 dpi in
        // colour is 104 MB), not by the block's size.
        if (uint64_t(seedRow.size()) * uint64_t(start + lines) > (uint64_t(1) << 29))
          return fail("an image too large to unpack", o.offset);
        imageLines += lines;
        image->compression = static_cast<int>(num(o, xl::kCompressMode));
        if (image->compression == xl::eJPEGCompression) image->jpeg = true;
        if (!unpack(o, lines)) return false;
        break;
      }
      case xl::kEndImage:
        if (!image) return fail("EndImage outside an image", o.offset);
        // Too many lines were refused at ReadImage, so this catches an image that stops short.
        if (imageLines != image->height)
          return fail("an image of " + std::to_string(image->height) + " lines ends after " +
                          std::to_string(imageLines),
                      o.offset);
        image = nullptr;
        break;
      case xl::kText: {
        const xltest::Attribute *t = o.find(xl::kTextData);
        if (!t) return fail("Text without TextData", o.offset);
        std::u16string s;
        for (size_t i = 0; i < t->value.count; ++i) s += static_cast<char16_t>(t->value.integer(i));
        page->texts.push_back(s);
        // Kept in step with texts: Describe reads both with the same index.
        page->textFonts.push_back(font);
        break;
      }
      case xl::kSetFont:
        if (const xltest::Attribute *n = o.find(xl::kFontName)) font = n->value.text();
        break;
      case xl::kPaintPath:
      case xl::kRectangle:
      case xl::kEllipse: ++page->paths; break;
      case xl::kSetClipReplace:
      case xl::kSetClipRectangle: page->clipped = true; break;
      // On a page, operators without a case here pass unexamined; between BeginImage and EndImage
      // they are a fault.
      default:
        if (image) return fail(OpName(o.tag) + " inside an image", o.offset);
    }
    return true;
  }
};

}  // namespace

// ok keeps its initial false through the early returns, each of which sets error. Parts already
// cut out stay in the result.
PrinterFile ReadPrinterFile(const std::string &bytes) {
  PrinterFile f;
  if (bytes.compare(0, kUel.size(), kUel) != 0) {
    f.error = "the job does not start with the universal exit";
    return f;
  }
  size_t head = bytes.find(kStreamHeader);
  if (head == std::string::npos) {
    f.error = "no PCL XL stream header";
    return f;
  }
  size_t eol = bytes.find('\n', head);
  if (eol == std::string::npos) {
    f.error = "the stream header has no line end";
    return f;
  }
  f.pjl = bytes.substr(0, head);
  f.streamHeader = bytes.substr(head, eol - head);
  size_t end = bytes.find(kUel, eol);
  if (end == std::string::npos) {
    f.error = "no universal exit after the stream";
    return f;
  }
  f.trailer = bytes.substr(end);
  // The closing mark starts with an escape, not a line feed, so end is at least eol + 1 and the
  // range cannot be reversed.
  std::vector<BYTE> stream(bytes.begin() + static_cast<std::ptrdiff_t>(eol + 1),
                           bytes.begin() + static_cast<std::ptrdiff_t>(end));
  xltest::ReadResult r = xltest::readXl(stream, xltest::ReadMode::Operators);
  if (!r.ok) {
    f.error = "malformed stream: " + r.error + " (stream offset " + std::to_string(r.errorOffset) + ")";
    return f;
  }
  f.operators = r.ops.size();
  // Set ahead of the replay because State::fail clears it through its reference to f.
  f.ok = true;
  State st{f};
  for (const xltest::Operator &o : r.ops)
    if (!st.op(o)) return f;
  // A stream without operators ends up here too.
  if (!st.sessionEnded) {
    f.ok = false;
    f.error = st.page ? "the stream ends inside a page" : "the stream has no EndSession";
  }
  return f;
}

std::string Describe(const PrinterFile &f) {
  std::string out;
  char line[256];
  auto narrow = [](const std::u16string &s) {
    std::string r;
    for (char16_t c : s) r += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    return r;
  };
  std::snprintf(line, sizeof line, "%s\n%zu operators, %zu pages\n", f.streamHeader.c_str(), f.operators,
                f.pages.size());
  out += line;
  for (size_t i = 0; i < f.pages.size(); ++i) {
    const Page &p = f.pages[i];
    if (p.mediaSize >= 0)
      std::snprintf(line, sizeof line, "page %zu: media %d", i + 1, p.mediaSize);
    else
      std::snprintf(line, sizeof line, "page %zu: custom %.1f x %.1f", i + 1, p.customWidth, p.customHeight);
    out += line;
    std::snprintf(line, sizeof line, ", rotation %d, source %d, KVPC %d, %zu paths%s\n", p.rotation, p.mediaSource,
                  p.colorComment, p.paths, p.clipped ? ", clipped" : "");
    out += line;
    std::string spaces;
    for (int c : p.colorSpaces) spaces += " " + std::to_string(c);
    if (!spaces.empty()) out += "  colour spaces:" + spaces + "\n";
    for (const Image &im : p.images) {
      // Indexed by CompressMode. An image that ended without a block still has -1 and gets no
      // label.
      static const char *const kPacking[] = {"", ", run-length", ", JPEG", ", delta row"};
      std::snprintf(line, sizeof line, "  image %lldx%lld to %lldx%lld, colour space %d, depth %d, mapping %d%s\n",
                    static_cast<long long>(im.width), static_cast<long long>(im.height),
                    static_cast<long long>(im.destWidth), static_cast<long long>(im.destHeight), im.colorSpace,
                    im.depth, im.mapping, im.compression >= 0 && im.compression < 4 ? kPacking[im.compression] : "");
      out += line;
    }
    for (size_t t = 0; t < p.texts.size(); ++t)
      out += "  text \"" + narrow(p.texts[t]) + "\" in " + p.textFonts[t] + "\n";
  }
  return out;
}

}  // namespace xlread
