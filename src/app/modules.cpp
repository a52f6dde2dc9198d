#include "app/api_commands.h"
#include "app/core.h"
#include "app/discussion_commands.h"
#include "app/find_commands.h"
#include "app/history_commands.h"
#include "app/material_commands.h"
#include "app/page_settings.h"
#include "app/proof_commands.h"
#include "app/remote_images.h"
#include "app/store_commands.h"
#include "app/update_commands.h"

namespace plumeo {

// The modules' commands, in the order their states are created at start-up.
// A module that lands adds one line here, e.g.
//   register_store_commands(table, services);
void register_modules(CommandTable& table, Services& services) {
  register_store_commands(table, services);
  register_discussion_commands(table, services);
  register_material_commands(table, services);
  register_api_commands(table, services);
  register_update_commands(table, services);
  register_proof_commands(table, services);
  register_find_commands(table, services);
  register_history_commands(table, services);
  register_remote_image_commands(table, services);
  register_page_settings_commands(table, services);
}

}  // namespace plumeo
