// The materials folder: where it is, the per-file lock, and reading,
// writing and listing material files. Files in the folder may have been put
// there by anyone, so they are read through the confined folder (no links
// followed, ordinary files only, bounded size).
#include <filesystem>

#include "journal.h"
#include "materials/confined.h"
#include "materials/material.h"
#include "util/fsio.h"
#include "util/utf8.h"

namespace plumeo::materials {
namespace {

// Far above any note or quote a writer keeps; a larger file is not ours.
constexpr size_t kMaxMaterialBytes = 16u << 20;

std::string file_name(const std::string& id) { return id + ".json"; }

}  // namespace

Result<std::string> materials_dir(const std::string& doc_path) {
  const std::optional<std::string> sidecar = sidecar_dir(doc_path);
  if (!sidecar) return Err{"document has no parent directory"};
  return *sidecar + "/materials";
}

std::shared_ptr<std::mutex> hold_material(const std::string& folder, const std::string& id) {
  return path_lock(folder + "/" + file_name(id));
}

Result<MaterialFile> read_material(const std::string& folder, const std::string& id) {
  if (Status checked = checked_id(id); !checked) return Err{checked.error()};
  Result<Folder> dir = Folder::open(folder);
  if (!dir) return Err{"cannot read material: " + dir.error()};
  Result<std::string> text = dir->read(file_name(id), kMaxMaterialBytes);
  if (!text) return Err{"cannot read material: " + text.error()};
  Result<MaterialFile> m = parse(*text);
  if (!m) return m;
  if (m->id != id) return Err{"material id mismatch (file does not match its name)"};
  return m;
}

Status write_material(const std::string& folder, const MaterialFile& m) {
  if (Status checked = checked_id(m.id); !checked) return checked;
  if (const int err = make_dirs(folder)) return Err{"cannot create materials dir: " + errno_text(err)};
  Result<Folder> dir = Folder::open(folder);
  if (!dir) return Err{"cannot create materials dir: " + dir.error()};
  // The staging name is fixed per id: writers of one material hold its lock,
  // and a new material has a new id.
  if (const int err = dir->replace(file_name(m.id), m.id + ".json.tmp~", serialize(m)))
    return Err{"cannot write material: " + errno_text(err)};
  return {};
}

std::vector<MaterialFile> scan(const std::string& folder) {
  std::vector<MaterialFile> out;
  Result<Folder> dir = Folder::open(folder);
  if (!dir) return out;
  for (const std::string& name : dir->list()) {
    const std::filesystem::path p(name);
    if (p.extension() != ".json") continue;  // staging files, "blobs", notes.JSON
    Result<std::string> text = dir->read(name, kMaxMaterialBytes);
    if (!text) continue;
    Result<MaterialFile> m = parse(*text);
    if (m && m->id == lossy_utf8(p.stem().string())) out.push_back(std::move(*m));
  }
  return out;
}

}  // namespace plumeo::materials
