#include "corvane/phases/run_mode.h"

#include <cstdint>

namespace corvane {
namespace {

// One code point decoded from text at pos; invalid bytes decode as
// themselves (never white space), so they are kept.
struct CodePoint {
  uint32_t value;
  size_t length;
};

CodePoint decode_at(std::string_view text, size_t pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                    : (lead >> 3) == 0x1E ? 4 : 0;
  if (length <= 1 || pos + length > text.size()) return {lead, 1};
  uint32_t value = lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return {lead, 1};
    value = (value << 6) | (byte(pos + i) & 0x3F);
  }
  return {value, length};
}

bool is_white_space(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string normalize_run_mode(std::string_view value) {
  size_t begin = 0;
  while (begin < value.size()) {
    CodePoint c = decode_at(value, begin);
    if (!is_white_space(c.value)) break;
    begin += c.length;
  }
  size_t end = begin;
  for (size_t pos = begin; pos < value.size();) {
    CodePoint c = decode_at(value, pos);
    pos += c.length;
    if (!is_white_space(c.value)) end = pos;
  }
  std::string lowered;
  lowered.reserve(end - begin);
  for (size_t pos = begin; pos < end;) {
    CodePoint c = decode_at(value, pos);
    if (c.value >= 'A' && c.value <= 'Z') {
      lowered += static_cast<char>(c.value - 'A' + 'a');
    } else if (c.value == 0x212A) {
      lowered += 'k';  // KELVIN SIGN lower-cases to a plain k
    } else {
      lowered.append(value.substr(pos, c.length));
    }
    pos += c.length;
  }
  return lowered;
}

RunMode run_mode_from_name(std::string_view normalized) {
  if (normalized == "docker") return RunMode::kDocker;
  if (normalized == "native") return RunMode::kNative;
  if (normalized == "hpc") return RunMode::kHpc;
  return RunMode::kNone;
}

RunMode read_run_mode(velta::Env& env) {
  auto value = env.get_env("CORVANE_RUN_MODE");
  return run_mode_from_name(normalize_run_mode(value.value_or("")));
}

}  // namespace corvane
