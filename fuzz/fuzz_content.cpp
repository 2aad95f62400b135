// The content loader on one untrusted file. The first byte picks the file the
// rest replaces in a small content directory: its one scene, the include that
// scene pulls in, a prefab, or game.json. Every input must load or give
// located errors; nothing may crash, hang or leak.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/content.h"

namespace fs = std::filesystem;

namespace {

fs::path g_dir;

struct File {
  const char* rel;
  const char* text;
};
constexpr File kFiles[] = {
    {"scenes/Fuzz.json", R"({"objects": [{"name": "A", "children": [{"include": "parts/inc.json"}]}, {"prefab": "P"}]})"},
    {"scenes/parts/inc.json", R"({"objects": [{"name": "B", "position": [0, 1, 2]}]})"},
    {"prefabs/P.json", R"({"name": "P", "children": [{"name": "C"}]})"},
    {"game.json", R"({"build": ["Fuzz"], "clips": [{"name": "Walk", "length": 1}]})"},
};

void put(const char* rel, const char* data, size_t size) {
  std::ofstream(g_dir / rel, std::ios::binary | std::ios::trunc).write(data, static_cast<std::streamsize>(size));
}

void removeDir() {
  std::error_code ec;
  fs::remove_all(g_dir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // In memory where there is a tmpfs, unless TMPDIR says otherwise: the files are rewritten every input.
  std::error_code ec;
  fs::path base = !std::getenv("TMPDIR") && fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string tmpl = (base / "dw-fuzz-content-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) abort();
  g_dir = tmpl;
  fs::create_directories(g_dir / "scenes" / "parts");
  fs::create_directories(g_dir / "prefabs");
  std::atexit(removeDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t pick = data[0] % std::size(kFiles);
  for (size_t i = 0; i < std::size(kFiles); ++i) {
    if (i == pick) put(kFiles[i].rel, reinterpret_cast<const char*>(data + 1), size - 1);
    else put(kFiles[i].rel, kFiles[i].text, std::char_traits<char>::length(kFiles[i].text));
  }
  std::vector<dw::ContentError> errors;
  auto content = dw::Content::load(g_dir, errors);
  if (!content && errors.empty()) abort();  // a refusal always says why
  for (auto& e : errors) (void)e.str();
  return 0;
}
