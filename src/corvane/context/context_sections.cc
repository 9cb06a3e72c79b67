#include "corvane/context/context_sections.h"

#include "velta/errors.h"

namespace corvane {
namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

struct Decoded {
  char32_t code_point;  // kInvalid for a byte that starts no valid sequence
  size_t length;
};

// The code point at text[pos]. REQUIRES: pos < text.size().
Decoded decode_at(std::string_view text, size_t pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  size_t length;
  char32_t value, minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return {kInvalid, 1};
  }
  if (pos + length > text.size()) return {kInvalid, 1};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {kInvalid, 1};
    value = (value << 6) | (byte(i) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {kInvalid, 1};
  }
  return {value, length};
}

// Length of the line break at text[pos], 0 when there is none.
size_t break_length(std::string_view text, size_t pos) {
  const auto byte = [&](size_t i) {
    return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0;
  };
  switch (byte(0)) {
    case 0x0A: case 0x0B: case 0x0C: case 0x1C: case 0x1D: case 0x1E: return 1;
    case 0x0D: return byte(1) == 0x0A ? 2 : 1;
    case 0xC2: return byte(1) == 0x85 ? 2 : 0;                                       // NEL
    case 0xE2: return byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9) ? 3 : 0;  // LS, PS
    default: return 0;
  }
}

std::string joined_text(const std::vector<std::string_view>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += lines[i];
  }
  return std::string(strip_unicode_space(text));
}

std::string joined_names(const std::vector<std::string>& names) {
  if (names.empty()) return "none";
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) text += ", ";
    text += names[i];
  }
  return text;
}

}  // namespace

std::vector<std::string_view> split_context_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0, pos = 0;
  while (pos < text.size()) {
    const size_t length = break_length(text, pos);
    if (length == 0) {
      ++pos;
      continue;
    }
    lines.push_back(text.substr(start, pos - start));
    pos += length;
    start = pos;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view strip_unicode_space(std::string_view text) {
  size_t begin = text.size(), end = 0;
  for (size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    if (!is_unicode_space(d.code_point)) {
      if (begin == text.size()) begin = pos;
      end = pos + d.length;
    }
    pos += d.length;
  }
  if (begin == text.size()) return text.substr(0, 0);
  return text.substr(begin, end - begin);
}

std::optional<std::string> heading_name(std::string_view line) {
  if (line.size() < 2 || line[0] != '#' || line[1] != '#') return std::nullopt;
  const std::string_view rest = line.substr(2);
  if (rest.empty()) return std::nullopt;
  const Decoded first = decode_at(rest, 0);
  // "##", white space, then at least one more character of any kind.
  if (!is_unicode_space(first.code_point) || rest.size() == first.length) return std::nullopt;
  return std::string(strip_unicode_space(rest));
}

ContextSections parse_context_sections(std::string_view markdown_text) {
  ContextSections parsed;
  std::vector<std::string_view> lines;
  std::optional<std::string> current;
  for (std::string_view line : split_context_lines(markdown_text)) {
    std::optional<std::string> name = heading_name(line);
    if (!name) {
      lines.push_back(line);
      continue;
    }
    if (current) {
      parsed.sections[*current] = joined_text(lines);
    } else {
      parsed.intro = joined_text(lines);
    }
    lines.clear();
    parsed.order.push_back(*name);
    current = std::move(name);
  }
  if (current) {
    parsed.sections[*current] = joined_text(lines);
  } else {
    parsed.intro = joined_text(lines);
  }
  return parsed;
}

ContextSelection resolve_context_instructions(std::string_view markdown_text,
                                              const std::optional<std::string>& section) {
  ContextSections parsed = parse_context_sections(markdown_text);
  ContextSelection selection;
  if (section) {
    const std::string name(strip_unicode_space(*section));
    auto found = parsed.sections.find(name);
    if (found == parsed.sections.end()) {
      throw velta::ValueError("Unknown section `" + name +
                              "`. Available sections: " + joined_names(parsed.order) + ".");
    }
    selection.instructions = found->second;
    selection.status = "instructions";
  } else if (auto summary = parsed.sections.find(kDefaultSection);
             summary != parsed.sections.end()) {
    selection.instructions = summary->second;
    selection.status = "instructions";
  } else {
    selection.instructions = parsed.order.empty()
                                 ? parsed.intro
                                 : std::string(strip_unicode_space(markdown_text));
    selection.status = selection.instructions.empty() ? "skipped" : "instructions";
  }
  if (selection.instructions.empty()) selection.instructions = kNoInstructions;
  for (auto& name : parsed.order) {
    if (name != kDefaultSection) selection.available_sections.push_back(std::move(name));
  }
  return selection;
}

}  // namespace corvane
