#include "app/cli.h"

int main(int argc, char** argv) { return plumeo::run_cli(argc, argv); }
