#include "shell/serve/upload.h"

#include <httplib.h>

#include "app/commands.h"
#include "materials/commands.h"
#include "util/json.h"

namespace plumeo::serve {
namespace {

using httplib::Request;
using httplib::Response;

// Hands the request body to the import piece by piece as it is read.
materials::ByteSource body_of(const httplib::ContentReader& reader) {
  return [&reader](const materials::ChunkSink& sink) -> Status {
    bool stopped = false;
    const bool whole = reader([&](const char* data, size_t size) {
      stopped = !sink(data, size);
      return !stopped;
    });
    if (whole) return {};
    return Err{stopped ? "the copy stopped" : "the upload was cut off before its end"};
  };
}

Result<Json> upload(store::DocState& docs, const Request& req, const httplib::ContentReader& reader) {
  if (req.is_multipart_form_data()) return Err{"send the file's bytes as the body, not as a form"};
  for (const char* key : {"anchor", "name"})
    if (!req.has_param(key)) return Err{std::string("missing field `") + key + "`"};
  std::optional<std::string> note;
  if (req.has_param("note")) note = req.get_param_value("note");
  return materials::import_stream(docs, req.get_param_value("name"), req.get_param_value("anchor"), note,
                                  body_of(reader));
}

}  // namespace

void add_upload_route(httplib::Server& server, store::DocState& docs) {
  server.Post("/ipc/shell_material_upload",
              httplib::Server::HandlerWithContentReader(
                  [&docs](const Request& req, Response& res, const httplib::ContentReader& reader) {
                    Result<Json> answer = upload(docs, req, reader);
                    // The server refused the body for its length before it reached the blob.
                    if (!answer && res.status == 413) answer = Err{"the file is larger than an upload may be"};
                    res.set_header("Cache-Control", "no-store");
                    // A refusal may leave the body unread: it must not be taken for the next request.
                    if (!answer) res.set_header("Connection", "close");
                    res.set_content(compact_json(envelope(answer)), "application/json");
                  }));
}

}  // namespace plumeo::serve
