/*
 * Breaks a PCL XL byte stream into tags and, in Operators mode, gathers them into operators with
 * their attributes and embedded data. Reader::run walks the bytes once and looks each tag up in
 * xl::kTagTable: a value waits for the attribute that names it, attributes collect until an
 * operator takes them, and data joins the operator just before it. checkOperators then tests what
 * needs a whole operator, so readXl calls it after run has succeeded. In other modes run checks
 * the tokens alone and the operator list stays empty.
 */
#include "tools/xlread/xlreader.h"

#include <cstring>
#include <utility>

namespace xltest {

namespace {

// Little-endian: the bytes 34 12 (hex) give 0x1234. n may be at most 8, and the caller has to make
// sure that the bytes exist.
uint64_t le(const BYTE* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

struct Reader {
  const std::vector<BYTE>& s;
  ReadMode mode;
  bool allowTruncated;
  size_t pos = 0;
  ReadResult r;
  bool truncated = false;

  bool fail(const std::string& what, size_t at) {
    r.ok = false;
    r.error = what;
    r.errorOffset = at;
    return false;
  }
  // Takes n bytes; at the end of a truncated stream it stops quietly.
  bool need(size_t n, size_t at) {
    // Compares with what is left instead of adding to pos, so a huge n cannot overflow. This
    // relies on pos staying within the stream.
    if (s.size() - pos >= n) return true;
    if (allowTruncated) {
      truncated = true;
      return false;
    }
    return fail("stream ends inside a tag", at);
  }

  bool run() {
    bool havePending = false;
    // The value read last, until an attribute tag gives it its id.
    Value pending;
    std::vector<Attribute> attrs;
    bool lastWasOperator = false;
    // Most operators take a few attributes and a few bytes each: room for
    // them up front instead of growing one at a time.
    if (mode == ReadMode::Operators) r.ops.reserve(s.size() / 8);
    attrs.reserve(4);
    while (pos < s.size()) {
      size_t at = pos;
      BYTE tag = s[pos++];
      const xl::TagInfo& info = xl::kTagTable[tag];
      ++r.tokens;
      bool isOperator = false;
      switch (info.kind) {
        case xl::TagKind::Invalid:
          return fail("invalid tag byte", at);
        case xl::TagKind::DataType:
        case xl::TagKind::Array: {
          Value v;
          v.type = tag;
          size_t elem = info.elementSize;
          if (elem == 0) return fail("reserved data type", at);
          if (info.kind == xl::TagKind::Array) {
            // need fails for two reasons. A cut that is allowed ends the run as a success, while a
            // real shortage has already been recorded by fail.
            if (!need(1, at)) return !truncated ? false : true;
            BYTE lt = s[pos++];
            if (lt != xl::kUByte && lt != xl::kUInt16) return fail("array length type", at);
            size_t ln = lt == xl::kUByte ? 1 : 2;
            if (!need(ln, at)) return !truncated ? false : true;
            v.count = static_cast<DWORD>(le(&s[pos], ln));
            pos += ln;
            // Lengths must use the shortest form: 200 elements take a one-byte length, and two
            // bytes are accepted from 256 on. Attribute ids and data lengths below follow the same
            // rule.
            if (lt == xl::kUInt16 && v.count < 256) return fail("array length not in short form", at);
          } else {
            v.count = info.count;
          }
          size_t n = static_cast<size_t>(v.count) * elem;
          if (!need(n, at)) return !truncated ? false : true;
          v.bytes.assign(s.begin() + pos, s.begin() + pos + n);
          pos += n;
          if (mode == ReadMode::Operators) {
            if (havePending) return fail("two values without an attribute", at);
            pending = std::move(v);
            havePending = true;
          }
          break;
        }
        case xl::TagKind::Attribute: {
          size_t n = info.elementSize;
          if (!need(n, at)) return !truncated ? false : true;
          WORD id = static_cast<WORD>(le(&s[pos], n));
          pos += n;
          if (tag == xl::kAttrUInt16 && id < 256) return fail("attribute not in short form", at);
          if (mode == ReadMode::Operators) {
            if (!havePending) return fail("attribute without a value", at);
            // An operator has a handful of attributes: a scan beats a set.
            for (const Attribute& a : attrs)
              if (a.id == id) return fail("attribute given twice", at);
            attrs.push_back({id, std::move(pending)});
            pending = Value();
            havePending = false;
          }
          break;
        }
        case xl::TagKind::EmbeddedData: {
          size_t n = info.elementSize;
          if (!need(n, at)) return !truncated ? false : true;
          uint64_t len = le(&s[pos], n);
          pos += n;
          if (tag == xl::kEmbeddedData && len < 256) return fail("data length not in short form", at);
          if (!need(static_cast<size_t>(len), at)) return !truncated ? false : true;
          if (mode == ReadMode::Operators) {
            // lastWasOperator also guarantees that r.ops is not empty when back() is called.
            if (!lastWasOperator || r.ops.back().hasData)
              return fail("embedded data not right after an operator", at);
            r.ops.back().hasData = true;
            r.ops.back().data.assign(s.begin() + pos, s.begin() + pos + len);
          }
          pos += static_cast<size_t>(len);
          break;
        }
        case xl::TagKind::Operator:
          isOperator = true;
          if (mode == ReadMode::Operators) {
            if (havePending) return fail("value without an attribute before an operator", at);
            Operator o;
            o.tag = tag;
            o.offset = at;
            o.attributes = std::move(attrs);
            attrs.clear();
            // The move handed the old buffer to the operator, so the room has to be reserved
            // again.
            attrs.reserve(4);
            r.ops.push_back(std::move(o));
          }
          break;
        case xl::TagKind::_next:
          return fail("bad table row", at);
      }
      // Any other tag in between, embedded data included, ends an operator's claim to data, so a
      // second block for it is refused.
      lastWasOperator = isOperator;
    }
    // A value or attributes still waiting are a fault unless the stream may be cut short.
    if (mode == ReadMode::Operators && !allowTruncated && (havePending || !attrs.empty()))
      return fail("attributes without an operator at the end", s.size());
    return true;
  }

  // What the operators themselves need.
  bool checkOperators() {
    for (const Operator& o : r.ops) {
      // A missing size attribute gives -1, which no data size equals, so it fails the comparison.
      auto dataSize = [&](WORD id) -> int64_t {
        const Attribute* a = o.find(id);
        return a ? a->value.integer() : -1;
      };
      switch (o.tag) {
        case xl::kReadChar:
          // When truncation is allowed, the last operator may have lost its data to the cut. The
          // address comparison singles it out.
          if (!o.hasData && allowTruncated && &o == &r.ops.back()) break;
          if (!o.hasData || static_cast<int64_t>(o.data.size()) != dataSize(xl::kCharDataSize))
            return fail("ReadChar data does not match CharDataSize", o.offset);
          break;
        case xl::kReadFontHeader:
          if (!o.hasData && allowTruncated && &o == &r.ops.back()) break;
          if (!o.hasData || static_cast<int64_t>(o.data.size()) != dataSize(xl::kFontHeaderLength))
            return fail("ReadFontHeader data does not match FontHeaderLength", o.offset);
          break;
        case xl::kReadImage:
        case xl::kReadRastPattern:
          if (!o.hasData && !(allowTruncated && &o == &r.ops.back()))
            return fail("image data missing", o.offset);
          break;
        case xl::kComment: {
          // Callers may rely on this and use a Comment's CommentData without testing for null.
          const Attribute* a = o.find(xl::kCommentData);
          if (!a || a->value.type != xl::kUByteArray) return fail("comment without text", o.offset);
          break;
        }
        case xl::kControlRecord: {
          const Attribute* a = o.find(xl::kAttrControl);
          if (!a || a->value.type != xl::kUByte || o.attributes.size() != 1)
            return fail("control record without its command", o.offset);
          break;
        }
        default:
          // Of the operators without a case of their own, these four path operators are the ones
          // that may carry data.
          if (o.hasData && o.tag != xl::kLinePath && o.tag != xl::kLineRelPath &&
              o.tag != xl::kBezierPath && o.tag != xl::kBezierRelPath)
            return fail("operator takes no embedded data", o.offset);
      }
    }
    return true;
  }
};

}  // namespace

bool Value::isArray() const { return xl::kTagTable[type].kind == xl::TagKind::Array; }

int64_t Value::integer(size_t i) const {
  // Maps array and other types to the same element code: 0xC9 and 0xC1 both give 1, which then
  // selects the size.
  BYTE base = isArray() ? type - 0xC8 : (type & 0x0F);
  size_t size = xl::kScalarSizes.at(base);
  // An index past the value's bytes gives INT64_MIN instead of a read out of bounds.
  if ((i + 1) * size > bytes.size()) return INT64_MIN;
  uint64_t u = le(&bytes[i * size], size);
  // The signed types are narrowed first so that the sign carries over: 0xFFFE as a 16-bit value
  // becomes -2.
  switch (base) {
    case 3:
      return static_cast<int16_t>(u);
    case 4:
      return static_cast<int32_t>(u);
    default:
      return static_cast<int64_t>(u);
  }
}

float Value::real(size_t i) const {
  // Too few bytes read as 0, so a caller that needs a positive number also catches a short value.
  if ((i + 1) * 4 > bytes.size()) return 0;
  uint32_t u = static_cast<uint32_t>(le(&bytes[i * 4], 4));
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

std::string Value::text() const { return std::string(bytes.begin(), bytes.end()); }

// At most one attribute can match in operators from run, which refuses duplicates. The pointer
// leads into this operator's own list and lasts no longer than that.
const Attribute* Operator::find(WORD id) const {
  for (const Attribute& a : attributes)
    if (a.id == id) return &a;
  return nullptr;
}

ReadResult readXl(const std::vector<BYTE>& stream, ReadMode mode, bool allowTruncated) {
  Reader rd{stream, mode, allowTruncated};
  rd.r.ok = true;
  // The result of checkOperators can be dropped because fail has already written the fault into
  // rd.r.
  if (rd.run() && mode == ReadMode::Operators) rd.checkOperators();
  return std::move(rd.r);
}

// Tags come in stream order; a result read in a mode other than Operators gives an empty list.
std::vector<BYTE> opTags(const ReadResult& r) {
  std::vector<BYTE> t;
  for (const Operator& o : r.ops) t.push_back(o.tag);
  return t;
}

}  // namespace xltest
