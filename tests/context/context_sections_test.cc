// The section format of context documents: line breaks, white space, heading
// rules, the Summary default and the unknown-section error.

#include <gtest/gtest.h>

#include "corvane/context/context_document.h"
#include "corvane/context/context_sections.h"
#include "velta/errors.h"

namespace {

using corvane::ContextSelection;
using corvane::heading_name;
using corvane::parse_context_sections;
using corvane::resolve_context_instructions;
using corvane::split_context_lines;

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  for (auto line : split_context_lines(text)) lines.emplace_back(line);
  return lines;
}

std::string unknown_section_message(std::string_view text,
                                    const std::optional<std::string>& section) {
  try {
    resolve_context_instructions(text, section);
  } catch (const velta::ValueError& error) {
    return error.message();
  }
  return "(no error)";
}

TEST(ContextLinesTest, EveryBreakKindEndsALine) {
  const std::vector<std::pair<std::string, std::string>> breaks = {
      {"LF", "\n"},           {"CR LF", "\r\n"},        {"CR", "\r"},
      {"VT", "\v"},           {"FF", "\f"},             {"FS", "\x1c"},
      {"GS", "\x1d"},         {"RS", "\x1e"},           {"NEL", "\xc2\x85"},
      {"LS", "\xe2\x80\xa8"}, {"PS", "\xe2\x80\xa9"},
  };
  for (const auto& [label, brk] : breaks) {
    EXPECT_EQ(lines_of("a" + brk + "b"), (std::vector<std::string>{"a", "b"})) << label;
    // A break at the very end starts no extra line; two give one empty line.
    EXPECT_EQ(lines_of("a" + brk), (std::vector<std::string>{"a"})) << label;
    EXPECT_EQ(lines_of("a" + brk + brk), (std::vector<std::string>{"a", ""})) << label;
    // Every kind separates a heading from the section text.
    auto parsed = parse_context_sections("## Summary" + brk + "text");
    EXPECT_EQ(parsed.sections["Summary"], "text") << label;
  }
}

TEST(ContextLinesTest, NearMissesAreNotBreaks) {
  // LF CR is two breaks; the unit separator, other C2/E2 sequences and a
  // lone C2 byte are ordinary characters.
  EXPECT_EQ(lines_of("a\n\rb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(lines_of("a\x1f" "b"), (std::vector<std::string>{"a\x1f" "b"}));
  EXPECT_EQ(lines_of("a\xc2\xa0" "b\xe2\x80\xaf" "c"),
            (std::vector<std::string>{"a\xc2\xa0" "b\xe2\x80\xaf" "c"}));
  EXPECT_EQ(lines_of("a\xc2"), (std::vector<std::string>{"a\xc2"}));
  EXPECT_TRUE(lines_of("").empty());
  EXPECT_EQ(lines_of("\n"), (std::vector<std::string>{""}));
}

TEST(ContextWhiteSpaceTest, StripsTheUnicodeWhiteSpaceClass) {
  // Tab, NBSP, ideographic space, em space, narrow NBSP, unit separator.
  EXPECT_EQ(corvane::strip_unicode_space("\t\xc2\xa0\xe3\x80\x80 x y\xe2\x80\x83\xe2\x80\xaf\x1f"),
            "x y");
  // Zero-width space and BOM are not white space.
  EXPECT_EQ(corvane::strip_unicode_space("\xe2\x80\x8bx\xef\xbb\xbf"),
            "\xe2\x80\x8bx\xef\xbb\xbf");
  EXPECT_EQ(corvane::strip_unicode_space(" \t "), "");
  // An invalid byte is an ordinary character, never an error.
  EXPECT_EQ(corvane::strip_unicode_space(" \xff "), "\xff");
}

TEST(ContextHeadingTest, HeadingRules) {
  struct Case {
    std::string line;
    std::optional<std::string> name;
  };
  const std::vector<Case> cases = {
      {"## Summary", "Summary"},
      {"## Summary   ", "Summary"},
      {"##\tTabbed  title\t", "Tabbed  title"},
      {"##   Spaced", "Spaced"},
      {"##\xc2\xa0" "After NBSP", "After NBSP"},
      {"##\xe3\x80\x80" "x", "x"},
      {"##  ", ""},  // two blanks: a heading with the empty name
      {"##\t\t\t", ""},
      {"## ", std::nullopt},  // one blank only: ordinary text
      {"##", std::nullopt},
      {"##Summary", std::nullopt},
      {"# Title", std::nullopt},
      {"### Summary", std::nullopt},
      {" ## Summary", std::nullopt},
      {"##\xe2\x80\x8b" "x", std::nullopt},  // zero-width space is not white space
      {"## ##", "##"},
  };
  for (const auto& c : cases) EXPECT_EQ(heading_name(c.line), c.name) << "[" << c.line << "]";
}

TEST(ContextParseTest, IntroSectionsAndOrder) {
  auto parsed = parse_context_sections(
      "\n  Intro line\n\n## Steps\n\n first\n\n second \n## Summary\nshort\n"
      "### not a heading\n## Steps\nagain\n");
  EXPECT_EQ(parsed.intro, "Intro line");
  EXPECT_EQ(parsed.order, (std::vector<std::string>{"Steps", "Summary", "Steps"}));
  // The last occurrence wins; inner blank lines stay, the ends are stripped.
  EXPECT_EQ(parsed.sections["Steps"], "again");
  EXPECT_EQ(parsed.sections["Summary"], "short\n### not a heading");
  ASSERT_EQ(parsed.sections.size(), 2u);

  auto first = parse_context_sections("## Steps\n\n first\n\n second \n## Other\n");
  EXPECT_EQ(first.sections["Steps"], "first\n\n second");
  EXPECT_EQ(first.sections["Other"], "");
  EXPECT_EQ(first.intro, "");

  auto none = parse_context_sections("no\rheadings\r\n");
  EXPECT_EQ(none.intro, "no\nheadings");
  EXPECT_TRUE(none.order.empty());

  auto empty = parse_context_sections("");
  EXPECT_EQ(empty.intro, "");
  EXPECT_TRUE(empty.sections.empty());
}

const char kDoc[] = "Intro text\n\n## Summary\nThe summary.\n\n## Details\nMore.\n";

TEST(ContextSelectTest, SummaryByDefaultOtherSectionsOnRequest) {
  ContextSelection summary = resolve_context_instructions(kDoc, std::nullopt);
  EXPECT_EQ(summary.status, "instructions");
  EXPECT_EQ(summary.instructions, "The summary.");
  EXPECT_EQ(summary.available_sections, (std::vector<std::string>{"Details"}));

  ContextSelection details = resolve_context_instructions(kDoc, std::string("  Details \t"));
  EXPECT_EQ(details.status, "instructions");
  EXPECT_EQ(details.instructions, "More.");
  EXPECT_EQ(details.available_sections, (std::vector<std::string>{"Details"}));
}

TEST(ContextSelectTest, WithoutSummaryTheWholeDocument) {
  // Only a Notes heading: the whole stripped document, heading included,
  // with its breaks as they were.
  ContextSelection notes = resolve_context_instructions("\n Top\n## Notes\vbody\n\n", std::nullopt);
  EXPECT_EQ(notes.status, "instructions");
  EXPECT_EQ(notes.instructions, "Top\n## Notes\vbody");
  EXPECT_EQ(notes.available_sections, (std::vector<std::string>{"Notes"}));

  // No heading: the intro, lines re-joined with LF.
  ContextSelection plain = resolve_context_instructions("  one\r\ntwo\xe2\x80\xa8three \n", std::nullopt);
  EXPECT_EQ(plain.status, "instructions");
  EXPECT_EQ(plain.instructions, "one\ntwo\nthree");
  EXPECT_TRUE(plain.available_sections.empty());
}

TEST(ContextSelectTest, EmptyTextsAndTheFallbackSentence) {
  struct Case {
    std::string text;
    std::optional<std::string> section;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt, "skipped"},
      {" \n\t\n", std::nullopt, "skipped"},
      // A present but empty Summary (or requested section) still counts.
      {"## Summary\n## Next\ntext", std::nullopt, "instructions"},
      {"## Summary\n\n", std::nullopt, "instructions"},
      {"## Empty\n## Summary\nx", std::string("Empty"), "instructions"},
      {"##  \nunder the empty name", std::nullopt, "instructions"},
  };
  for (const auto& c : cases) {
    ContextSelection selection = resolve_context_instructions(c.text, c.section);
    EXPECT_EQ(selection.status, c.status) << c.text;
    if (c.text.find("empty name") == std::string::npos) {
      EXPECT_EQ(selection.instructions, "No extra context instructions were found.") << c.text;
    }
  }
  // The empty section name is listed and can be requested.
  ContextSelection unnamed = resolve_context_instructions("##  \nunder the empty name", "");
  EXPECT_EQ(unnamed.instructions, "under the empty name");
  EXPECT_EQ(unnamed.available_sections, (std::vector<std::string>{""}));
}

TEST(ContextSelectTest, SummaryIsFilteredEverywhereAndRepeatsKept) {
  ContextSelection selection = resolve_context_instructions(
      "## Steps\na\n## Summary\ns\n## Steps\nb\n## Summary\nt\n", std::nullopt);
  EXPECT_EQ(selection.instructions, "t");
  EXPECT_EQ(selection.available_sections, (std::vector<std::string>{"Steps", "Steps"}));
  // Letter case matters: "summary" is an ordinary section.
  ContextSelection lower = resolve_context_instructions("## summary\nx\n", std::nullopt);
  EXPECT_EQ(lower.instructions, "## summary\nx");
  EXPECT_EQ(lower.available_sections, (std::vector<std::string>{"summary"}));
}

TEST(ContextSelectTest, UnknownSectionMessages) {
  EXPECT_EQ(unknown_section_message(kDoc, "details"),
            "Unknown section `details`. Available sections: Summary, Details.");
  EXPECT_EQ(unknown_section_message(kDoc, "  Nope  "),
            "Unknown section `Nope`. Available sections: Summary, Details.");
  EXPECT_EQ(unknown_section_message("## Steps\n## Steps\n", "x"),
            "Unknown section `x`. Available sections: Steps, Steps.");
  EXPECT_EQ(unknown_section_message("plain", ""),
            "Unknown section ``. Available sections: none.");
  EXPECT_EQ(unknown_section_message("", " "), "Unknown section ``. Available sections: none.");
  EXPECT_EQ(unknown_section_message(kDoc, ""),
            "Unknown section ``. Available sections: Summary, Details.");
}

TEST(ContextDocumentTest, ReadingDropsInvalidBytesAndNormalisesReturns) {
  EXPECT_EQ(corvane::context_text("a\r\nb\rc\n\xff\xfe" "d\xc3"), "a\nb\nc\nd");
  EXPECT_EQ(corvane::context_text("\r\r\n"), "\n\n");
  // A break that is valid UTF-8 stays as it is.
  EXPECT_EQ(corvane::context_text("x\xc2\x85y"), "x\xc2\x85y");
}

}  // namespace
