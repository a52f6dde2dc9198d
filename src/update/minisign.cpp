/*
 * Reads minisign keys and signatures and checks a file against them with libsodium. Keys and
 * signatures take the same path: undo an outer base64 layer if there is one, split into lines,
 * decode a line and cut it into 2 algorithm bytes, 8 key id bytes and the key or signature itself.
 * verify_file compares the key ids, then verifies the file by the method the algorithm names, then
 * the trusted comment, and the first step that fails decides the error. sodium_ready() must come
 * before other libsodium calls, so both public functions begin with it.
 */
#include "update/minisign.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace plumeo::update {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The closing space is part of the prefix: what follows it is the signed text, byte for byte.
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr size_t kSigBytes = crypto_sign_BYTES;             // 64
constexpr size_t kKeyBytes = crypto_sign_PUBLICKEYBYTES;    // 32
constexpr size_t kDigestBytes = crypto_generichash_BYTES_MAX;  // 64, BLAKE2b-512

std::optional<std::vector<uint8_t>> base64(std::string_view text) {
  // Four characters carry three bytes, and the extra 3 covers the rounding down: 56 characters
  // decode to at most 42 bytes and get room for 45.
  std::vector<uint8_t> out(text.size() * 3 / 4 + 3);
  size_t len = 0;
  // Spaces and line breaks are skipped. With no end pointer given, libsodium treats other
  // characters left over after the base64 as an error.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

// Empty lines are dropped, so the fixed positions used by the readers count lines with text:
// "a\r\n\nb" gives "a" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.pop_back();
    if (!line.empty()) out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

// A text that does not itself start with the comment line may be the whole
// file in base64, as update manifests carry keys and signatures.
std::optional<std::string> unwrapped(const std::string& text) {
  // The marker may stand anywhere here; read_signature itself insists that the first line starts
  // with it.
  if (text.find(kUntrusted) != std::string::npos) return text;
  const std::optional<std::vector<uint8_t>> bytes = base64(text);
  if (!bytes) return std::nullopt;
  std::string inner(bytes->begin(), bytes->end());
  if (inner.find(kUntrusted) == std::string::npos) return std::nullopt;
  return inner;
}

bool sodium_ready() {
  // sodium_init returns 1 when the library was already started, which is fine too.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The signature's two layers: sig covers the file or its digest, and global_sig covers sig
// followed by trusted_comment.
struct Signature {
  bool prehashed = false;
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, kSigBytes> sig{};
  std::string trusted_comment;
  std::array<uint8_t, kSigBytes> global_sig{};
};

Result<Signature> read_signature(const std::string& signature) {
  const std::optional<std::string> text = unwrapped(signature);
  if (!text) return Err{"the signature is not in minisign's format"};
  const std::vector<std::string> lines = lines_of(*text);
  // The four lines are the untrusted comment, the signature, the trusted comment and the global
  // signature. Further lines are ignored.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return Err{"the signature is not in minisign's format"};
  const std::optional<std::vector<uint8_t>> body = base64(lines[1]);
  const std::optional<std::vector<uint8_t>> global = base64(lines[3]);
  // The exact sizes, 2 + 8 + 64 = 74 bytes and 64 bytes, keep the copies below within bounds.
  if (!body || body->size() != 2 + 8 + kSigBytes || !global || global->size() != kSigBytes)
    return Err{"the signature is not in minisign's format"};
  Signature s;
  const std::string_view alg(reinterpret_cast<const char*>(body->data()), 2);
  if (alg != "Ed" && alg != "ED") return Err{"the signature uses an unknown algorithm"};
  s.prehashed = alg == "ED";
  std::memcpy(s.key_id.data(), body->data() + 2, 8);
  std::memcpy(s.sig.data(), body->data() + 10, kSigBytes);
  s.trusted_comment = lines[2].substr(kTrusted.size());
  std::memcpy(s.global_sig.data(), global->data(), kSigBytes);
  return s;
}

// Owns the descriptor and closes it, so pass it by reference: a copy would close it a second time.
// A failed open, which includes a symbolic link at the end of the path, shows up as size()
// returning nothing.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)) {}
  ~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The size of an ordinary file, or nothing.
  std::optional<size_t> size() const {
    struct stat st;
    // Asks the open descriptor, not the path, so the file examined is the one that is read
    // afterwards.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<size_t>(st.st_size);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Hashes the file in 64 KiB pieces, so memory use does not grow with its size. The 64-byte digest
// is then the message that the signature is checked against. A read error counts as not verified.
bool digest_verifies(const ReadOnlyFile& file, const Signature& s, const PublicKey& key) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, kDigestBytes);
  std::vector<unsigned char> buf(1 << 16);
  for (;;) {
    const ssize_t n = ::read(file.fd(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    crypto_generichash_update(&state, buf.data(), static_cast<size_t>(n));
  }
  std::array<unsigned char, kDigestBytes> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return crypto_sign_verify_detached(s.sig.data(), digest.data(), digest.size(), key.key.data()) == 0;
}

// The older kind signs the file itself, which Ed25519 needs whole: it is
// mapped, not read into memory.
bool plain_verifies(const ReadOnlyFile& file, size_t size, const Signature& s, const PublicKey& key) {
  // mmap refuses a length of zero, so an empty file is checked as an empty message.
  if (size == 0) return crypto_sign_verify_detached(s.sig.data(), nullptr, 0, key.key.data()) == 0;
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd(), 0);
  if (map == MAP_FAILED) return false;
  const bool ok =
      crypto_sign_verify_detached(s.sig.data(), static_cast<const unsigned char*>(map), size, key.key.data()) == 0;
  ::munmap(map, size);
  return ok;
}

}  // namespace

Result<PublicKey> read_public_key(const std::string& text) {
  if (!sodium_ready()) return Err{"the signature library did not start"};
  // A bare key line is itself valid base64 but decodes to no comment marker, so unwrapped gives
  // nothing and the text is used as it came.
  std::optional<std::string> file = unwrapped(text);
  std::vector<std::string> lines = lines_of(file ? *file : text);
  // In a .pub file the key is the line after the comment.
  if (!lines.empty() && lines[0].starts_with(kUntrusted)) lines.erase(lines.begin());
  const std::optional<std::vector<uint8_t>> bytes = lines.empty() ? std::nullopt : base64(lines[0]);
  // A key line decodes to 2 + 8 + 32 = 42 bytes. It is marked "Ed" whichever kind of signature the
  // key makes.
  if (!bytes || bytes->size() != 2 + 8 + kKeyBytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
    return Err{"the public key is not a minisign key"};
  PublicKey key;
  std::memcpy(key.id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, kKeyBytes);
  return key;
}

Result<bool> verify_file(const std::string& path, const std::string& signature, const PublicKey& key) {
  if (!sodium_ready()) return Err{"the signature library did not start"};
  Result<Signature> s = read_signature(signature);
  if (!s) return Err{s.error()};
  // The id is a label that gives a clearer error early; the checks below are what tie the
  // signature to the key.
  if (s->key_id != key.id) return Err{"the package was signed with another key"};
  const ReadOnlyFile file(path);
  const std::optional<size_t> size = file.size();
  if (!size) return Err{"the package cannot be read"};
  const bool ok = s->prehashed ? digest_verifies(file, *s, key) : plain_verifies(file, *size, *s, key);
  if (!ok) return Err{"the package's signature does not match"};
  // The trusted comment is signed together with the signature.
  std::string global(reinterpret_cast<const char*>(s->sig.data()), kSigBytes);
  // The signed message is the 64 raw signature bytes and then the comment without its prefix: a
  // comment of 20 bytes makes 84.
  global += s->trusted_comment;
  if (crypto_sign_verify_detached(s->global_sig.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.key.data()) != 0)
    return Err{"the signature's trusted comment does not match"};
  return true;
}

}  // namespace plumeo::update
