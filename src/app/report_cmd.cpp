/*
 * Builds one HTML page from a trace and a folder of pictures. report_command reads the trace,
 * opens the output and hands both to write_report, which parses the events, gathers the pictures
 * by frame and puts everything as one JSON object into the page template. The page is written in
 * one go at the end, after the trace and the folder have been read without error.
 */
#include "app/report_cmd.h"

#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace dw::runner {

namespace {

const char* kPage =
#include "app/report_page.inc"
    ;

std::string readAll(const std::filesystem::path& p, bool& ok) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  // A file that cannot be opened leaves `in` failed without end of file, so ok is false. An empty
  // file sets the failure bit on `s`, not on `in`, and counts as read.
  ok = static_cast<bool>(in) || in.eof();
  return s.str();
}

}  // namespace

bool write_report(const std::string& traceText, const std::filesystem::path& snaps, const std::string& title,
                  std::ostream& html, std::string& why) {
  nlohmann::json events = nlohmann::json::array();
  std::istringstream lines(traceText);
  int n = 0;
  for (std::string line; std::getline(lines, line);) {
    // Empty lines are skipped but counted, so the number in the message matches the line in the
    // trace file.
    ++n;
    if (line.empty()) continue;
    auto e = nlohmann::json::parse(line, nullptr, false);
    if (!e.is_object() || !e.contains("frame") || !e.contains("kind")) {
      why = "line " + std::to_string(n) + " is not a trace event (a jsonl trace: --format jsonl)";
      return false;
    }
    events.push_back(std::move(e));
  }
  // Pictures by frame: frame_NNNNNN.svg, in frame order.
  std::map<long long, std::string> pictures;
  if (!snaps.empty()) {
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator(snaps, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("frame_", 0) != 0 || entry.path().extension() != ".svg") continue;
      bool ok = false;
      std::string svg = readAll(entry.path(), ok);
      try {
        // stoll stops at the first character that is no digit: "frame_000120.svg" gives 120. A
        // name without a number there throws, and the picture is left out.
        if (ok) pictures[std::stoll(name.substr(6))] = std::move(svg);
      } catch (const std::exception&) {
      }
    }
    if (ec) {
      why = "cannot read the pictures in " + snaps.string() + " (" + ec.message() + ")";
      return false;
    }
  }
  nlohmann::json snapsJson = nlohmann::json::object();
  for (auto& [frame, svg] : pictures) snapsJson[std::to_string(frame)] = svg;
  std::string data = nlohmann::json{{"title", title}, {"events", events}, {"snaps", snapsJson}}.dump();
  // Inside a script element nothing may close it.
  std::string safe;
  safe.reserve(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    // "</script>" in the data becomes "<\/script>". JSON reads \/ as a plain slash, so the page
    // gets the same text back.
    if (data[i] == '<' && i + 1 < data.size() && data[i + 1] == '/') {
      safe += "<\\/";
      ++i;
      continue;
    }
    safe += data[i];
  }
  std::string page = kPage;
  // The template must hold the marker @DATA@, whose length is the 6. Without it find gives npos
  // and replace throws.
  page.replace(page.find("@DATA@"), 6, safe);
  html << page;
  return true;
}

int report_command(const std::string& trace, const std::string& snaps, const std::string& output, std::ostream&,
                   std::ostream& err) {
  bool ok = false;
  std::string text = readAll(trace, ok);
  if (!ok) {
    err << "driftwood report: cannot read " << trace << "\n";
    return 2;
  }
  if (!snaps.empty() && !std::filesystem::is_directory(snaps)) {
    err << "driftwood report: no folder " << snaps << "\n";
    return 2;
  }
  std::ofstream html(output, std::ios::binary | std::ios::trunc);
  std::string why;
  if (!html) {
    err << "driftwood report: cannot write " << output << "\n";
    return 2;
  }
  if (!write_report(text, snaps, std::filesystem::path(trace).filename().string(), html, why)) {
    err << "driftwood report: " << trace << ": " << why << "\n";
    return 2;
  }
  // Flushed before the last test, so that an error in writing buffered text still turns into exit
  // code 2.
  html.flush();
  if (!html) {
    err << "driftwood report: cannot write " << output << "\n";
    return 2;
  }
  return 0;
}

}  // namespace dw::runner
