// driftwood: plays the game's scenes from data files and scripts, headless.
#include <iostream>
#include <string>
#include <vector>

#include "app/cli.h"

int main(int argc, char** argv) {
  return dw::runner::cli_main(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
