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
  Options o;
  bool have_file = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      o.help = true;
    } else if (arg == "-o" || arg == "--output" || arg == "--map") {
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
  if (!have_file && !o.help) problem = "FILE is missing";
  return problem.empty() ? std::optional(o) : std::nullopt;
}

// Two names of one file, also when neither exists yet.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  const std::filesystem::path ca = std::filesystem::weakly_canonical(a, ea);
  const std::filesystem::path cb = std::filesystem::weakly_canonical(b, eb);
  return store::same_path(a, b) || (!ea && !eb && ca == cb);
}

// The document in an office format, made as the window's export makes it.
Result<std::string> converted(const Doc& doc, const std::string& file, exporter::Format format) {
  exporter::Titled t = exporter::with_title(doc);
  const exporter::Meta meta{t.title, exporter::file_date(file), parent_folder(file), t.promoted};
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
  if (o->out && o->map && same_file(*o->out, *o->map)) {
    err << "plumeo compile: refusing to write the text and the map to one file " << *o->out << '\n';
    return 1;
  }

  std::optional<exporter::Format> format;
  if (o->out) {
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
    if (auto e = replace_file(path, bytes, Links::follow)) {
      err << "plumeo compile: cannot write " << path << ": " << *e << '\n';
      return false;
    }
    return true;
  };
  if (o->out && format != exporter::Format::markdown) {
    const Result<std::string> made = converted(doc, o->file, *format);
    if (!made) {
      err << "plumeo compile: " << exporter::in_words(made.error()) << '\n';
      return 1;
    }
    if (!written(*o->out, *made)) return 1;
  } else if (o->out) {
    if (!written(*o->out, c.text)) return 1;
  } else {
    out << c.text << std::flush;
  }
  if (o->map && !written(*o->map, ranges_json(c.ranges).dump())) return 1;
  return 0;
}

int compile_main(int argc, char** argv) { return compile_main(argc, argv, std::cout, std::cerr); }

std::string help_text() {
  return "usage: plumeo [--help | --version]\n"
         "       plumeo [FILE…]         the window (browser mode when there is no display),\n"
         "                              opening FILE; a running window receives it\n"
         "       plumeo serve [--port N] [--open] [FILE]\n"
         "                              browser mode on 127.0.0.1, on the last run's port when\n"
         "                              it is free; PLUMEO_TOKEN (32 characters or more) fixes\n"
         "                              the token\n"
         "       plumeo inspect FILE    print the document tree of a Markdown file as JSON\n"
         "       plumeo compile FILE [-o OUT] [--map MAP.json]\n"
         "                              print the compiled text (or write it to OUT: .md,\n"
         "                              .docx, .odt, .epub, .html or .pdf) and optionally\n"
         "                              its source map; FILE is never written\n"
         "       plumeo proof FILE [--json]\n"
         "                              list the miswritten Chinese words and misspelled\n"
         "                              English ones, one per line (exit 1 when any)\n"
         "       plumeo stats FILE [--json]\n"
         "                              the counts per top-level section and where the\n"
         "                              prose came from, read from the journal\n"
         "       plumeo history FILE [--at TIME] [-o OUT]\n"
         "                              print the document as saved at TIME (the newest\n"
         "                              without one), or write it to OUT\n"
         "       plumeo --version       print the version\n"
         "       plumeo --help          print this text\n";
}

}  // namespace plumeo
