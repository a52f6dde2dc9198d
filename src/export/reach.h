// What an export may read besides the compiled text: pictures inside the
// document's folder or its sidecar folder, and the drawings the page kept of
// its diagrams. Nothing else is opened, so a picture path pointing anywhere
// else on the disk (or through a link out of the folder) never ends up inside
// an exported file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plumeo::exporter {

// The folder under the sidecar folder where the page keeps its drawings.
inline constexpr std::string_view kDiagramFolder = "diagrams";

// The real path of the ordinary file that `src` (a picture address, relative
// to `folder` unless absolute, %-escapes allowed) names, when that lies under
// one of `roots`; otherwise nothing.
std::optional<std::string> picture_inside(const std::string& src, const std::string& folder,
                                          const std::vector<std::string>& roots);

// The file name a drawing of `code` in `syntax` is kept under: the SHA-256
// of the syntax, a line feed and the code without its final line feeds.
std::string diagram_file_name(std::string_view syntax, std::string_view code);

// The kept drawing of a diagram, from `sidecar`/diagrams, or nothing.
std::optional<std::string> kept_diagram(const std::string& sidecar, const std::string& syntax, const std::string& code);

}  // namespace plumeo::exporter
