// The reader moved to the PCL XL reader tool; the tests keep this name.
#pragma once

#include "tools/xlread/xlreader.h"
