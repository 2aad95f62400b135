// The script parser on untrusted text: every input parses or throws a
// ScriptError whose every line names the file and line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    dw::runner::Script s = dw::runner::parse_script(text, "fuzz.dws");
    for (auto& c : s.commands)
      if (c.line < 1) std::abort();
  } catch (const dw::runner::ScriptError& e) {
    if (e.diagnostics().empty()) std::abort();
    for (auto& line : e.errors())
      if (line.rfind("fuzz.dws:", 0) != 0) std::abort();
  }
  for (auto word : {text.substr(0, text.find(' ')), text}) (void)dw::runner::parse_target(word);
  return 0;
}
