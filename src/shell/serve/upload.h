// Browser mode's file upload: a page cannot learn a dropped file's path, so
// it sends the file's bytes instead, to POST /ipc/shell_material_upload with
// the query parameters `anchor`, `name` and optionally `note`. The bytes are
// written to the material's blob as they arrive, never held whole; the answer
// is the /ipc envelope around the new material's MaterialMeta. The route
// lives under /ipc/, so the server's Host, Origin and token checks apply.
#pragma once

namespace httplib {
class Server;
}
namespace plumeo::store {
class DocState;
}

namespace plumeo::serve {

void add_upload_route(httplib::Server& server, store::DocState& docs);

}  // namespace plumeo::serve
