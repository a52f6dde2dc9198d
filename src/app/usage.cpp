/*
 * Holds the usage texts in one set of constant tables and renders them in two ways. help_text lays
 * the entries out in two columns, using width to measure and wrapped to fill the right-hand one.
 * man_page writes the same entries as man markup, with roff escaping the characters that markup
 * would interpret. An entry added to a table therefore shows up in both.
 */
#include "app/usage.h"

#include <array>

namespace plumeo {
namespace {

constexpr UsageEntry kCommands[] = {
    {"plumeo [FILE…]",
     "the window (browser mode when there is no display), opening FILE; a running window receives it. Of "
     "several files the first opens and the others are named as not opened"},
    {"plumeo serve [--port N] [--open] [FILE]",
     "browser mode on 127.0.0.1, on the last run's port when it is free; PLUMEO_TOKEN (32 characters or "
     "more) fixes the token; --open opens the page in the default browser. Ctrl+C saves and exits"},
    {"plumeo inspect FILE", "print the document tree of a Markdown file as JSON"},
    {"plumeo compile FILE [-o OUT] [--map MAP.json]",
     "print the compiled text (or write it to OUT: .md, .docx, .odt, .epub, .html or .pdf) and optionally "
     "its source map; FILE is never written"},
    {"plumeo proof FILE [--json]",
     "list the miswritten Chinese words and misspelled English ones, one per line (exit 1 when any)"},
    {"plumeo stats FILE [--json]",
     "the counts per top-level section and where the prose came from, read from the journal"},
    {"plumeo history FILE [--at TIME] [-o OUT]",
     "print the document as saved at TIME (the newest without one), or write it to OUT; TIME is "
     "milliseconds since 1970, a UTC time or a local date and time"},
    {"plumeo --version", "print the version"},
    {"plumeo --help", "print this text"},
};

constexpr UsageEntry kEnvironment[] = {
    {"PLUMEO_TOKEN", "the browser mode's access token instead of a fresh random one"},
    {"PLUMEO_LOG", "the level of the diagnostic log on standard error: trace, debug, info, warn, err or off"},
    {"XDG_CONFIG_HOME", "settings (api.json for the dictation API, the last port) live in its plumeo folder, "
                        "~/.config/plumeo by default"},
    {"XDG_DATA_HOME", "recovery copies that could not be kept beside a document go to plumeo/rescued in it, "
                      "~/.local/share/plumeo/rescued by default"},
};

constexpr UsageEntry kFiles[] = {
    {"DIR/NAME.md", "the document: plain Markdown whose headings are its sections, readable by any tool"},
    {"DIR/NAME.vx/", "the sidecar folder beside it: the journal, AI discussions, materials, the proofreading "
                     "ignore list, the last compiled text and recovery bundles (discarded/)"},
    {"~/.config/plumeo/confusions.txt", "your own Chinese confusion table, one \"wrong => right # note ! "
                                        "exception|exception\" a line; read, never written"},
};

// The spans point into the constant arrays above, so they stay valid for the whole run. Both
// renderers follow this order and treat the empty title as a special case.
constexpr std::array kSections = {
    UsageSection{"", kCommands},
    UsageSection{"Environment", kEnvironment},
    UsageSection{"Files", kFiles},
};

constexpr size_t kWidth = 80, kIndent = 30;

// Columns counted in code points, which suits this table's text.
size_t width(std::string_view text) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. The "…" in "[FILE…]" takes
  // three bytes but counts as one column.
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// `text` from column kIndent on, wrapped at word boundaries into lines that
// start at kIndent and end by kWidth.
std::string wrapped(std::string_view text) {
  std::string out;
  size_t column = kIndent;
  while (!text.empty()) {
    const size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    // column is past kIndent only when the line already has a word, so a word too long for any
    // line is put on its own line, not split. From column 70, a word of 9 still fits (70 + 1 + 9 =
    // 80), while one of 10 moves down.
    if (column > kIndent && column + 1 + width(word) > kWidth) {
      out += '\n' + std::string(kIndent, ' ');
      column = kIndent;
    } else if (column > kIndent) {
      out += ' ';
      ++column;
    }
    out += word;
    column += width(word);
  }
  return out + '\n';
}

// man(7) text: a leading dot or quote would start a request, and a
// backslash an escape.
std::string roff(std::string_view text) {
  std::string out;
  // Hyphens become \- so that options keep a real minus sign: "--json" comes out as "\-\-json".
  for (const char c : text) {
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  // \& prints nothing but keeps the dot or quote from being first on the line. Only the start is
  // tested, so the text must not contain line breaks.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

}  // namespace

std::span<const UsageSection> usage_sections() { return kSections; }

std::string help_text() {
  std::string out = "usage: plumeo [--help | --version]\n";
  for (const UsageSection& section : kSections) {
    if (!section.title.empty()) out += std::string(section.title) + ":\n";
    for (const UsageEntry& e : section.entries) {
      // A term too long for its column puts the text on the next line.
      const size_t column = 7 + width(e.term);
      out += "       " + std::string(e.term);
      out += column + 1 < kIndent ? std::string(kIndent - column, ' ') : '\n' + std::string(kIndent, ' ');
      out += wrapped(e.text);
    }
  }
  return out;
}

std::string man_page(std::string_view date) {
  // PLUMEO_VERSION has to be a string literal, because it is joined to its neighbours at compile
  // time. The date goes in as given, without escaping.
  std::string out = ".TH PLUMEO 1 \"" + std::string(date) + "\" \"plumeo " PLUMEO_VERSION "\" \"User Commands\"\n";
  out += ".SH NAME\nplumeo \\- write the argument, one section at a time (羽笔: 一节一节，把论证写清楚)\n";
  out += ".SH SYNOPSIS\n";
  for (const UsageEntry& e : kCommands) out += ".B " + roff(e.term) + "\n.br\n";
  out +=
      ".SH DESCRIPTION\n"
      "Plumeo is a writing tool for long argumentative essays. A document is one Markdown file whose headings "
      "form a tree of sections; the window shows the outline, the writing pane and the section's links, "
      "discussions and materials. Every edit is saved to the file; work that a save or a reload would lose is "
      "kept as a recovery copy. The interface is in Chinese under a Chinese locale and in English otherwise.\n";
  for (const UsageSection& section : kSections) {
    // The commands have no title of their own, but a man page section needs one, so they get
    // COMMANDS here.
    out += section.title.empty() ? ".SH COMMANDS\n" : ".SH " + roff(section.title) + "\n";
    for (const UsageEntry& e : section.entries) out += ".TP\n.B " + roff(e.term) + "\n" + roff(e.text) + "\n";
  }
  out += ".SH EXIT STATUS\n0 on success, 1 when a file cannot be read or written (and for proof, when it "
         "finds anything), 2 for a malformed command line.\n";
  out += ".SH SEE ALSO\n.BR pandoc (1),\n.BR gh (1)\n";
  return out;
}

}  // namespace plumeo
