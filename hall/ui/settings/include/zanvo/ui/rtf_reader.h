#pragma once
// The help pages' rich-text reader: turns an RTF file into runs of text with
// the formatting the help page shows (paragraphs, bold, italic, underline,
// colour, size). Pictures, fields' instructions, tables of fonts and styles
// and every other destination it does not show are skipped. One pass over
// the input, bounded memory: damaged or hostile files give what they can.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zanvo {

struct RtfRun {
  std::string text;  // UTF-8; "\n" ends a paragraph
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool hasColour = false;
  uint32_t colour = 0;  // 0xRRGGBB when hasColour
  int halfPoints = 0;   // font size in half points; 0 for the default
};

struct RtfLimits {
  size_t maxText = 1u << 20;  // bytes of text kept; the rest is dropped
  size_t maxDepth = 256;      // group nesting followed; deeper groups share the deepest state
};

// Whether `data` starts like an RTF file ("{\rtf").
bool LooksLikeRtf(std::string_view data);

// The runs of `data`; adjacent runs of the same format are merged. Bytes
// written as \'hh are Windows-1252, \uN is a Unicode character.
std::vector<RtfRun> ReadRtf(std::string_view data, const RtfLimits& limits = {});

}  // namespace zanvo
