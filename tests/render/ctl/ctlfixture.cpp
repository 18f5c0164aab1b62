/*
 * Turns a PCL XL stream into the list of control records the tests compare: the test reader splits
 * the bytes into operators, records() keeps the control ones with their data, and codes() reduces
 * the list to its code sequence.
 */
#include "tests/render/ctl/ctlfixture.h"

#include "tests/render/xl/xlreader.h"

namespace ctltest {

std::vector<Record> records(const std::vector<BYTE>& stream, bool withOperators) {
  std::vector<Record> out;
  xltest::ReadResult r = xltest::readXl(stream, xltest::ReadMode::Operators);
  EXPECT_TRUE(r.ok) << r.error << " at " << r.errorOffset;
  for (const xltest::Operator& op : r.ops) {
    if (op.tag != XLCTL_OPERATOR) {
      if (withOperators) out.push_back(Record{0, op.offset, {op.tag}});
      continue;
    }
    const xltest::Attribute* a = op.find(XLCTL_ATTR_COMMAND);
    EXPECT_TRUE(a && a->value.type == XLCTL_TAG_UBYTE && a->value.count == 1);
    // A control operator without a command fails the test but is skipped, so the later records are
    // still returned.
    if (!a) continue;
    out.push_back(Record{static_cast<BYTE>(a->value.integer()), op.offset, op.data});
  }
  return out;
}

std::vector<BYTE> codes(const std::vector<Record>& list) {
  std::vector<BYTE> c;
  for (const Record& r : list) c.push_back(r.code);
  return c;
}

}  // namespace ctltest
