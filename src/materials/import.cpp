// Importing a file as a material: its content is copied into the blobs
// folder under a new id, then the record is written. A record never points
// at a blob that is not whole on disk, and a failed import leaves neither.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "journal.h"
#include "materials/commands.h"
#include "materials/confined.h"
#include "materials/lookup.h"
#include "util/clock.h"
#include "util/fsio.h"
#include "util/ulid.h"
#include "util/utf8.h"

namespace plumeo::materials {
namespace {

namespace fs = std::filesystem;

Result<Folder> blobs_folder(const std::string& folder) {
  if (const int err = make_dirs(folder)) return Err{"cannot create blobs dir: " + errno_text(err)};
  Result<Folder> dir = Folder::open(folder);
  if (!dir) return Err{"cannot create blobs dir: " + dir.error()};
  Result<Folder> blobs = dir->child("blobs", /*create=*/true);
  if (!blobs) return Err{"cannot create blobs dir: " + blobs.error()};
  return blobs;
}

// Pours the source into a new file; the byte count, or the reason it failed.
Result<uint64_t> copy_into(const Folder& blobs, const std::string& name, const ByteSource& source) {
  Result<Fd> out = blobs.create(name);
  if (!out) return Err{out.error()};
  uint64_t bytes = 0;
  int write_err = 0;
  const Status poured = source([&](const char* data, size_t size) {
    write_err = write_all(out->get(), std::string_view(data, size));
    bytes += size;
    return write_err == 0;
  });
  int err = write_err;
  if (!err && poured && ::fsync(out->get()) != 0) err = errno;
  if (const int closed = out->close(); !err) err = closed;
  if (!err && poured) return bytes;
  blobs.remove(name);
  return Err{err ? errno_text(err) : poured.error()};
}

// Steps 3 to 10 of an import, shared by files on disk and uploads.
Result<Json> import_into(store::DocState& state, const std::string& name, const std::string& anchor,
                         const std::optional<std::string>& note, const ByteSource& source) {
  Result<DocAnchor> at = doc_and_anchor(state, anchor);
  if (!at) return Err{at.error()};
  Result<std::string> folder = materials_dir(at->doc_path);
  if (!folder) return Err{folder.error()};
  Result<Folder> blobs = blobs_folder(*folder);
  if (!blobs) return Err{blobs.error()};

  const fs::path source_name = fs::path(name).filename();
  const std::string ext = lossy_utf8(source_name.extension().string().substr(source_name.has_extension() ? 1 : 0));
  MaterialFile m;
  m.id = new_ulid();
  const std::string file = ext.empty() ? m.id : m.id + "." + ext;
  Result<uint64_t> bytes = copy_into(*blobs, file, source);
  if (!bytes) return Err{"cannot copy file: " + bytes.error()};

  m.anchor = anchor;
  m.anchor_title = at->title;
  m.kind = "file";
  m.created_at = m.updated_at = now_iso();
  m.note = clean(note);
  m.blob = "blobs/" + file;
  m.filename = lossy_utf8(source_name.string());
  m.mime = mime_for(ext);
  m.bytes = *bytes;
  if (Status written = write_material(*folder, m); !written) {
    blobs->remove(file);
    return Err{written.error()};
  }
  append_soft(at->doc_path,
              event("material-collect", anchor, {{"bytes", *bytes}, {"kind", "file"}, {"material", m.id}}));
  return meta_of(m, *folder);
}

ByteSource read_from(int fd) {
  return [fd](const ChunkSink& sink) -> Status {
    char buf[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n == 0) return {};
      if (n < 0) {
        if (errno == EINTR) continue;
        return Err{errno_text(errno)};
      }
      if (!sink(buf, static_cast<size_t>(n))) return Err{"the copy stopped"};
    }
  };
}

}  // namespace

Result<Json> material_import_file(store::DocState& state, const std::string& path, const std::string& anchor,
                                  const std::optional<std::string>& note) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Err{"cannot read " + path + ": " + errno_text(errno)};
  if (S_ISDIR(st.st_mode)) return Err{"a folder is not a material — drop the files inside it"};
  // A FIFO or a device would block the copy or never end it.
  Fd in(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) return Err{"cannot read " + path + ": " + errno_text(errno)};
  if (::fstat(in.get(), &st) != 0) return Err{"cannot read " + path + ": " + errno_text(errno)};
  if (!S_ISREG(st.st_mode)) return Err{"cannot read " + path + ": not an ordinary file"};
  return import_into(state, path, anchor, note, read_from(in.get()));
}

Result<Json> import_stream(store::DocState& state, const std::string& name, const std::string& anchor,
                           const std::optional<std::string>& note, const ByteSource& source) {
  return import_into(state, name, anchor, note, source);
}

}  // namespace plumeo::materials
