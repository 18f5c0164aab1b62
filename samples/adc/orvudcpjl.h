// What the sample printer tells of itself over its raw port: the replies to
// PJL INFO CONFIG (the duplex unit), INFO MEMORY (installed memory) and
// INFO INTRAYS (the trays and the paper each holds).
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

namespace orvudc {

struct DeviceTray {
  std::string media;  // the printer's media name ("PLAIN"), empty when unknown
  long feed = 0;      // paper dimension along the feed, 0.1 mm
  long across = 0;    // and across it
  long direction = 0;
};

struct DeviceConfig {
  bool duplex = false;
  long memoryMb = 0;
  std::vector<DeviceTray> trays;
};

// The request that asks for the three replies.
extern const char kRequest[];

// True once all three replies stand whole in the bytes; *out then holds
// them. A reply that is malformed makes the whole answer false.
bool ParseReplies(const char *data, size_t size, DeviceConfig *out);

// The media-type name the query reads for a printer's media name
// ("Anything" for a name it does not know).
const char *MediaTypeName(const std::string &media);

}  // namespace orvudc
