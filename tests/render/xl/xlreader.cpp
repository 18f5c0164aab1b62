// The reader moved to the PCL XL reader tool; the tests keep this name.
#include "tools/xlread/xlreader.cpp"  // NOLINT(bugprone-suspicious-include)
