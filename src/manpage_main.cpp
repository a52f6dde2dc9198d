// Writes plumeo(1) to standard output from the table `plumeo --help` prints
// (run at build time; the date is the build's, or SOURCE_DATE_EPOCH's).
#include <iostream>

#include "app/usage.h"

int main(int argc, char** argv) {
  std::cout << plumeo::man_page(argc > 1 ? argv[1] : "");
  return std::cout.good() ? 0 : 1;
}
