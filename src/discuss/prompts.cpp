/*
 * Builds the texts sent to the assistant program from a document tree or an archived discussion.
 * The context functions return pieces that begin with a blank line, so they can be appended
 * straight after a persona; the replay text stands alone as a message. Nodes are looked up by id
 * and ids that lead nowhere are skipped, so an incomplete tree gives a shorter text and no error.
 * Nothing is kept between calls, and the caller's document is only read.
 */
#include "discuss/prompts.h"

#include <algorithm>
#include <vector>

#include "compile.h"
#include "parse/scan.h"

namespace plumeo::discuss {
namespace {

// Compared with the sum of the turns' character counts, not bytes; a transcript of exactly 16000
// characters is still replayed whole.
constexpr size_t kReplayWholeChars = 16000;  // a longer transcript replays its tail
constexpr size_t kReplayTailTurns = 6;

constexpr std::string_view kChat =
    "You are a thinking partner for a writer working on an essay. Discuss, question, and sharpen their ideas; be "
    "concrete and brief. Never draft essay prose for the writer to paste — the writer writes. Reply in the language "
    "the writer uses.";
constexpr std::string_view kResearch =
    "You are a research assistant for a writer working on an essay. Ground answers with web search and fetches; be "
    "concrete about what each source actually says. Cite sources as markdown links and end every answer with a "
    "`Sources:` list of the URLs you actually used. Never draft essay prose for the writer — the writer writes. Reply "
    "in the language the writer uses.";
constexpr std::string_view kAudit =
    "You are auditing the argument of an essay section. Check each claim against its support; where a node is "
    "declared rel=but, check whether its text actually opposes its parent's claim. Point at specific sentences; never "
    "draft replacement prose — the writer writes. Reply in the language of the text.";
constexpr std::string_view kReverseOutline =
    "You are auditing the structure of a compiled essay excerpt. Reconstruct the outline you perceive from the prose "
    "alone: list the claims and their hierarchy as you experience them as a reader. Do not propose rewrites and never "
    "draft prose — the writer writes. Reply in the language of the text.";
constexpr std::string_view kClosing =
    "The writer is closing this discussion. For the archive, summarize it in at most 5 bullets of key claims and "
    "decisions, followed by a `Sources:` list of URLs if any were used. Reply in the language of the discussion.";

// Holds only the marks that are set: a node with rel "but" and no epi gives " (rel=but)", with
// both set they are parted by a comma, and a node with neither adds nothing, not even the
// brackets.
std::string annotation(const Node& n) {
  std::vector<std::string> items;
  if (n.rel) items.push_back("rel=" + *n.rel);
  if (n.epi) items.push_back("epi=" + *n.epi);
  if (items.empty()) return "";
  std::string s = " (";
  for (size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + items[i];
  return s + ")";
}

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) s += (i ? std::string(sep) : "") + parts[i];
  return s;
}

// Climbs from the node to the root collecting titles, then reverses them so the root's comes
// first. Untitled nodes leave no empty step: A, an untitled child and its child C give "A › C".
std::string path_of(const Doc& doc, const Node& n) {
  std::vector<std::string> titles;
  // Bounded by the tree's size, so a corrupted parent chain cannot loop.
  const Node* at = &n;
  for (size_t steps = 0; at && steps <= doc.size(); ++steps) {
    if (!at->title.empty()) titles.push_back(at->title);
    at = at->parent ? doc.get(*at->parent) : nullptr;
  }
  std::reverse(titles.begin(), titles.end());
  return joined(titles, " › ");
}

// Quotes each line with "> ", so "a\r\nb" becomes "> a" and "> b". An empty line in the middle
// stays as a bare "> ", while a line feed at the very end adds no further line.
std::string passage(const std::string& selection) {
  std::string s = "\n\nPassage under discussion:\n";
  std::string_view rest = selection;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // The carriage return is dropped only as part of a line ending; one at the end of an
    // unterminated last line is kept.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    s += "> " + std::string(line) + "\n";
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  }
  return s;
}

}  // namespace

bool known_mode(std::string_view mode) {
  return mode == "chat" || mode == "research" || mode == "audit" || mode == "reverse-outline";
}

std::string_view persona(std::string_view mode) {
  if (mode == "research") return kResearch;
  if (mode == "audit") return kAudit;
  if (mode == "reverse-outline") return kReverseOutline;
  return kChat;
}

std::string_view closing_request() { return kClosing; }

std::string anchor_context(const Doc& doc, const std::string& anchor, const std::string& mode,
                           const std::optional<std::string>& selection) {
  const Node* n = doc.get(anchor);
  // An anchor that is not in the tree gives no context at all, not even the mode.
  if (!n) return "";
  std::string s = "\n\nMode: " + mode + ".\n\nThe writer is anchored at this node of their document:\n\nPath: " +
                  path_of(doc, *n) + "\n\n# " + n->title + annotation(*n) + "\n\n" + n->body.str();
  if (n->rel == "but") s += "\n\nNote: this node is marked rel=but — it argues against its parent's claim.";
  // The root has no parent and so gets no sibling list. For other nodes the list keeps the
  // parent's order and includes the anchor itself, marked with ▶, to show where it stands.
  if (const Node* parent = n->parent ? doc.get(*n->parent) : nullptr) {
    std::vector<std::string> siblings;
    for (const std::string& id : parent->children)
      if (const Node* c = doc.get(id)) siblings.push_back((id == anchor ? "▶ " : "") + c->title + annotation(*c));
    if (!siblings.empty()) s += "\n\nSibling sections (▶ = this node): " + joined(siblings, " · ");
  }
  std::vector<std::string> children;
  for (const std::string& id : n->children)
    if (const Node* c = doc.get(id)) children.push_back(c->title + annotation(*c));
  if (!children.empty()) s += "\n\nChild sections: " + joined(children, " · ");
  // A selection of nothing but white space counts as none; otherwise it is quoted untrimmed, with
  // its indentation.
  if (selection && !scan::trim_end_ws(scan::trim_start_ws(*selection)).empty()) s += passage(*selection);
  return s;
}

// Compiles a copy of the tree in which the root has the anchor as its only child. The other nodes
// stay in the copy but can no longer be reached from the root. An unknown anchor leaves just the
// heading with no text under it.
std::string compiled_subtree(const Doc& doc, const std::string& anchor) {
  Doc copy = doc;
  std::string text;
  if (const Node* root = copy.get(kRootId); root && copy.get(anchor)) {
    Node r = *root;
    // The root's own text is not part of the anchor's subtree and would otherwise open the result.
    r.body = Text();
    // At the root itself the subtree is the whole document, still without
    // its opening text: making the root its own child would never end.
    if (anchor != kRootId) {
      r.children = {anchor};
      // Both nodes are copied out before the first put, so no pointer into the tree is used after
      // it changes.
      Node n = *copy.get(anchor);
      // The parent link has to agree with the root's new child list, since the anchor may come
      // from deeper in the tree.
      n.parent = std::string(kRootId);
      copy.put(std::move(n));
    }
    copy.put(std::move(r));
    text = compile(copy).text;
  }
  return "\n\nCompiled text of the subtree (what a reader sees):\n\n" + text;
}

std::string replay_prompt(const DiscussionFile& d, bool closing) {
  std::string s =
      "Context recovery: this discussion is being resumed but the engine session was lost. The archived record "
      "follows.\n";
  size_t chars = 0;
  for (const Turn& t : d.turns) chars += char_count(t.text);
  size_t first = 0;
  // The stored summary is added only when turns may be left out; a short transcript speaks for
  // itself.
  if (chars > kReplayWholeChars) {
    if (d.summary) s += "\nSummary so far:\n" + *d.summary + "\n";
    // With 20 turns this gives 14, so turns 14 to 19 are replayed. With 6 or fewer it stays 0,
    // which also keeps the unsigned subtraction from wrapping; those turns are replayed whole
    // however long they are.
    first = d.turns.size() > kReplayTailTurns ? d.turns.size() - kReplayTailTurns : 0;
  }
  for (size_t i = first; i < d.turns.size(); ++i)
    s += "\n[" + std::string(d.turns[i].role == "user" ? "writer" : "you") + "]\n" + d.turns[i].text + "\n";
  if (closing)
    s += "\n" + std::string(kClosing);
  else
    s += "\nContinue the discussion naturally. If the last message is from the writer, respond to it; otherwise "
         "briefly confirm you are back and wait.";
  return s;
}

}  // namespace plumeo::discuss
