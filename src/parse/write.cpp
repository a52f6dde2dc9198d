// The writer: stored heading lines and bodies in walk order, with a line feed
// added only where a heading would otherwise not start a line.
#include "parse.h"

namespace plumeo {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kLineFeed = "\n";

bool only_boms(std::string_view s) {
  while (s.starts_with(kBom)) s.remove_prefix(kBom.size());
  return s.empty();
}

// The one writer behind serialize and serialize_pieces: `put` takes each
// non-empty piece in order.
template <class Put>
void write_sections(const std::vector<const Node*>& order, bool had_bom, Put&& put) {
  char last = 0;  // the last byte put so far, 0 for none
  const auto out = [&](std::string_view piece) {
    if (piece.empty()) return;
    put(piece);
    last = piece.back();
  };
  if (had_bom) out(kBom);
  if (order.empty()) return;
  out(order[0]->body.view());
  bool blank_so_far = only_boms(order[0]->body.view());
  for (size_t i = 1; i < order.size(); ++i) {
    const Node& n = *order[i];
    if (!blank_so_far && last != '\n') out(kLineFeed);
    blank_so_far = false;
    out(n.heading_line.view());
    if (last != '\n' && (i + 1 < order.size() || !n.body.empty())) out(kLineFeed);
    out(n.body.view());
  }
}

}  // namespace

std::vector<const Node*> walk_order(const Doc& doc) {
  std::vector<const Node*> order;
  order.reserve(doc.size());
  doc.walk(kRootId, [&](const Node& n) { order.push_back(&n); });
  return order;
}

std::string serialize(const Doc& doc) { return serialize(walk_order(doc), doc.had_bom); }

std::string serialize(const std::vector<const Node*>& order, bool had_bom) {
  size_t total = kBom.size();
  for (const Node* n : order) total += n->heading_line.size() + n->body.size() + 2;
  std::string out;
  out.reserve(total);
  write_sections(order, had_bom, [&](std::string_view piece) { out.append(piece); });
  return out;
}

void serialize_pieces(const std::vector<const Node*>& order, bool had_bom,
                      const std::function<void(std::string_view)>& put) {
  write_sections(order, had_bom, put);
}

}  // namespace plumeo
