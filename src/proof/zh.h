// The process-wide confusion table: the built-in list plus the user's file
// "$XDG_CONFIG_HOME/plumeo/confusions.txt" (else "~/.config/plumeo/…"), which
// is read only and never created. Readers share the table they started with;
// a reload builds a new one aside and swaps it in under the write lock.
#pragma once

#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include "proof/table.h"

namespace plumeo::proof {

// Where the user's file would be; nothing when neither folder variable is set.
std::optional<std::string> user_table_path();

// The built-in list with the user's file over it. A user file that is
// missing, not an ordinary file or unreadable leaves the built-in list alone;
// its lines that are no entries are skipped and counted in the log.
Table build_table();

class TableHolder {
 public:
  // The table in force, built on first use.
  std::shared_ptr<const Table> current();
  // Builds a fresh table (without the lock) and installs it.
  void reload();

 private:
  std::shared_mutex mutex_;
  std::shared_ptr<const Table> table_;
};

TableHolder& zh_tables();

}  // namespace plumeo::proof
