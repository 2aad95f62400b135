/*
 * Compares two files and reports where they differ, either as state dumps or as line-based traces.
 * diff_command() reads both, lets asDump() decide the kind, and refuses a mix. Dumps go to
 * diff_dumps(), which pairs objects by path and lists differences in values; traces are compared
 * as text up to the first line that differs. The result is 0 for equal, 1 for different and 2 for
 * input that cannot be compared.
 */
#include "app/diff_cmd.h"

#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

namespace dw::runner {

namespace {

constexpr int kContext = 3;         // shared lines shown before the first difference
constexpr size_t kMaxDumpLines = 200;

const char* kDiffUsage =
    "usage: driftwood diff A B\n"
    "  A and B: two jsonl traces (the first event where they differ, with context)\n"
    "           or two state dumps from --dump-at (the objects and fields that differ)\n"
    "exit: 0 equal, 1 different, 2 unreadable\n";

// Binary mode keeps the bytes as they are. An empty file succeeds with empty text, because the
// failed copy marks the string stream and not `in`. `text` is set on success and `why` on failure.
bool readFile(const std::string& path, std::string& text, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot open";
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) {
    why = "cannot read";
    return false;
  }
  text = s.str();
  return true;
}

// A final newline adds no empty line: "a\nb\n" gives two entries, while "a\n\nb" gives three.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A state dump is one JSON object with an "objects" list.
bool asDump(const std::string& text, nlohmann::json& out) {
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return false;
  // With exceptions off, bad JSON gives a discarded value, which is not an object. A trace of
  // several lines ends up there, since text after the first object is an error; a trace of one
  // line parses but has no "objects".
  out = nlohmann::json::parse(text, nullptr, false);
  return out.is_object() && out.contains("objects") && out["objects"].is_array();
}

// Gives "?" for a line that is not JSON or has no frame, so a damaged trace can still be reported.
std::string frameOf(const std::string& line) {
  auto j = nlohmann::json::parse(line, nullptr, false);
  if (j.is_object() && j.contains("frame")) return j["frame"].dump();
  return "?";
}

std::string show(const nlohmann::json& v) { return v.dump(); }

// The first pass finds changed and removed keys, the second the added ones. {x:1, y:2} against
// {x:3, z:4} gives "x: 1 -> 3", "y: only in A (2)" and "z: only in B (4)".
void diffFields(const std::string& where, const nlohmann::json& a, const nlohmann::json& b,
                std::vector<std::string>& out) {
  for (auto& [k, va] : a.items()) {
    if (!b.contains(k))
      out.push_back(where + k + ": only in A (" + show(va) + ")");
    else if (b[k] != va)
      out.push_back(where + k + ": " + show(va) + " -> " + show(b[k]));
  }
  for (auto& [k, vb] : b.items())
    if (!a.contains(k)) out.push_back(where + k + ": only in B (" + show(vb) + ")");
}

// Objects keyed by path; a path that repeats is told apart by its occurrence.
std::map<std::string, const nlohmann::json*> byPath(const nlohmann::json& dump, std::vector<std::string>& order) {
  // Holds pointers into `dump`, which must outlive the map. The map sorts its keys, so `order`
  // keeps the sequence of the file for the report.
  std::map<std::string, const nlohmann::json*> out;
  std::map<std::string, int> seen;
  for (const auto& o : dump["objects"]) {
    std::string path = o.value("path", "?");
    // n counts earlier objects with this path: the first keeps the plain path, the second becomes
    // "path #2", the third "path #3".
    int n = seen[path]++;
    std::string key = n ? path + " #" + std::to_string(n + 1) : path;
    out[key] = &o;
    order.push_back(key);
  }
  return out;
}

}  // namespace

std::vector<std::string> diff_dumps(const nlohmann::json& a, const nlohmann::json& b) {
  std::vector<std::string> out;
  // A missing key reads as null, so a key missing in both dumps counts as equal.
  for (const char* k : {"scene", "frame", "time", "real", "timescale", "random"})
    if (a.value(k, nlohmann::json()) != b.value(k, nlohmann::json()))
      out.push_back(std::string(k) + ": " + show(a.value(k, nlohmann::json())) + " -> " +
                    show(b.value(k, nlohmann::json())));
  std::vector<std::string> orderA, orderB;
  auto objA = byPath(a, orderA), objB = byPath(b, orderB);
  // Follows A's order; objects found just in B come at the end.
  for (const std::string& key : orderA) {
    auto it = objB.find(key);
    if (it == objB.end()) {
      out.push_back(key + ": only in A");
      continue;
    }
    const nlohmann::json& oa = *objA[key];
    const nlohmann::json& ob = *it->second;
    for (const char* k : {"active", "tag", "layer", "position", "rotation", "scale"})
      if (oa.value(k, nlohmann::json()) != ob.value(k, nlohmann::json()))
        out.push_back(key + ": " + k + ": " + show(oa.value(k, nlohmann::json())) + " -> " +
                      show(ob.value(k, nlohmann::json())));
    const auto& ca = oa["components"];
    const auto& cb = ob["components"];
    for (size_t i = 0; i < std::max(ca.size(), cb.size()); ++i) {
      // Components are paired by position. Once the types part, later pairs would compare
      // unrelated components, so one line is written and the rest skipped: [Image, Button] against
      // [Button] gives "components differ from #0".
      if (i >= ca.size() || i >= cb.size() || ca[i]["type"] != cb[i]["type"]) {
        out.push_back(key + ": components differ from #" + std::to_string(i));
        break;
      }
      std::string where = key + ": " + ca[i]["type"].get<std::string>() + ".";
      if (ca[i]["enabled"] != cb[i]["enabled"])
        out.push_back(where + "enabled: " + show(ca[i]["enabled"]) + " -> " + show(cb[i]["enabled"]));
      if (ca[i]["routines"] != cb[i]["routines"])
        out.push_back(where + "(routines): " + show(ca[i]["routines"]) + " -> " + show(cb[i]["routines"]));
      diffFields(where, ca[i]["fields"], cb[i]["fields"], out);
    }
  }
  for (const std::string& key : orderB)
    if (!objA.count(key)) out.push_back(key + ": only in B");
  return out;
}

int diff_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      out << kDiffUsage;
      return 0;
    }
  if (args.size() != 2) {
    err << "driftwood diff: needs two files, got " << args.size() << "\n" << kDiffUsage;
    return 2;
  }
  std::string text[2], why;
  for (int i = 0; i < 2; ++i)
    if (!readFile(args[i], text[i], why)) {
      err << "driftwood diff: " << args[i] << ": " << why << "\n";
      return 2;
    }

  nlohmann::json dump[2];
  // asDump() also fills dump[i], which the comparison below uses.
  bool isDump[2] = {asDump(text[0], dump[0]), asDump(text[1], dump[1])};
  if (isDump[0] != isDump[1]) {
    err << "driftwood diff: " << args[isDump[0] ? 0 : 1] << " is a state dump and " << args[isDump[0] ? 1 : 0]
        << " is not; compare two traces or two dumps\n";
    return 2;
  }
  if (isDump[0]) {
    std::vector<std::string> d = diff_dumps(dump[0], dump[1]);
    if (d.empty()) {
      out << "the states are equal (" << dump[0]["objects"].size() << " objects)\n";
      return 0;
    }
    out << d.size() << " differences (A: " << args[0] << ", B: " << args[1] << ")\n";
    // The heading gives the full count while the list stops at the limit: of 250 differences 200
    // are printed, followed by "and 50 more".
    for (size_t i = 0; i < d.size() && i < kMaxDumpLines; ++i) out << "  " << d[i] << "\n";
    if (d.size() > kMaxDumpLines) out << "  … and " << d.size() - kMaxDumpLines << " more\n";
    return 1;
  }

  // Traces are compared as text, so lines with the same values written differently count as
  // different.
  std::vector<std::string> a = splitLines(text[0]), b = splitLines(text[1]);
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  // Both ran out together. If one is merely a prefix of the other, the shorter one is reported as
  // ended.
  if (i == a.size() && i == b.size()) {
    out << "the traces are equal (" << a.size() << " events)\n";
    return 0;
  }
  // At least one side still has a line at i here, or the traces would have been equal.
  const std::string& line = i < a.size() ? a[i] : b[i];
  out << "the traces part at event " << i + 1 << " (frame " << frameOf(line) << ")\n";
  for (size_t k = i > kContext ? i - kContext : 0; k < i; ++k) out << "    " << a[k] << "\n";
  if (i < a.size())
    out << "  A " << a[i] << "\n";
  else
    out << "  A (ends after " << a.size() << " events)\n";
  if (i < b.size())
    out << "  B " << b[i] << "\n";
  else
    out << "  B (ends after " << b.size() << " events)\n";
  return 1;
}

}  // namespace dw::runner
