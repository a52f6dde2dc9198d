/*
 * Fetches an older version of a document by time. history_main turns `--at` into milliseconds
 * through parse_history_time, resolves FILE to the document's path, asks history::document_at for
 * the text at that moment, and prints it or replaces OUT with it. Command line mistakes answer 2
 * before any file is touched; later failures answer 1.
 */
#include "app/cli_history.h"

#include <sys/stat.h>

#include <ctime>
#include <iostream>
#include <limits>
#include <string>

#include "store/disk.h"
#include "store/history.h"
#include "util/fsio.h"

namespace plumeo {
namespace {

constexpr const char* kHistoryUsage = "usage: plumeo history FILE [--at TIME] [-o OUT]\n";

bool same_file(const std::string& a, const std::string& b) {
  // Compares device and inode, so a hard or symbolic link to the document is recognised as well. A
  // path that does not exist yet makes this false, which lets a new OUT through.
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

std::optional<int64_t> parse_history_time(std::string_view text) {
  // Digits alone are milliseconds, so "20270104" is not read as a date. The limit of 15 digits
  // keeps stoll within range.
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos && text.size() <= 15)
    return std::stoll(std::string(text));
  std::string s(text);
  const bool utc = !s.empty() && s.back() == 'Z';
  if (utc) s.pop_back();
  std::tm tm{};
  int parsed = 0;
  // A form counts only when it uses up the whole text: "2027-01-04T09:30" fails the first form for
  // want of seconds and matches the third.
  for (const char* form : {"%Y-%m-%dT%H:%M:%S", "%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M", "%Y-%m-%d %H:%M", "%Y-%m-%d"}) {
    // Cleared for each try, since a failed strptime can leave some fields filled in.
    tm = {};
    const char* end = ::strptime(s.c_str(), form, &tm);
    if (end && *end == '\0') {
      // Only the date-only form is 8 characters long; 1 marks a day without a time, 2 a full time.
      parsed = std::string_view(form).size() == 8 ? 1 : 2;
      break;
    }
  }
  if (!parsed) return std::nullopt;
  // With the 999 ms added below, "2027-01-04" becomes 23:59:59.999 of that day, so a save made
  // late in the day is included.
  if (parsed == 1) tm.tm_hour = 23, tm.tm_min = 59, tm.tm_sec = 59;
  // A negative value makes mktime work out itself whether daylight saving applies.
  tm.tm_isdst = -1;
  const time_t secs = utc ? ::timegm(&tm) : ::mktime(&tm);
  if (secs == static_cast<time_t>(-1)) return std::nullopt;
  return int64_t{secs} * 1000 + (parsed == 1 ? 999 : 0);
}

int history_main(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::optional<std::string> file, output;
  // Without `--at` the limit is the largest time there is, so no save is too late for it.
  int64_t at = std::numeric_limits<int64_t>::max();
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      out << kHistoryUsage;
      return 0;
    }
    if (arg == "--at" || arg == "-o") {
      if (i + 1 == argc) {
        err << "plumeo history: " << arg << " needs a value\n" << kHistoryUsage;
        return 2;
      }
      const std::string value = argv[++i];
      if (arg == "-o") {
        output = value;
        continue;
      }
      const std::optional<int64_t> t = parse_history_time(value);
      if (!t) {
        err << "plumeo history: cannot read the time " << value
            << " (milliseconds, 2027-01-04T09:30:00Z, or 2027-01-04 09:30 in local time)\n";
        return 2;
      }
      at = *t;
    } else if (arg.size() > 1 && arg[0] == '-') {
      err << "plumeo history: unknown option " << arg << '\n' << kHistoryUsage;
      return 2;
    } else if (file) {
      err << "plumeo history: one FILE only\n" << kHistoryUsage;
      return 2;
    } else {
      file = arg;
    }
  }
  if (!file) {
    err << "plumeo history: FILE is missing\n" << kHistoryUsage;
    return 2;
  }
  std::string error;
  const std::optional<std::string> path = store::document_path(*file, error);
  if (!path) {
    err << "plumeo history: cannot read " << *file << ": " << error << '\n';
    return 1;
  }
  Result<std::string> text = history::document_at(*path, at);
  if (!text) {
    err << "plumeo history: " << *file << ": " << text.error() << '\n';
    return 1;
  }
  if (!output) {
    out << *text;
    return 0;
  }
  // The document's own file is the running tool's to write: the old version
  // goes beside it, and the writer opens it from there.
  if (same_file(*output, *path)) {
    err << "plumeo history: OUT is FILE itself; write the old version elsewhere\n";
    return 1;
  }
  if (Status written = replace_file(*output, *text, Links::follow); !written) {
    err << "plumeo history: cannot write " << *output << ": " << written.error() << '\n';
    return 1;
  }
  return 0;
}

int history_main(int argc, char** argv) { return history_main(argc, argv, std::cout, std::cerr); }

}  // namespace plumeo
