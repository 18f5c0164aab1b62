// A JPEG for the direct-image escape, made in memory. Kept apart from the
// host's headers: libjpeg has type names of its own that clash with them.
#pragma once

#include <vector>

namespace printjob {

// A baseline JPEG of a w by h gradient in colour; empty when libjpeg fails.
std::vector<unsigned char> MakeJpeg(int w, int h);

}  // namespace printjob
