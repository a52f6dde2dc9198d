/*
 * Turns a command line into a compiled text, an office export or a source map. compile_main runs
 * in stages: it parses the options, refuses clashing targets, settles the format from OUT's name,
 * and only then reads and compiles FILE, so a refused command line leaves nothing written. Plain
 * text and the map come from one Compiled value, while office formats go through converted, which
 * compiles a retitled document of its own. Failures go to `err` and compiled text to `out`, so
 * piped output stays free of messages.
 */
#include "app/cli_compile.h"

#include <filesystem>
#include <iostream>
#include <optional>

#include "compile.h"
#include "export/convert.h"
#include "export/title.h"
#include "journal.h"
#include "parse.h"
#include "store/state.h"
#include "util/fsio.h"

namespace plumeo {
namespace {

constexpr const char* kCompileUsage = "usage: plumeo compile FILE [-o OUT] [--map MAP.json]\n";

struct Options {
  std::string file;
  std::optional<std::string> out;
  std::optional<std::string> map;
  bool help = false;
};

// The options after "compile", or nothing with `problem` set.
std::optional<Options> parse_options(int argc, char** argv, std::string& problem) {
  // Options may stand before or after FILE, and a repeated option keeps its last value. Help does
  // not end the scan, so a bad option after `-h` is still an error.
  Options o;
  bool have_file = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      o.help = true;
    } else if (arg == "-o" || arg == "--output" || arg == "--map") {
      // The next argument is taken as the value whatever it looks like: `-o --map` writes to a
      // file named "--map".
      if (i + 1 == argc) {
        problem = arg + " needs a file name";
        return std::nullopt;
      }
      (arg == "--map" ? o.map : o.out) = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      problem = "unknown option " + arg;
      return std::nullopt;
    } else if (have_file) {
      problem = "one FILE only";
      return std::nullopt;
    } else {
      o.file = arg;
      have_file = true;
    }
  }
  // A lone "-" has passed as a file name by now, since only longer arguments starting with a dash
  // count as options.
  if (!have_file && !o.help) problem = "FILE is missing";
  return problem.empty() ? std::optional(o) : std::nullopt;
}

// Two names of one file, also when neither exists yet.
bool same_file(const std::string& a, const std::string& b) {
  // weakly_canonical resolves the part of a path that exists and tidies the rest, so "/tmp/x.md"
  // and "/tmp/./x.md" match before x.md is there. Its result counts only when both calls succeed.
  std::error_code ea, eb;
  const std::filesystem::path ca = std::filesystem::weakly_canonical(a, ea);
  const std::filesystem::path cb = std::filesystem::weakly_canonical(b, eb);
  return store::same_path(a, b) || (!ea && !eb && ca == cb);
}

// The document in an office format, made as the window's export makes it.
Result<exporter::Exported> converted(const Doc& doc, const std::string& file, exporter::Format format) {
  exporter::Titled t = exporter::with_title(doc);
  const exporter::Meta meta{.title = t.title,
                            .date = exporter::file_date(file),
                            .folder = parent_folder(file),
                            .sidecar = sidecar_dir(file).value_or(""),
                            .promoted = t.promoted};
  // Compiles t.doc, not `doc`, so the text belongs to the same with_title result as the title and
  // `promoted` in `meta`.
  return exporter::convert(compile(t.doc).text, format, meta, exporter::locate_tools());
}

}  // namespace

int compile_main(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::string problem;
  const std::optional<Options> o = parse_options(argc, argv, problem);
  if (!o) {
    err << "plumeo compile: " << problem << '\n' << kCompileUsage;
    return 2;
  }
  if (o->help) {
    out << kCompileUsage
        << "  Prints the compiled text of FILE (or writes it to OUT) and, with --map, its\n"
           "  source map as JSON. Neither FILE nor its sidecar folder is written.\n"
           "  OUT's extension picks the format: .md as compiled; .docx, .odt, .epub, .html\n"
           "  through pandoc; .pdf through pandoc and weasyprint.\n";
    return 0;
  }
  for (const std::optional<std::string>& target : {o->out, o->map})
    if (target && store::same_path(*target, o->file)) {
      err << "plumeo compile: refusing to write over the document " << o->file << '\n';
      return 1;
    }
  // Each write replaces its whole target, so with one shared file the map would wipe out the text
  // written just before it.
  if (o->out && o->map && same_file(*o->out, *o->map)) {
    err << "plumeo compile: refusing to write the text and the map to one file " << *o->out << '\n';
    return 1;
  }

  std::optional<exporter::Format> format;
  if (o->out) {
    // An OUT whose format is not accepted counts as a malformed command line, hence 2 and not 1.
    const Result<exporter::Format> f = exporter::format_for(*o->out);
    if (!f) {
      err << "plumeo compile: " << exporter::in_words(f.error()) << '\n';
      return 2;
    }
    format = *f;
  }

  std::string error;
  const std::optional<std::string> text = read_text_file(o->file, error);
  if (!text) {
    err << "plumeo compile: cannot read " << o->file << ": " << error << '\n';
    return 1;
  }

  const Doc doc = parse_inner(*text, stem_of(o->file), /*normalize=*/true);
  const Compiled c = compile(doc);
  const auto written = [&](const std::string& path, std::string_view bytes) {
    // Staged beside the target and renamed over it, so a script never sees half a file.
    if (Status written = replace_file(path, bytes, Links::follow); !written) {
      err << "plumeo compile: cannot write " << path << ": " << written.error() << '\n';
      return false;
    }
    return true;
  };
  // `format` is set whenever o->out is, so it can be dereferenced in this branch.
  if (o->out && format != exporter::Format::markdown) {
    const Result<exporter::Exported> made = converted(doc, o->file, *format);
    if (!made) {
      err << "plumeo compile: " << exporter::in_words(made.error()) << '\n';
      return 1;
    }
    if (!written(*o->out, made->bytes)) return 1;
    // Parts left out of the export are reported but do not change the exit code.
    for (const std::string& what : made->left_out) err << "plumeo compile: left out (not embedded): " << what << '\n';
  } else if (o->out) {
    if (!written(*o->out, c.text)) return 1;
  } else {
    out << c.text << std::flush;
  }
  // The map goes last: if writing it fails, the text is already out and the exit code is 1.
  if (o->map && !written(*o->map, ranges_json(c.ranges).dump())) return 1;
  return 0;
}

int compile_main(int argc, char** argv) { return compile_main(argc, argv, std::cout, std::cerr); }

}  // namespace plumeo
