// The section format of context documents, the Markdown texts that tell the
// model what to ask before a skill (pre-context) and how to read its results
// (post-context).
//
// A document is cut into lines at every line break (LF, CR LF, CR, VT, FF,
// U+001C..U+001E, NEL, U+2028, U+2029; a break at the very end starts no
// extra line). A line is a section heading when it is "##", at least one
// white-space character and at least one more character of any kind; the
// section name is the rest with surrounding white space removed (so "##"
// plus two spaces names the empty section, while "## " alone, "#x", "###x"
// and "##x" are ordinary text). Lines before the first heading are the
// intro. A text is its lines joined with LF and stripped of surrounding
// white space. The default section is `Summary`.
//
// White space is Unicode's: what Python's str.isspace accepts, that is the
// White_Space property plus the information separators U+001C..U+001F.
// Everything here is pure and never fails on any bytes: a byte that is not
// valid UTF-8 counts as one ordinary character.

#ifndef CORVANE_CONTEXT_CONTEXT_SECTIONS_H_
#define CORVANE_CONTEXT_CONTEXT_SECTIONS_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

inline constexpr char kDefaultSection[] = "Summary";
inline constexpr char kNoInstructions[] = "No extra context instructions were found.";

// The lines of text, without their breaks.
std::vector<std::string_view> split_context_lines(std::string_view text);

bool is_unicode_space(char32_t code_point);

// text without leading and trailing white space.
std::string_view strip_unicode_space(std::string_view text);

// The section name when line is a section heading.
std::optional<std::string> heading_name(std::string_view line);

struct ContextSections {
  std::string intro;
  // Section name to the text of its last occurrence.
  std::map<std::string, std::string> sections;
  // Names in heading order; a repeated heading is listed each time.
  std::vector<std::string> order;
};

ContextSections parse_context_sections(std::string_view markdown_text);

struct ContextSelection {
  std::string status;  // "instructions" or "skipped"
  std::string instructions;  // never empty
  std::vector<std::string> available_sections;  // order without `Summary`
};

// The requested section (surrounding white space ignored), else `Summary`,
// else the whole document. Throws ValueError
// "Unknown section `<name>`. Available sections: <names>." for a requested
// name the document lacks, where <names> is every heading in order or
// "none".
ContextSelection resolve_context_instructions(std::string_view markdown_text,
                                              const std::optional<std::string>& section);

}  // namespace corvane

#endif  // CORVANE_CONTEXT_CONTEXT_SECTIONS_H_
