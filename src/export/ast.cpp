/*
 * Prepares a document for export in two steps around pandoc's parse. On the Markdown text,
 * `mark_notes` writes each numbered note's number into the note's own text; on the parsed tree,
 * `refine` takes the numbers out again and uses them to recognise repeated references. The same
 * walk over the tree puts drawn diagrams in place of their code, resolves picture addresses, and
 * removes raw HTML that would load something. What was left out, not drawn, or has to be read from
 * disk is gathered along the way and returned to the caller.
 */
#include "export/ast.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "parse.h"

namespace plumeo::exporter {
namespace {

using nlohmann::json;

json el(std::string_view t, json c) { return json{{"t", t}, {"c", std::move(c)}}; }
json str(std::string s) { return el("Str", std::move(s)); }
// Pandoc's attribute triple: identifier, classes, key-value pairs. The identifier is left empty
// here, and each pair is itself a two-element array.
json attr(std::vector<std::string> classes = {}, json kvs = json::array()) {
  return json::array({"", classes, std::move(kvs)});
}
bool is(const json& v, std::string_view t) { return v.is_object() && v.value("t", "") == t; }

// The inline element types of pandoc's tree: an array led by one is a run of text.
bool is_inline(const json& v) {
  static const std::set<std::string> kInline = {
      "Str",   "Space",       "SoftBreak", "LineBreak", "Emph",   "Strong", "Strikeout", "Superscript", "Subscript",
      "SmallCaps", "Underline", "Quoted", "Cite", "Code", "Math", "RawInline", "Link", "Image", "Note", "Span"};
  return v.is_object() && v.contains("t") && kInline.contains(v["t"].get<std::string>());
}

// ---- Scripts ------------------------------------------------------------------

uint32_t next_code_point(std::string_view s, size_t& i) {
  // Needs `i` inside the text. The lead byte gives the length and the top bits, each further byte
  // adds six: E4 B8 AD starts as 4, becomes 0x138, then 0x4E2D. A sequence cut off at the end
  // still moves `i` by its full length, so `i` may pass the end; callers test with `<`.
  const auto b = static_cast<unsigned char>(s[i]);
  const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  uint32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
  for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += static_cast<size_t>(n);
  return cp;
}

// Han, kana, CJK punctuation and full-width forms: set in the Chinese face.
bool cjk(uint32_t cp) {
  return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
         (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}
bool latin(uint32_t cp) {
  // The two code points excepted are the multiplication and division signs, which sit among the
  // accented letters.
  return (cp < 0x80 && std::isalpha(static_cast<int>(cp))) || (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7);
}

// A text cut where it changes between Chinese and everything else.
std::vector<std::pair<std::string, bool>> by_script(std::string_view s) {
  std::vector<std::pair<std::string, bool>> pieces;  // (text, is Chinese)
  for (size_t i = 0; i < s.size();) {
    const size_t from = i;
    const bool c = cjk(next_code_point(s, i));
    // A new piece starts only when the script changes: "用C++写" gives "用", "C++" and "写", with the
    // middle one marked as not Chinese.
    if (pieces.empty() || pieces.back().second != c) pieces.emplace_back("", c);
    pieces.back().first.append(s.substr(from, i - from));
  }
  return pieces;
}

bool has_latin(std::string_view s) {
  for (size_t i = 0; i < s.size();)
    if (latin(next_code_point(s, i))) return true;
  return false;
}

// Runs of Latin words (with their spaces and punctuation) between Chinese
// text get a span of their language, so a browser or page engine hyphenates
// and shapes them as English, not as Chinese.
json tag_latin(const json& inlines) {
  json out = json::array(), run = json::array();
  bool run_has_latin = false;
  // Ends the current run. Trailing spaces are moved out behind the span, and a run without a Latin
  // letter, such as digits alone, goes out untagged.
  const auto flush = [&] {
    json tail = json::array();
    while (!run.empty() && (is(run.back(), "Space") || is(run.back(), "SoftBreak"))) {
      tail.push_back(run.back());
      run.erase(run.size() - 1);
    }
    if (run_has_latin) out.push_back(el("Span", json::array({attr({}, json::array({json::array({"lang", "en"})})), run})));
    else for (auto& e : run) out.push_back(e);
    // The spaces were collected from the back, so they are written in reverse to restore their
    // order.
    for (auto it = tail.rbegin(); it != tail.rend(); ++it) out.push_back(*it);
    run = json::array();
    run_has_latin = false;
  };
  for (const json& e : inlines) {
    if (is(e, "Str")) {
      for (auto& [text, chinese] : by_script(e["c"].get<std::string>())) {
        if (chinese) {
          flush();
          out.push_back(str(text));
        } else {
          run_has_latin = run_has_latin || has_latin(text);
          run.push_back(str(text));
        }
      }
    } else if (!run.empty() && (is(e, "Space") || is(e, "SoftBreak"))) {
      // A space joins only a run already begun, since more Latin words may follow. After Chinese
      // text it goes straight to the output.
      run.push_back(e);
    } else {
      flush();
      out.push_back(e);
    }
  }
  flush();
  return out;
}

// ---- The walk ---------------------------------------------------------------------

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes make four digits, and missing bytes count as zero and show as "=". "Hi" gives
    // 0x486900, cut into 18, 6 and 36, hence "SGk=".
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

// Raw HTML that names something to load: pandoc's embedding and the page
// engine would fetch it. Links are only followed by a reader, so they stay.
bool loads_something(std::string html) {
  std::transform(html.begin(), html.end(), html.begin(), [](unsigned char c) { return std::tolower(c); });
  for (std::string_view what : {"src=", "srcset=", "url(", "@import", "<link", "<object", "<embed", "<iframe", "data="})
    if (html.find(what) != std::string::npos) return true;
  return false;
}

std::string file_url(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  // Works byte by byte, so a UTF-8 letter becomes several escapes (C3 A9 is written "%C3%A9"). The
  // slash stays as it is, to keep the path's parts apart.
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += ch;
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

bool has_scheme(std::string_view src) {
  const size_t colon = src.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(src[0]))) return false;
  return std::all_of(src.begin(), src.begin() + static_cast<long>(colon), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

// One Walker serves one document, because the note numbers already met must cover the whole tree.
// It keeps a reference to its settings, which have to outlive it.
class Walker {
 public:
  Walker(const Refine& how) : how_(how) {}

  void walk(json& v) {
    // The first element decides what an array is. Runs of inlines and lists of blocks are rebuilt
    // by their own methods, which walk their elements themselves; any other array, such as a
    // header's level, attributes and text, is only searched for such lists further down.
    if (v.is_array()) {
      if (!v.empty() && is_inline(v[0])) {
        v = inlines(v);
        return;
      }
      if (!v.empty() && v[0].is_object() && v[0].contains("t")) {
        v = blocks(v);
        return;
      }
      for (json& e : v) walk(e);
    } else if (v.is_object()) {
      if (v.contains("c")) walk(v["c"]);
    }
  }

  // Moves the results out, so it is called once, after the walk.
  Refined done() { return std::move(out_); }

 private:
  void leave_out(std::string what) {
    // For text that is all blank both searches find nothing: the first erase empties the string,
    // and the second position wraps round to 0, which is still valid.
    what.erase(0, what.find_first_not_of(" \t\r\n"));
    what.erase(what.find_last_not_of(" \t\r\n") + 1);
    if (what.size() > 200) what = what.substr(0, 200) + "…";
    if (std::find(out_.left_out.begin(), out_.left_out.end(), what) == out_.left_out.end())
      out_.left_out.push_back(what);
  }

  json blocks(const json& in) {
    json out = json::array();
    // Works on copies and builds a new array, since one element may turn into none or several, and
    // the caller assigns the result over the array being read.
    for (json b : in) {
      if (is(b, "RawBlock") && b["c"][0] == "html" && loads_something(b["c"][1].get<std::string>())) {
        leave_out(b["c"][1].get<std::string>());
        continue;
      }
      if (is(b, "CodeBlock")) {
        for (const json& cls : b["c"][0][1]) {
          const std::string syntax = cls.get<std::string>();
          if (syntax != "mermaid" && syntax != "d2") continue;
          diagram(syntax, b, out);
          // Null says that `diagram` has already written the output. The assignment also frees the
          // class list this loop runs over, so the loop must be left at once.
          b = nullptr;
          break;
        }
        if (b.is_null()) continue;
      }
      walk(b);
      out.push_back(std::move(b));
    }
    return out;
  }

  void diagram(const std::string& syntax, const json& code, json& out) {
    // Having no drawing callback counts the same as a callback that returns nothing.
    std::optional<std::string> svg = how_.diagram ? how_.diagram(syntax, code["c"][1].get<std::string>()) : std::nullopt;
    if (svg) {
      const json image = el("Image", json::array({attr({"diagram"}), json::array(),
                                                  json::array({"data:image/svg+xml;base64," + base64(*svg), ""})}));
      // Goes straight to the output without being walked, so the picture callback is not asked
      // about this data address.
      out.push_back(el("Para", json::array({image})));
      return;
    }
    // Never drawn: the code stays, said to be a diagram, rather than vanish.
    out_.undrawn.push_back(syntax);
    out.push_back(code);
    const std::string note = how_.chinese ? "（此处是一幅 " + syntax + " 图，尚未绘制：在编辑器或预览中显示它一次后再导出。）"
                                          : "(A " + syntax + " diagram, not drawn yet: show it once in the editor or the preview, then export again.)";
    out.push_back(el("Para", json::array({el("Emph", json::array({str(note)}))})));
  }

  json inlines(const json& in) {
    json out = json::array();
    for (json e : in) {
      if (is(e, "Note")) {
        note(e, out);
        continue;
      }
      if (is(e, "Image")) {
        const std::string src = e["c"][2][0].get<std::string>();
        std::optional<std::string> file;
        // An address with another scheme, such as "https:", is not offered to the callback. Its
        // image is recorded as left out, and its alternative text takes its place.
        if (src.starts_with("data:")) file = src;
        else if (!has_scheme(src) && how_.picture) file = how_.picture(src);
        if (!file) {
          leave_out(src);
          json alt = e["c"][1];
          // The alternative text is a run of inlines of its own and may hold notes or images, so
          // it needs the same treatment.
          walk(alt);
          for (auto& a : alt) out.push_back(std::move(a));
          continue;
        }
        // WeasyPrint loads the file itself (pandoc embedding it into the
        // page first only costs time); its fetcher knows this address alone.
        if (how_.format == Format::pdf && !file->starts_with("data:")) {
          *file = file_url(*file);
          // The list gets the very string written into the tree, escapes included, so the two
          // match as text.
          out_.files.push_back(*file);
        }
        e["c"][2][0] = *file;
      }
      if (is(e, "RawInline") && e["c"][0] == "html" && loads_something(e["c"][1].get<std::string>())) {
        leave_out(e["c"][1].get<std::string>());
        continue;
      }
      walk(e);
      out.push_back(std::move(e));
    }
    const bool drawn_from_html = how_.format == Format::html || how_.format == Format::epub || how_.format == Format::pdf;
    // Tagging comes after the loop, when nested runs, such as the text inside an emphasis, have
    // been tagged by their own walk.
    return how_.chinese && drawn_from_html ? tag_latin(out) : out;
  }

  // The compiler's number of a note (its mark taken out), or nothing.
  static std::optional<std::string> take_mark(json& note) {
    json& content = note["c"];
    // A note that opens with anything but a paragraph, or without the mark, has no number. It is
    // then kept in full at each reference.
    if (content.empty() || !(is(content[0], "Para") || is(content[0], "Plain"))) return std::nullopt;
    json& first = content[0]["c"];
    if (first.empty() || !is(first[0], "Str")) return std::nullopt;
    const std::string text = first[0]["c"].get<std::string>();
    const size_t close = text.find(kMarkClose);
    if (!text.starts_with(kMarkOpen) || close == std::string::npos) return std::nullopt;
    const std::string number = text.substr(kMarkOpen.size(), close - kMarkOpen.size());
    const std::string rest = text.substr(close + kMarkClose.size());
    if (!rest.empty()) {
      first[0]["c"] = rest;
    } else {
      // The mark was the whole word. The blank behind it goes as well, and so does a paragraph
      // left empty, so the note does not open with a gap.
      first.erase(0);
      if (!first.empty() && (is(first[0], "Space") || is(first[0], "SoftBreak"))) first.erase(0);
      if (first.empty()) content.erase(0);
    }
    return number;
  }

  void note(json& e, json& out) {
    // The mark has to come out before the walk, which may split the first word by script or wrap
    // it in a span and so hide the mark.
    const std::optional<std::string> number = take_mark(e);
    // Pandoc's tree repeats a note's full content at each reference. Only the first one keeps it;
    // a later one with the same number becomes a bare number.
    if (number && !numbers_.insert(*number).second) {
      out.push_back(again(*number));
      return;
    }
    walk(e["c"]);
    if (how_.format != Format::pdf) {
      out.push_back(std::move(e));
      return;
    }
    // For PDF the note element is replaced by a span of class "fn" holding the flattened text.
    // This follows the walk, so pictures and nested notes are already settled.
    json text = json::array();
    flatten(e["c"], text);
    out.push_back(el("Superscript", json::array({el("Span", json::array({attr({"fn"}), text}))})));
  }

  // A second reference to a note: its number, as the format marks a note's.
  json again(const std::string& number) const {
    switch (how_.format) {
      case Format::docx:
        return el("Span", json::array({attr({}, json::array({json::array({"custom-style", "Footnote Reference"})})),
                                       json::array({str(number)})}));
      case Format::html:
        // Number "3" links to "#fn3", the identifier pandoc's HTML gives its third note, so the
        // numbers have to follow the order of first reference.
        return el("Superscript", json::array({el("Link", json::array({attr({"footnote-ref"}), json::array({str(number)}),
                                                                       json::array({"#fn" + number, ""})}))}));
      default: return el("Superscript", json::array({str(number)}));
    }
  }

  // A note's blocks as one line of text for the foot of the page: paragraphs
  // end in a line break, code stays code, nothing is dropped.
  static void flatten(const json& blocks, json& text) {
    for (const json& b : blocks) {
      if (!text.empty()) text.push_back(json{{"t", "LineBreak"}});
      if (is(b, "Para") || is(b, "Plain") || is(b, "Header")) {
        // A header's text comes third, after its level and attributes; a paragraph's content is
        // the text itself.
        const json& inl = is(b, "Header") ? b["c"][2] : b["c"];
        for (const json& i : inl) text.push_back(i);
      } else if (is(b, "CodeBlock")) {
        text.push_back(el("Code", json::array({attr(), b["c"][1]})));
      } else if (b.contains("c")) {
        collect(b["c"], text);
      }
    }
  }
  // Finds the text inside lists, quotes and other nested blocks. A bullet list is an array of
  // items, each led by a block, so each item goes back to `flatten`; bare strings and numbers,
  // such as list settings, are passed over.
  static void collect(const json& v, json& text) {
    if (!v.is_array()) return;
    if (!v.empty() && v[0].is_object() && v[0].contains("t") && !is_inline(v[0])) {
      flatten(v, text);
      return;
    }
    if (!v.empty() && is_inline(v[0])) {
      for (const json& i : v) text.push_back(i);
      return;
    }
    for (const json& e : v) collect(e, text);
  }

  const Refine& how_;
  Refined out_;
  // Numbers of the notes already written out in full.
  std::set<std::string> numbers_;
};

}  // namespace

std::string mark_notes(std::string_view compiled) {
  std::string out;
  out.reserve(compiled.size() + 1024);
  FenceTracker tracker(/*has_front_matter=*/false);
  for_each_line(compiled, [&](const Line& l) {
    const std::string_view s = l.content;
    size_t close = 2;
    // The tracker is fed first because it must see every line to know where fences open and close.
    // Lines it claims, and labels that are not all digits, such as "[^a]:", pass unchanged.
    if (!tracker.feed(s) && s.starts_with("[^")) {
      while (close < s.size() && std::isdigit(static_cast<unsigned char>(s[close]))) ++close;
      if (close > 2 && s.substr(close).starts_with("]:")) {
        const std::string_view number = s.substr(2, close - 2);
        // After the blank that usually follows the colon, so the note's
        // first word keeps its place.
        std::string_view rest = s.substr(close + 2);
        const bool blank = rest.starts_with(' ');
        // For "[^12]: See" `close` is 4: "[^12]:" and the blank are copied, then the marked 12,
        // then "See" directly behind it.
        out.append(s.substr(0, close + 2)).append(blank ? " " : "");
        out.append(kMarkOpen).append(number).append(kMarkClose);
        out.append(blank ? rest.substr(1) : rest).append(l.ending);
        return;
      }
    }
    out.append(s).append(l.ending);
  });
  return out;
}

Refined refine(Ast& doc, const Refine& how) {
  Walker w(how);
  // Changes the tree in place, and only its blocks; metadata is not touched. Without blocks the
  // result is empty.
  if (doc.contains("blocks")) w.walk(doc["blocks"]);
  return w.done();
}

}  // namespace plumeo::exporter
