// Plays the script named on the command line against the installed content,
// from a fresh save, and exits with the runner's code.
#include <driftwood/app/runner.h>
#include <driftwood/platform/content.h>
#include <driftwood/platform/prefs.h>
#include <driftwood/platform/reflect.h>

#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (!dw::TypeRegistry::instance().find("CapsuleCollider")) {
    std::cerr << "component types did not register\n";
    return 3;
  }
  std::ifstream f(argv[1]);
  std::stringstream text;
  text << f.rdbuf();
  std::vector<dw::ContentError> errors;
  auto content = dw::Content::load(CONTENT_DIR, errors);
  if (!content) {
    for (auto& e : errors) std::cerr << e.str() << "\n";
    return 2;
  }
  dw::runner::Script script = dw::runner::parse_script(text.str(), argv[1]);
  auto prefs = dw::PrefStore::inMemory();
  dw::runner::RunOptions opts;
  dw::runner::StreamTraceSink sink(std::cout, dw::runner::TraceFormat::Jsonl);
  return dw::runner::run_script(&script, *content, *prefs, opts, sink, std::cerr);
}
