// The writer: stored heading lines and bodies in walk order, with a line feed
// added only where a heading would otherwise not start a line.
#include "parse.h"

namespace plumeo {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool only_boms(std::string_view s) {
  while (s.starts_with(kBom)) s.remove_prefix(kBom.size());
  return s.empty();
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
  if (had_bom) out.append(kBom);
  if (order.empty()) return out;
  out.append(order[0]->body.view());
  bool blank_so_far = only_boms(out);
  for (size_t i = 1; i < order.size(); ++i) {
    const Node& n = *order[i];
    if (!blank_so_far && !out.ends_with('\n')) out.push_back('\n');
    blank_so_far = false;
    out.append(n.heading_line.view());
    if (!out.ends_with('\n') && (i + 1 < order.size() || !n.body.empty())) out.push_back('\n');
    out.append(n.body.view());
  }
  return out;
}

}  // namespace plumeo
