// The report page: self-contained, safe with any trace text, and what a real
// browser shows of it (headless Chromium; skipped, saying so, without one).
#include "app/report_cmd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace dw;

namespace {

// The last two events share frame 90, and the fail message names t.dws:4, the line of the second
// step. The text event belongs to frame 60, the same frame as the picture written by page().
const char* kTrace =
    "{\"frame\":0,\"time\":0,\"real\":0,\"kind\":\"scene\",\"name\":\"Level1\"}\n"
    "{\"frame\":1,\"time\":0.016,\"real\":0.016,\"kind\":\"step\",\"line\":3,\"text\":\"load Level1\"}\n"
    "{\"frame\":60,\"time\":1,\"real\":1,\"kind\":\"text\",\"object\":\"Canvas/T\",\"value\":\"</script><b>x</b>\"}\n"
    "{\"frame\":90,\"time\":1.5,\"real\":1.5,\"kind\":\"step\",\"line\":4,\"text\":\"expect scene Main_Menu\"}\n"
    "{\"frame\":90,\"time\":1.5,\"real\":1.5,\"kind\":\"fail\",\"code\":1,\"message\":\"t.dws:4: expect failed\"}\n";

struct Report : ::testing::Test {
  // The process id keeps test processes running at the same time out of each other's directory,
  // which TearDown deletes whole.
  fs::path dir = fs::temp_directory_path() / ("dw_report_" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir / "snaps"); }
  void TearDown() override { fs::remove_all(dir); }
  // Writes one picture and builds the page from kTrace. The temporary ofstream closes at the end
  // of its statement, so the file is complete before write_report looks in the directory. The id
  // pic60 lets the browser test find the picture again.
  std::string page() {
    std::ofstream(dir / "snaps" / "frame_000060.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"pic60\"/>";
    std::ostringstream html;
    std::string why;
    EXPECT_TRUE(runner::write_report(kTrace, dir / "snaps", "t.jsonl", html, why)) << why;
    return html.str();
  }
  // Returns the first of three command names that the shell can resolve, judged by the exit status
  // of "command -v", or an empty string, on which the caller skips its test.
  static std::string browser() {
    for (const char* b : {"chromium", "chromium-browser", "google-chrome"})
      if (std::system((std::string("command -v ") + b + " >/dev/null 2>&1").c_str()) == 0) return b;
    return "";
  }
};

TEST_F(Report, IsOneSelfContainedPageThatTraceTextCannotBreak) {
  std::string html = page();
  EXPECT_EQ(html.find("http://", html.find("<body")), html.find("http://www.w3.org/2000/svg", html.find("<body")))
      << "no address but the SVG namespace";
  EXPECT_EQ(html.find("<script src"), std::string::npos);
  EXPECT_EQ(html.find("<link"), std::string::npos);
  // The text "</script>" in an event cannot end the data block early.
  EXPECT_EQ(html.find("</script><b>x</b>"), std::string::npos);
  // In a JSON string "\/" reads back as "/", so the value is unchanged for the page's script while
  // the HTML parser sees no closing tag.
  EXPECT_NE(html.find("<\\/script><b>x<\\/b>"), std::string::npos);

  std::ostringstream out;
  std::string why;
  // A line that does not parse makes write_report return false and put the reason, with the line's
  // number, in why.
  EXPECT_FALSE(runner::write_report("not json\n", "", "t", out, why));
  EXPECT_EQ(why, "line 1 is not a trace event (a jsonl trace: --format jsonl)");
}

TEST_F(Report, ABrowserShowsTheTimelineTheFailedStepAndThePicture) {
  const std::string b = browser();
  if (b.empty()) GTEST_SKIP() << "no headless Chromium here (apt-get install chromium): the page was not opened";
  // The temporary stream closes at the end of this statement, so the whole page is on disk before
  // the browser opens it.
  std::ofstream(dir / "report.html") << page();
  // The virtual time budget gives the page's script 2000 ms of the browser's simulated clock
  // before the DOM is dumped.
  const std::string flags = " --headless --no-sandbox --disable-gpu --virtual-time-budget=2000 ";
  const std::string url = "file://" + (dir / "report.html").string();
  ASSERT_EQ(std::system((b + flags + "--dump-dom " + url + " > " + (dir / "dom.html").string() + " 2>/dev/null").c_str()),
            0);
  std::ifstream f(dir / "dom.html");
  std::stringstream dom;
  dom << f.rdbuf();
  const std::string d = dom.str();
  EXPECT_NE(d.find("data-rendered=\"yes\""), std::string::npos) << "the page's script ran";
  // Counted from kTrace: five lines of the kinds scene, step, text and fail, frames 0 to 90, two
  // of them steps, plus the one picture from page().
  EXPECT_NE(d.find("5 events, 4 kinds, frames 0-90, 2 steps, 1 pictures, FAILED: t.dws:4: expect failed"),
            std::string::npos);
  EXPECT_NE(d.find("<tr class=\"step fail\"><td>4</td><td>90</td><td>expect scene Main_Menu</td>"), std::string::npos);
  EXPECT_NE(d.find("<tr class=\"step pass\"><td>3</td>"), std::string::npos);
  EXPECT_NE(d.find("class=\"tick\""), std::string::npos);
  EXPECT_NE(d.find("id=\"pic60\""), std::string::npos) << "the picture shows";
  // The event text is shown as text, not markup.
  EXPECT_NE(d.find("&lt;/script&gt;&lt;b&gt;x&lt;/b&gt;"), std::string::npos);

  // A second browser run takes the screenshot. Only its exit status and the file's size are
  // checked, not its pixels.
  ASSERT_EQ(std::system((b + flags + "--window-size=1200,900 --screenshot=" + (dir / "shot.png").string() + " " + url +
                         " >/dev/null 2>&1")
                            .c_str()),
            0);
  EXPECT_GT(fs::file_size(dir / "shot.png"), 10000u) << "a screenshot with something on it";
}

}  // namespace
