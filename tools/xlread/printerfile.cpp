#include "tools/xlread/printerfile.h"

#include <algorithm>
#include <cstdio>

#include "spool/recomp.h"

namespace xlread {
namespace {

const std::string kUel = "\x1b%-12345X";
const std::string kStreamHeader = ") HP-PCL XL;2;1;";

// The operator's name, or its tag for one the table does not name.
std::string OpName(BYTE tag) {
  if (const char *n = xl::operatorName(tag)) return n;
  char b[24];
  std::snprintf(b, sizeof b, "operator 0x%02X", tag);
  return b;
}

struct State {
  PrinterFile &f;
  Page *page = nullptr;
  Image *image = nullptr;
  int64_t imageLines = 0;
  int colorSpace = -1;
  std::vector<int> saved;  // colour spaces of PushGS
  int pendingComment = -1;
  std::string font;  // the last SetFont's name
  bool session = false, sessionEnded = false;

  bool fail(const std::string &what, size_t offset) {
    char at[32];
    std::snprintf(at, sizeof at, " (stream offset %zu)", offset);
    f.ok = false;
    f.error = what + at;
    return false;
  }

  static int64_t num(const xltest::Operator &o, WORD id, size_t i = 0) {
    const xltest::Attribute *a = o.find(id);
    return a ? a->value.integer(i) : -1;
  }

  // The top row of the image from its first block, rows padded to four
  // bytes as the printer reads them.
  bool topRow(const xltest::Operator &o, int64_t lines) {
    const int64_t mode = num(o, xl::kCompressMode);
    if (mode == xl::eJPEGCompression) return true;
    const int bits = image->depth == xl::e1Bit ? 1 : image->depth == xl::e4Bit ? 4 : 8;
    const int components = image->mapping == xl::eDirectPixel && image->colorSpace == xl::eRGB ? 3 : 1;
    const uint64_t rowBytes = (uint64_t(image->width) * uint64_t(bits * components) + 31) / 32 * 4;
    const uint64_t total = rowBytes * uint64_t(lines);
    // A run-length code makes at most 128 bytes of two.
    if (total > (uint64_t(1) << 26) || (mode == xl::eRLECompression && total > uint64_t(o.data.size()) * 64))
      return false;
    std::vector<BYTE> rows(static_cast<size_t>(total));
    bool ok = false;
    switch (mode) {
      case -1:
      case xl::eNoCompression:
        ok = o.data.size() >= total;
        if (ok) std::copy(o.data.begin(), o.data.begin() + std::ptrdiff_t(rowBytes), rows.begin());
        break;
      case xl::eRLECompression:
        ok = RLEDecompress(o.data.data(), o.data.size(), DWORD(rowBytes), DWORD(lines), rows.data());
        break;
      case xl::eDeltaRowCompression:
        ok = DeltaRowDecompress(o.data.data(), o.data.size(), DWORD(rowBytes), DWORD(lines), rows.data());
        break;
    }
    if (ok) image->firstRow.assign(rows.begin(), rows.begin() + std::ptrdiff_t(rowBytes));
    return ok;
  }

  bool op(const xltest::Operator &o) {
    if (sessionEnded) return fail("an operator after EndSession", o.offset);
    if (o.tag == xl::kControlRecord) return fail("a control record reached the printer", o.offset);
    if (o.tag == xl::kComment) {
      std::string t = o.find(xl::kCommentData)->value.text();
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
          if (m->value.type != xl::kUByte) return fail("MediaSize is not an enumeration", o.offset);
          page->mediaSize = static_cast<int>(m->value.integer());
          if (page->mediaSize >= xl::MediaSize_next)
            return fail("MediaSize " + std::to_string(page->mediaSize) + " is no PCL XL media size", o.offset);
        } else if (const xltest::Attribute *c = o.find(xl::kCustomMediaSize)) {
          page->customWidth = c->value.real(0);
          page->customHeight = c->value.real(1);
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
        if (image->width <= 0 || image->height <= 0) return fail("an image without its size", o.offset);
        break;
      }
      case xl::kReadImage: {
        if (!image) return fail("ReadImage outside an image", o.offset);
        int64_t start = num(o, xl::kStartLine), lines = num(o, xl::kBlockHeight);
        if (start != imageLines || lines <= 0 || start + lines > image->height)
          return fail("ReadImage lines " + std::to_string(start) + "+" + std::to_string(lines) + " of an image of " +
                          std::to_string(image->height),
                      o.offset);
        if (start == 0 && !topRow(o, lines)) return fail("the image's first block does not decode", o.offset);
        imageLines += lines;
        if (num(o, xl::kCompressMode) == xl::eJPEGCompression) image->jpeg = true;
        break;
      }
      case xl::kEndImage:
        if (!image) return fail("EndImage outside an image", o.offset);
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
      default:
        if (image) return fail(OpName(o.tag) + " inside an image", o.offset);
    }
    return true;
  }
};

}  // namespace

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
  std::vector<BYTE> stream(bytes.begin() + static_cast<std::ptrdiff_t>(eol + 1),
                           bytes.begin() + static_cast<std::ptrdiff_t>(end));
  xltest::ReadResult r = xltest::readXl(stream, xltest::ReadMode::Operators);
  if (!r.ok) {
    f.error = "malformed stream: " + r.error + " (stream offset " + std::to_string(r.errorOffset) + ")";
    return f;
  }
  f.operators = r.ops.size();
  f.ok = true;
  State st{f};
  for (const xltest::Operator &o : r.ops)
    if (!st.op(o)) return f;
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
      std::snprintf(line, sizeof line, "  image %lldx%lld to %lldx%lld, colour space %d, depth %d, mapping %d%s\n",
                    static_cast<long long>(im.width), static_cast<long long>(im.height),
                    static_cast<long long>(im.destWidth), static_cast<long long>(im.destHeight), im.colorSpace,
                    im.depth, im.mapping, im.jpeg ? ", JPEG" : "");
      out += line;
    }
    for (size_t t = 0; t < p.texts.size(); ++t)
      out += "  text \"" + narrow(p.texts[t]) + "\" in " + p.textFonts[t] + "\n";
  }
  return out;
}

}  // namespace xlread
