// compile: main line, footnote definitions taken out, links turned into text,
// references renumbered per (node, label), each section rendered by its mode,
// sections joined with touching ranges, footnotes collected at the end.
#include "compile.h"

#include <unordered_map>

#include "compile/steps.h"
#include "edges.h"
#include "parse.h"

namespace plumeo {
namespace {

using compiler::FootDef;

constexpr std::string_view kFootOpen = "[^";
constexpr std::string_view kLinkOpen = "](vx://";

// A main-line node with its body after definitions and links are handled.
struct Section {
  const Node* node;
  std::string_view source;  // the stored body, front matter left out
  std::vector<FootDef> defs;
  std::string owned;  // the processed body, when processing changed it
  bool changed = false;

  std::string_view body() const { return changed ? std::string_view(owned) : source; }
};

bool closes_front_matter(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line == "---" || line == "...";
}

// Front matter is the file's metadata for other tools, not prose: the root's
// body is compiled from the line after its closing delimiter.
std::string_view without_front_matter(std::string_view body) {
  if (!has_front_matter(body)) return body;
  size_t offset = 0;
  bool closed = false;
  for_each_line(body, [&](Line l) {
    if (closed) return;
    closed = offset > 0 && closes_front_matter(l.content);
    offset += l.content.size() + l.ending.size();
  });
  return body.substr(offset);
}

// Walk order from the root; asides and role nodes are left out with their
// subtrees. At most size() nodes are visited, so a corrupted child list
// cannot make the walk loop.
std::vector<const Node*> main_line(const Doc& doc) {
  std::vector<const Node*> out;
  std::vector<std::string_view> stack{kRootId};
  for (size_t budget = doc.size(); !stack.empty() && budget > 0;) {
    const Node* n = doc.get(stack.back());
    stack.pop_back();
    if (!n) continue;
    --budget;
    if (n->aside || n->role) continue;
    out.push_back(n);
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

Section prepare(const Node& n) {
  Section s{&n, n.id == kRootId ? without_front_matter(n.body.view()) : n.body.view(), {}, {}, false};
  if (s.source.find(kFootOpen) != std::string_view::npos) {
    compiler::Cleaned c = compiler::take_definitions(s.source);
    s.owned = std::move(c.body);
    s.defs = std::move(c.defs);
    s.changed = true;
  }
  if (s.body().find(kLinkOpen) != std::string_view::npos) {
    s.owned = compiler::replace_body_links(s.body());
    s.changed = true;
  }
  // Footnote texts would otherwise carry raw vx:// addresses into the prose.
  for (FootDef& d : s.defs) {
    d.text = compiler::replace_links(d.text);
    for (std::string& line : d.continuation) line = compiler::replace_links(line);
  }
  return s;
}

// Resolves references to definitions and numbers each (node, label) pair,
// that is each definition, the first time it is referenced.
class Footnotes {
 public:
  explicit Footnotes(const std::vector<Section>& sections) {
    for (size_t i = 0; i < sections.size(); ++i)
      for (const FootDef& d : sections[i].defs) defined_[d.label].push_back({i, &d});
  }

  // The reference's number, or 0 when the label resolves to nothing.
  size_t number(std::string_view label, size_t section) {
    const auto found = defined_.find(label);
    if (found == defined_.end()) return 0;
    const Def* def = &found->second.front();  // the owner's: first in walk order
    for (const Def& d : found->second)
      if (d.section == section) def = &d;
    const auto [it, fresh] = numbers_.try_emplace(def->def, numbered_.size() + 1);
    if (fresh) numbered_.push_back(*def);
    return it->second;
  }

  struct Def {
    size_t section;
    const FootDef* def;
  };
  const std::vector<Def>& numbered() const { return numbered_; }

 private:
  std::unordered_map<std::string_view, std::vector<Def>> defined_;
  std::unordered_map<const FootDef*, size_t> numbers_;
  std::vector<Def> numbered_;
};

std::string resolve_refs(std::string_view body, size_t section, Footnotes& notes) {
  std::string out;
  out.reserve(body.size());
  FenceTracker tracker(/*has_front_matter=*/false);
  for_each_line(body, [&](Line l) {
    const std::string_view line = l.content;
    if (tracker.feed(line) || line.find(kFootOpen) == std::string_view::npos) {
      out.append(line).append(l.ending);
      return;
    }
    size_t pos = 0;
    for (const auto& [from, to] : compiler::footnote_refs(mask_inline_code(line))) {
      const size_t n = notes.number(line.substr(from + 2, to - from - 3), section);
      if (n == 0) continue;
      out.append(line.substr(pos, from - pos)).append("[^").append(std::to_string(n)).append("]");
      pos = to;
    }
    out.append(line.substr(pos)).append(l.ending);
  });
  return out;
}

// Flat sections run their bold title into the first paragraph, unless the
// body opens with a block that must start its own line.
bool opens_block(std::string_view body) {
  const std::string_view first = body.substr(0, body.find('\n'));
  return first.starts_with("1.") || first.starts_with(kFootOpen) ||
         (!first.empty() && std::string_view("!|~`*+#->").find(first[0]) != std::string_view::npos);
}

bool renders_nothing(const Node& n, std::string_view body) {
  return body.empty() && (n.id == kRootId || n.render == RenderMode::Silent);
}

void render(const Node& n, std::string_view body, std::string& out) {
  const RenderMode mode = n.render.value_or(n.level <= 3 ? RenderMode::Heading : RenderMode::Flat);
  if (n.id != kRootId && mode == RenderMode::Heading) {
    out.append(n.level, '#').append(" ").append(n.title).append("\n");
    if (!body.empty()) out.append("\n").append(body).append("\n");
  } else if (n.id != kRootId && mode == RenderMode::Flat) {
    out.append("**").append(compiler::trim_space(n.title)).append("**");
    if (body.empty())
      out.append("\n");
    else
      out.append(opens_block(body) ? "\n\n" : " ").append(body).append("\n");
  } else {
    out.append(body).append("\n");
  }
}

uint32_t units32(size_t n) { return static_cast<uint32_t>(n); }

}  // namespace

Compiled compile(const Doc& doc) {
  std::vector<Section> sections;
  for (const Node* n : main_line(doc)) sections.push_back(prepare(*n));
  Footnotes notes(sections);

  Compiled c;
  size_t units = 0;  // utf16_length(c.text), kept as the text grows
  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    std::string resolved;
    std::string_view body = s.body();
    if (body.find(kFootOpen) != std::string_view::npos) body = resolved = resolve_refs(body, i, notes);
    body = compiler::trim_section(body);
    if (renders_nothing(*s.node, body)) continue;

    const size_t start = units, at = c.text.size();
    if (!c.ranges.empty()) c.text.push_back('\n');
    render(*s.node, body, c.text);
    units += utf16_length(std::string_view(c.text).substr(at));
    c.ranges.push_back({units32(start), units32(units), s.node->id});
  }

  if (notes.numbered().empty()) return c;
  c.text.push_back('\n');
  ++units;
  for (size_t k = 0; k < notes.numbered().size(); ++k) {
    const auto& [section, def] = notes.numbered()[k];
    const size_t start = units, at = c.text.size();
    c.text.append("[^").append(std::to_string(k + 1)).append("]:").append(def->text).append("\n");
    for (const std::string& line : def->continuation) c.text.append(line).append("\n");
    units += utf16_length(std::string_view(c.text).substr(at));
    c.ranges.push_back({units32(start), units32(units), sections[section].node->id});
  }
  return c;
}

}  // namespace plumeo
