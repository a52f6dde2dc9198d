// Files that browser mode serves: the built front end and granted assets.
#pragma once

#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>

namespace plumeo::serve {

// The content type for a file name, by extension; octet-stream when unknown.
std::string content_type(std::string_view path);

// The file under `root` (already resolved) that a request path names:
// "/" is index.html; a path with an empty, "." or ".." segment, or one that
// resolves outside `root`, names nothing.
std::optional<std::string> ui_file(const std::string& root, std::string_view request_path);

// Answers with the file at `path` (already allowed), read in chunks as the
// connection takes them, never whole; one range ("Range: bytes=…") in part,
// as audio and video need. The request's own ranges must be cleared, or the
// library would cut the answer a second time.
void send_file(const httplib::Request& req, httplib::Response& res, const std::string& path);

// The policy each file of the front end is served with, by its path: the
// page's scripts and connections come from its own origin only, pictures from
// there (granted files), data: and blob: (drawn diagrams), and nothing may
// frame it. Style elements need `nonce`, which the page hands to the editor
// (its theme lives in one) and to drawn diagrams; style attributes may be
// inline, since the diagram layout sets them, and with pictures, fonts and
// connections held to our origin a style cannot send anything out. The d2
// renderer's worker (no DOM, no network) alone may compile code: it builds
// its layout engine from strings and runs WebAssembly.
std::string page_policy(std::string_view file, std::string_view nonce);

// A page's text with its style nonce in place of kNoncePlaceholder.
inline constexpr std::string_view kNoncePlaceholder = "__PLUMEO_STYLE_NONCE__";
std::string with_style_nonce(std::string html, std::string_view nonce);

// Answers with the page at `path` (an .html file of the front end): a fresh
// style nonce in its text and in its policy, the old header against framing.
void send_page(httplib::Response& res, const std::string& path);

// The folder of the built front end: $PLUMEO_UI_DIR, else "ui" beside the
// binary when it holds the page (an installed copy), else the build's ui/dist.
std::string ui_dir();

}  // namespace plumeo::serve
