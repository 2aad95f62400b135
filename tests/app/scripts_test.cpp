// Plays every script under tests/scripts against the shipped content. A
// script passes when the runner exits 0, or with the code named by a line
// "# exit: N".
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/runner.h"
#include "platform/content.h"
#include "platform/prefs.h"

namespace fs = std::filesystem;
using namespace dw;

namespace {

// parent_path strips just the last path component, so the content folder and the tests folder must
// sit side by side.
const fs::path kScripts = fs::path(DRIFTWOOD_CONTENT_DIR).parent_path() / "tests" / "scripts";

// Loads the content on the first call and keeps it for the rest of the process, so the scripts
// share one object. Load errors are added as failures to whichever test calls first and are not
// repeated for later ones.
Content& shippedContent() {
  static std::unique_ptr<Content> content = [] {
    std::vector<ContentError> errors;
    auto c = Content::load(DRIFTWOOD_CONTENT_DIR, errors);
    for (auto& e : errors) ADD_FAILURE() << e.str();
    return c;
  }();
  return *content;
}

// Binary mode keeps the bytes as stored. A file that cannot be opened reads as an empty string,
// not as an error.
std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Outcome {
  int code;
  std::string trace;
  std::string err;
};

// Each call gets its own in-memory prefs, so nothing one script saves reaches the next; the
// content alone is shared.
Outcome play(const fs::path& file, uint64_t seed = 1) {
  std::string text = readFile(file);
  runner::Script script = runner::parse_script(text, fs::relative(file, kScripts).string());
  auto prefs = PrefStore::inMemory();
  runner::RunOptions opts;
  opts.seed = seed;
  std::ostringstream trace, err;
  runner::StreamTraceSink sink(trace, runner::TraceFormat::Jsonl);
  int code = runner::run_script(&script, shippedContent(), *prefs, opts, sink, err);
  // The sink may still hold lines back, so the flush must come before trace.str() is read.
  sink.flush();
  return {code, trace.str(), err.str()};
}

// The marker is eight characters long, hence the + 8. std::stoi stops at the first character after
// the digits, so "# exit: 2" followed by a newline gives 2. A marker with no number after it
// throws.
int expectedExit(const fs::path& file) {
  std::string text = readFile(file);
  auto at = text.find("# exit: ");
  return at == std::string::npos ? 0 : std::stoi(text.substr(at + 8));
}

// Directory iteration has no fixed order; sorting keeps the test order stable. A missing folder
// gives an empty list.
std::vector<fs::path> allScripts() {
  std::vector<fs::path> out;
  if (fs::exists(kScripts))
    for (auto& e : fs::recursive_directory_iterator(kScripts))
      if (e.path().extension() == ".dws") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

class Scripts : public ::testing::TestWithParam<fs::path> {};

TEST_P(Scripts, Passes) {
  Outcome o = play(GetParam());
  EXPECT_EQ(o.code, expectedExit(GetParam())) << o.err;
}

INSTANTIATE_TEST_SUITE_P(Shipped, Scripts, ::testing::ValuesIn(allScripts()), [](const ::testing::TestParamInfo<fs::path>& p) {
  std::string name = fs::relative(p.param, kScripts).replace_extension().string();
  // GoogleTest takes only letters, digits and underscores in these names, so "a/b-1.dws" becomes
  // "a_b_1". Two scripts that end up with the same name would clash. The cast is needed because
  // isalnum is undefined for negative char values.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// The shipped scripts once more, through the command testers use: every
// script passes and the closing line counts them all.
TEST(ShippedScripts, PassUnderDriftwoodTest) {
  // The process id keeps test runs that happen at the same time from writing the same report.
  fs::path junit = fs::temp_directory_path() / ("dw_shipped_" + std::to_string(::getpid()) + ".xml");
  // 2>&1 folds the error stream into the captured text, so a stray warning also breaks the exact
  // comparison below.
  std::string cmd = std::string(DRIFTWOOD_BINARY) + " test " + kScripts.string() + " -j 4 --junit " + junit.string() +
                    " --content " + DRIFTWOOD_CONTENT_DIR + " 2>&1";
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  // pclose waits for the command and returns a wait status, not an exit code, so WIFEXITED has to
  // be checked before WEXITSTATUS means anything.
  int status = ::pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_EQ(out, std::to_string(allScripts().size()) + " passed, 0 failed\n");
  EXPECT_NE(readFile(junit).find("tests=\"" + std::to_string(allScripts().size()) + "\" failures=\"0\" errors=\"0\""),
            std::string::npos);
  fs::remove(junit);
}

// The README's example script, as printed there, passes from a fresh save.
TEST(ShippedScripts, ReadmeExamplePasses) {
  std::string readme = readFile(fs::path(DRIFTWOOD_CONTENT_DIR).parent_path() / "README.md");
  size_t section = readme.find("## Writing a script");
  ASSERT_NE(section, std::string::npos);
  // The fence and its newline are four characters, so the script starts at open + 4. The opening
  // fence must carry no language tag, or this search passes over it.
  size_t open = readme.find("```\n", section), close = readme.find("```\n", open + 4);
  ASSERT_NE(close, std::string::npos);
  std::string text = readme.substr(open + 4, close - open - 4);
  runner::Script script = runner::parse_script(text, "README.md");
  auto prefs = PrefStore::inMemory();
  std::ostringstream trace, err;
  runner::StreamTraceSink sink(trace, runner::TraceFormat::Jsonl);
  EXPECT_EQ(runner::run_script(&script, shippedContent(), *prefs, runner::RunOptions{}, sink, err), 0)
      << text << err.str();
}

TEST(ScriptDeterminism, SameScriptSameTraceByteForByte) {
  fs::path demo = fs::path(DRIFTWOOD_CONTENT_DIR) / "demo.dws";
  ASSERT_TRUE(fs::exists(demo));
  Outcome a = play(demo, 7), b = play(demo, 7);
  ASSERT_EQ(a.code, 0) << a.err;
  // Without this check, two empty traces would count as equal and prove nothing.
  EXPECT_FALSE(a.trace.empty());
  EXPECT_EQ(a.trace, b.trace);
}

}  // namespace
