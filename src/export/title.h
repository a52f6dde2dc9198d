// The title an exported document carries. An essay usually has one top-level
// section whose heading is its title: that heading becomes the document's
// title and the sections under it move up a level, as an editor expects of a
// Word file. Otherwise the root's title (the file's name) is the title. Pure.
#pragma once

#include <string>

#include "model.h"

namespace plumeo::exporter {

struct Titled {
  Doc doc;  // what to compile: the title section's heading left out when promoted
  std::string title;
  bool promoted = false;  // headings are to move up one level
};

Titled with_title(const Doc& doc);

}  // namespace plumeo::exporter
