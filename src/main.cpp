/*
 * Passes the arguments and the GTK window runner to run_cli.
 */
#include "app/cli.h"
#include "shell/gtk/window.h"

int main(int argc, char** argv) { return plumeo::run_cli(argc, argv, plumeo::gtk::run_window); }
