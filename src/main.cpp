#include "app/cli.h"
#include "shell/gtk/loader.h"

int main(int argc, char** argv) { return plumeo::run_cli(argc, argv, plumeo::gtk::load_and_run_window); }
