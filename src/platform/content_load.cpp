// Reading and validating the content: JSON files become plain definitions
// (content::Tree) or located errors. Nothing here touches an Engine.
//
// Each scene and each prefab is expanded into a draft tree (includes spliced,
// prefab instances expanded with their overrides applied), then every field
// value is checked against its field kind and every path resolved against
// the draft. Drafts are built depth first, so draft order is creation order.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/content.h"
#include "platform/suggest.h"

namespace dw {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace {

// Placeholder scope for an object whose index is not known yet; expandObject() swaps it for the
// new node's own index. It differs from -1, which means no prefab boundary at all.
constexpr int kSelfScope = -2;  // "the node being created" for a prefab root
// How deep arrays and objects may nest in one file, and objects inside objects
// through children, includes and prefabs: far beyond any real scene (16 and
// about 8 in the shipped content), and low enough that the loader's recursion
// never comes near the end of its stack.
constexpr int kMaxJsonDepth = 256;
// A separate limit is needed because includes and prefabs chain across files: each file can stay
// within kMaxJsonDepth while the recursion through them goes on growing.
constexpr int kMaxNesting = 100;

// "line L, column C: " of byte offset `off` in `text`.
std::string placeAt(const std::string& text, size_t off) {
  // Both numbers count from 1. For "ab\ncd" and offset 4, one newline precedes it, so the line is
  // 2; lineStart is 3 and the column is 4 - 3 + 1 = 2. An offset past the end is clamped to the
  // end.
  off = std::min(off, text.size());
  size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(off), '\n'));
  // Searching from off - 1 keeps a newline at off itself on the line it ends. At offset 0 there is
  // nothing before it to search, and off - 1 would wrap.
  size_t lineStart = off == 0 ? std::string::npos : text.rfind('\n', off - 1);
  lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
  return "line " + std::to_string(line) + ", column " + std::to_string(off - lineStart + 1) + ": ";
}

// The offset of the first bracket nested deeper than kMaxJsonDepth, if any.
// JSON's own structure only: brackets inside strings do not count.
std::optional<size_t> tooDeep(const std::string& text) {
  // Runs on the raw text before parsing, so it must not assume valid JSON: unmatched closing
  // brackets just take the depth below zero and are left to the parser. With a limit of 256, the
  // 257th bracket open at once is the one returned.
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::nullopt;
}

// Where a number the parser could not hold stands in `text`: the first
// occurrence of `token` that is a whole number token.
size_t findNumber(const std::string& text, const std::string& token) {
  auto numeric = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'; };
  // Neighbouring characters decide whether a hit is a whole token. Looking for 1e400 in
  // [11e400,1e400], the hit at offset 2 follows a digit and is passed over; the one at offset 8
  // lies between a comma and a bracket and is returned.
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + 1)) {
    bool startOk = at == 0 || !numeric(text[at - 1]);
    bool endOk = at + token.size() >= text.size() || !numeric(text[at + token.size()]);
    if (startOk && endOk) return at;
  }
  return 0;
}

// The whole file at `p`; false with errno set when it cannot be read.
bool readAll(const fs::path& p, std::string& out) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  // close() may change errno, so the value left by a failed read is put back for the caller's
  // message.
  int err = errno;
  ::close(fd);
  errno = err;
  return n == 0;
}

// A JSON number that a float holds without becoming infinite.
bool fitsFloat(const ojson& x) { return x.is_number() && std::isfinite(x.get<float>()); }
// Must match the name assetInstance() looks for among the scene roots, so that templates built at
// run time join the ones built with the scene.
constexpr const char* kHolderName = "(prefabs)";

// Escapes a key for a JSON pointer, where ~ introduces an escape and / separates steps: a/b~c
// becomes a~1b~0c. Going character by character keeps the ~ of a new ~1 from being escaped again.
std::string escapePointer(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

std::string shown(const ojson& j) {
  std::string s = j.dump();
  if (s.size() > 48) s = s.substr(0, 45) + "...";
  return s;
}

// " (did you mean 'x'?)" for the closest candidate, if it is close enough.
std::string suggest(std::string_view word, const std::vector<std::string_view>& candidates) {
  std::string_view best = closestName(word, candidates);
  return best.empty() ? std::string() : " (did you mean '" + std::string(best) + "'?)";
}

const char* expectedFor(Kind k) {
  switch (k) {
    case Kind::Bool: return "true or false";
    case Kind::Int: return "a whole number";
    case Kind::Float: return "a number";
    case Kind::String: return "a string";
    case Kind::Vec3: return "[x, y, z]";
    case Kind::Color: return "[r, g, b] or [r, g, b, a]";
    case Kind::Object: return "a path or null";
    case Kind::Component: return "a path or null";
    case Kind::Clip: return "a clip name or null";
    case Kind::Binding: return "{\"target\", \"call\", \"args\"} or null";
    case Kind::List: return "an array";
    case Kind::None: break;
  }
  return "nothing";
}

// Keeps empty segments, so A//B gives A, an empty one and B, and a final slash gives an empty last
// one; findNode() depends on this to reject such paths. The views point into path's storage, which
// must outlive the result.
std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> segs;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    segs.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segs;
}

// Recognises #3 as child number 3, counted from 0. A lone #, trailing characters as in #3a, a sign
// or an overflowing number give false, and walk() then takes the segment as an ordinary name.
bool childNumber(std::string_view seg, size_t& out) {
  if (seg.size() < 2 || seg[0] != '#') return false;
  auto [ptr, ec] = std::from_chars(seg.data() + 1, seg.data() + seg.size(), out);
  return ec == std::errc{} && ptr == seg.data() + seg.size();
}

bool isIdentifier(std::string_view s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The dots have to be the whole first segment: ../A is relative, while ..A is an ordinary name
// looked up from the roots.
bool relativePath(std::string_view p) { return p == "." || p == ".." || p.starts_with("./") || p.starts_with("../"); }

std::string joinChain(const std::vector<std::string>& chain) {
  std::string s;
  for (size_t i = 0; i < chain.size(); ++i) s += (i ? " -> " : "") + chain[i];
  return s;
}

}  // namespace

// Serves one load. run() registers files and names, then puts each prefab and each scene through
// expansion, resolveFields() and finalize(). Problems are collected through error() and work goes
// on where it can, so that one run reports many of them. Drafts keep pointers into the parsed
// files, which docs_ therefore holds for the loader's whole life.
class ContentLoader {
 public:
  ContentLoader(Content& c, std::vector<ContentError>& errors) : c_(c), errors_(errors) {}

  bool run();

 private:
  struct Origin {
    int file = -1;
    std::string ptr;
  };
  // exists without ok means that reading or parsing failed and the error is already recorded, so
  // callers give up on the file without a second message. When exists is false nothing has been
  // reported yet; run() and expandInclude() report the missing file themselves.
  struct Doc {
    bool exists = false;
    bool ok = false;
    ojson json;
    std::string top;  // "line L, column C: " of the top-level value
  };
  // value points into the parsed JSON of a Doc and is not interpreted until resolveFields(). scope
  // is the root node of the prefab instance whose text supplied the value, or -1 for text outside
  // a prefab; it bounds relative paths.
  struct DField {
    const FieldInfo* field = nullptr;
    const ojson* value = nullptr;
    Origin origin;
    int scope = -1;
  };
  // Later overrides may replace or extend fields during expansion, so values is filled after that.
  // An empty entry in values marks a field whose value was refused.
  struct DComp {
    const TypeInfo* type = nullptr;
    bool enabled = true;
    int node = -1;
    std::vector<DField> fields;
    std::vector<std::optional<content::ValueDef>> values;  // parallel to fields, after resolving
  };
  // Links are indices because nodes grows during expansion and pointers into it would dangle. The
  // rotation stays in Euler form here, so an override can replace it before finalize() converts
  // it.
  struct DNode {
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    Vec3 position, euler, scale = Vec3::one();
    int parent = -1;
    std::vector<int> children;
    std::vector<int> comps;
    Origin origin;
  };
  // The two stacks hold the prefabs and files being expanded at the moment and serve to detect
  // cycles. holder and assets are for scenes: the inactive root that carries templates, and the
  // template node of each prefab referred to so far.
  struct Draft {
    bool templ = false;  // a run-time prefab: absolute paths and prefab assets resolve when instantiated
    std::string scene;
    std::vector<DNode> nodes;
    std::vector<int> roots;
    std::vector<DComp> comps;
    int holder = -1;
    std::vector<std::pair<int32_t, int32_t>> assets;
    std::vector<int> prefabStack;
    std::vector<int> includeStack;
  };
  // The place a value is being parsed for. ptr moves into elements, targets and arguments while
  // they are parsed and is set back afterwards, so errors point to the innermost value and the
  // caller's next message is not misplaced.
  struct Ctx {
    Draft& d;
    int node;
    int scope;
    int file;
    std::string ptr;
  };
  // A component type demanded of a prefab's root. It is checked after the prefab loop in run(), as
  // the prefab named may come later in the list and have no tree yet.
  struct AssetCheck {
    int32_t prefab;
    const TypeInfo* type;
    Origin origin;
  };

  // ---- errors and files
  void error(int file, const std::string& ptr, std::string msg) {
    // The message is part of the key, so different faults at one place are kept, while a prefab
    // expanded in five scenes reports the same fault once. The newlines keep the three parts
    // apart.
    std::string key = std::to_string(file) + '\n' + ptr + '\n' + msg;
    if (!seen_.insert(key).second) return;
    errors_.push_back({file >= 0 ? files_[static_cast<size_t>(file)] : std::string(), ptr, std::move(msg)});
    failed_ = true;
  }
  void error(const Origin& o, std::string msg) { error(o.file, o.ptr, std::move(msg)); }
  // An error about a file's top-level value, placed where that value starts.
  void topError(int file, const std::string& msg) { error(file, "", doc(file).top + msg); }
  int fileId(const std::string& rel);
  const Doc& doc(int file);
  std::string relDir(const std::string& key, const ojson& game, const char* fallback);
  std::vector<std::string> discover(const std::string& sub);
  std::optional<int> resolveInclude(int from, std::string_view inc, std::string* why);
  void collectIncludes(const ojson& j, int file, std::set<int>& out, int depth = 0);

  // ---- expansion
  void expandEntry(const ojson& j, int file, const std::string& ptr, int parent, int scope, Draft& d);
  // The entries of j's "children" array, if any, under `node`.
  void expandChildren(const ojson& j, int file, const std::string& ptr, int node, int scope, Draft& d);
  int expandObject(const ojson& j, int file, const std::string& ptr, int parent, int scope, Draft& d,
                   const std::string& defaultName);
  void expandInclude(const ojson& j, int file, const std::string& ptr, int parent, int scope, Draft& d);
  int expandPrefab(const ojson& j, int file, const std::string& ptr, int parent, int scope, Draft& d);
  int placePrefab(int32_t prefab, const Origin& from, int parent, Draft& d);
  int newNode(Draft& d, int parent, const Origin& o);
  void applyProps(const ojson& j, int file, const std::string& ptr, int node, Draft& d);
  void addComponent(const ojson& j, int file, const std::string& ptr, int node, int scope, Draft& d);
  void mergeComponents(const ojson& j, int file, const std::string& ptr, int node, int scope, Draft& d);
  void checkKeys(const ojson& j, int file, const std::string& ptr, const std::vector<std::string_view>& allowed,
                 const char* what);
  bool readVec3(const ojson& j, int file, const std::string& ptr, const char* what, Vec3& out);
  const TypeInfo* findType(std::string_view name, int file, const std::string& ptr);

  // ---- values and paths
  void resolveFields(Draft& d);
  std::optional<content::ValueDef> parseValue(const ojson& v, const TypeDesc& t, const std::string& label, Ctx& ctx);
  std::optional<content::ValueDef> parseRef(const std::string& s, const TypeInfo* want, const std::string& label,
                                            Ctx& ctx);
  std::optional<content::ValueDef> parseBinding(const ojson& v, const std::string& label, Ctx& ctx);
  int walk(const Draft& d, int cur, const std::vector<std::string_view>& segs, size_t i, int scope, bool& left) const;
  int findNode(Ctx& ctx, const std::string& path, bool& deferred);
  int ensureAsset(int32_t prefab, const Origin& from, Draft& d);
  content::Tree finalize(Draft& d);
  std::string where(const Draft& d, int node, int errFile) const;

  Content& c_;
  std::vector<ContentError>& errors_;
  int nesting_ = 0;  // expandEntry calls under way
  std::set<std::string> seen_;  // de-duplicates errors met again through other scenes
  bool failed_ = false;
  std::vector<std::string> files_;
  std::map<std::string, int> fileIndex_;
  // The pointers keep each Doc at a fixed address while the vector grows, so references returned
  // by doc() and the JSON pointers in DField survive later fileId() calls.
  std::vector<std::unique_ptr<Doc>> docs_;
  std::vector<int> prefabFiles_;
  std::vector<AssetCheck> assetChecks_;
};

// ---- files --------------------------------------------------------------------

int ContentLoader::fileId(const std::string& rel) {
  // Registering a name does not touch the disk; doc() reads the file on first use. Lookup is by
  // exact text, so one file spelled two ways would get two ids, which resolveInclude() avoids by
  // normalising.
  auto it = fileIndex_.find(rel);
  if (it != fileIndex_.end()) return it->second;
  int id = static_cast<int>(files_.size());
  files_.push_back(rel);
  docs_.push_back(nullptr);
  fileIndex_.emplace(rel, id);
  return id;
}

const ContentLoader::Doc& ContentLoader::doc(int file) {
  // slot is a reference into docs_, so nothing below may register a new file: growth of the vector
  // would leave it dangling.
  auto& slot = docs_[static_cast<size_t>(file)];
  if (slot) return *slot;
  // The slot is filled before the file is opened, so a missing or broken file is remembered as
  // well and is not read or reported again.
  slot = std::make_unique<Doc>();
  fs::path p = c_.dir_ / files_[static_cast<size_t>(file)];
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return *slot;
  slot->exists = true;
  std::string text;
  if (!readAll(p, text)) {
    error(file, "", std::string("cannot read (") + std::strerror(errno) + ")");
    return *slot;
  }
  if (auto deep = tooDeep(text)) {
    error(file, "", placeAt(text, *deep) + "nested more than " + std::to_string(kMaxJsonDepth) + " arrays and objects deep");
    return *slot;
  }
  try {
    slot->json = ojson::parse(text);
    slot->ok = true;
    slot->top = placeAt(text, std::min(text.find_first_not_of(" \t\r\n"), text.size()));
  } catch (const ojson::parse_error& e) {
    std::string what = e.what();
    size_t colon = what.find(": ");
    std::string detail = colon == std::string::npos ? what : what.substr(colon + 2);
    error(file, "", placeAt(text, e.byte > 0 ? e.byte - 1 : 0) + detail);
  } catch (const ojson::exception& e) {
    // A number too large for a double ("number overflow parsing '1e400'").
    std::string what = e.what();
    size_t q = what.find('\'');
    size_t q2 = q == std::string::npos ? q : what.find('\'', q + 1);
    size_t at = q2 == std::string::npos ? 0 : findNumber(text, what.substr(q + 1, q2 - q - 1));
    size_t bracket = what.find("] ");
    std::string detail = bracket == std::string::npos ? what : what.substr(bracket + 2);
    if (q2 != std::string::npos && q2 - q > 33) detail = what.substr(bracket + 2, q + 31 - bracket - 2) + "...'";
    error(file, "", placeAt(text, at) + detail);
  }
  return *slot;
}

std::string ContentLoader::relDir(const std::string& key, const ojson& game, const char* fallback) {
  if (!game.is_object() || !game.contains(key)) return fallback;
  const ojson& v = game[key];
  int gf = fileId("game.json");
  if (!v.is_string()) {
    error(gf, "/" + key, "expected a directory name, got " + shown(v));
    return fallback;
  }
  // Normalising first resolves inner steps: a/../b becomes b and is accepted, while a/../../b
  // becomes ../b and is refused because its first part is still "..".
  fs::path p = fs::path(v.get<std::string>()).lexically_normal();
  if (p.is_absolute() || p.has_root_path() || p.empty() || p == "." || *p.begin() == "..") {
    error(gf, "/" + key, "directory '" + v.get<std::string>() + "' must be inside the content directory");
    return fallback;
  }
  return p.generic_string();
}

// A missing directory gives an empty list without an error; run() complains about the scene
// directory itself, and a game without prefabs is valid. Paths come back relative to the content
// directory, the form fileId() takes.
std::vector<std::string> ContentLoader::discover(const std::string& sub) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::path root = c_.dir_ / sub;
  if (!fs::is_directory(root, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != ".json") continue;
    out.push_back(it->path().lexically_relative(c_.dir_).generic_string());  // named where it is, links too
  }
  std::sort(out.begin(), out.end());  // directory order is not portable
  return out;
}

// Turns an include path into a file id without checking that the file exists. From
// scenes/main.json, ../parts/a.json gives parts/a.json, whereas ../../a.json gives ../a.json and
// is refused. why may be null when the caller wants no message, as in collectIncludes().
std::optional<int> ContentLoader::resolveInclude(int from, std::string_view inc, std::string* why) {
  fs::path raw{std::string(inc)};
  if (inc.empty() || raw.is_absolute() || raw.has_root_path()) {
    if (why) *why = "include path '" + std::string(inc) + "' must be relative to the including file";
    return std::nullopt;
  }
  fs::path rel = (fs::path(files_[static_cast<size_t>(from)]).parent_path() / raw).lexically_normal();
  if (rel.empty() || *rel.begin() == ".." || rel == ".") {
    if (why) *why = "include path '" + std::string(inc) + "' leaves the content directory";
    return std::nullopt;
  }
  return fileId(rel.generic_string());
}

// Gathers the files reachable through "include" keys, directly or through other files. Each id is
// inserted before its file is searched and a second insertion fails, so an included file is
// entered once and a cycle of includes ends.
void ContentLoader::collectIncludes(const ojson& j, int file, std::set<int>& out, int depth) {
  if (++depth > 4 * kMaxJsonDepth) return;  // too deep to load anyway; expansion says where
  if (j.is_object()) {
    auto it = j.find("include");
    if (it != j.end() && it->is_string())
      if (auto id = resolveInclude(file, it->get<std::string>(), nullptr); id && out.insert(*id).second) {
        const Doc& inc = doc(*id);
        if (inc.ok) collectIncludes(inc.json, *id, out, depth);
      }
    for (auto& [k, v] : j.items()) collectIncludes(v, file, out, depth);
  } else if (j.is_array()) {
    for (auto& v : j) collectIncludes(v, file, out, depth);
  }
}

// ---- the whole load -----------------------------------------------------------

bool ContentLoader::run() {
  // The order of the stages matters: clips and prefab names have to be known before field values
  // are parsed, and includes before scene and prefab names are given out. A missing game.json ends
  // the load at once; later errors let it continue.
  int gf = fileId("game.json");
  const Doc& game = doc(gf);
  if (!game.exists) {
    error(gf, "", "missing: the content directory needs a game.json");
    return false;
  }
  // Stands in for a game.json that could not be parsed, so the default directories are still
  // searched and their files checked.
  static const ojson kEmpty = ojson::object();
  const ojson& g = game.ok ? game.json : kEmpty;
  if (game.ok && !g.is_object()) topError(gf, "expected an object with \"build\", \"clips\", \"scenes\", \"prefabs\"");
  if (g.is_object()) checkKeys(g, gf, "", {"build", "clips", "scenes", "prefabs"}, "game.json");

  // Clip table.
  if (g.is_object() && g.contains("clips")) {
    const ojson& clips = g["clips"];
    if (!clips.is_array()) error(gf, "/clips", "expected an array of {\"name\", \"length\"}, got " + shown(clips));
    for (size_t i = 0; clips.is_array() && i < clips.size(); ++i) {
      std::string ptr = "/clips/" + std::to_string(i);
      const ojson& cl = clips[i];
      if (!cl.is_object()) {
        error(gf, ptr, "expected {\"name\", \"length\"}, got " + shown(cl));
        continue;
      }
      checkKeys(cl, gf, ptr, {"name", "length"}, "a clip");
      auto name = cl.find("name");
      if (name == cl.end() || !name->is_string() || name->get<std::string>().empty()) {
        error(gf, ptr + "/name", "a clip needs a name (a non-empty string)");
        continue;
      }
      // A missing length counts as 0. A wrong one is reported but the clip is still registered
      // with length 0, so fields that name it do not add further errors.
      float length = 0;
      if (auto len = cl.find("length"); len != cl.end()) {
        if (!fitsFloat(*len) || len->get<double>() < 0)
          error(gf, ptr + "/length", "expected a length in seconds (a number >= 0), got " + shown(*len));
        else
          length = len->get<float>();
      }
      std::string n = name->get<std::string>();
      if (c_.clipByName_.count(n)) {
        error(gf, ptr + "/name", "duplicate clip name '" + n + "'");
        continue;
      }
      c_.clips_.push_back(std::make_unique<ClipInfo>(ClipInfo{n, length}));
      c_.clipByName_.emplace(n, c_.clips_.back().get());
    }
  }

  std::string scenesDir = relDir("scenes", g, "scenes");
  std::string prefabsDir = relDir("prefabs", g, "prefabs");
  std::error_code ec;
  if (!fs::is_directory(c_.dir_ / scenesDir, ec))
    error(gf, g.is_object() && g.contains("scenes") ? "/scenes" : "",
          "scene directory '" + scenesDir + "' not found");

  std::vector<std::string> sceneFiles = discover(scenesDir);
  std::vector<std::string> prefabFiles = discover(prefabsDir);

  // Files that others include are parts, not scenes or prefabs of their own.
  std::set<int> included;
  // Both lists are scanned before a name is registered, as a file late in the order may include an
  // earlier one.
  for (auto* list : {&sceneFiles, &prefabFiles})
    for (auto& f : *list) {
      int id = fileId(f);
      if (doc(id).ok) collectIncludes(doc(id).json, id, included);
    }

  std::vector<std::string> build;
  if (g.is_object() && g.contains("build")) {
    const ojson& b = g["build"];
    if (!b.is_array()) error(gf, "/build", "expected an array of scene names, got " + shown(b));
    for (size_t i = 0; b.is_array() && i < b.size(); ++i) {
      if (!b[i].is_string()) {
        error(gf, "/build/" + std::to_string(i), "expected a scene name, got " + shown(b[i]));
        continue;
      }
      build.push_back(b[i].get<std::string>());
    }
  }
  auto inBuild = [&](const std::string& n) { return std::find(build.begin(), build.end(), n) != build.end(); };

  std::map<std::string, std::string> sceneFileOf;
  for (auto& f : sceneFiles) {
    std::string name = fs::path(f).stem().string();
    int id = fileId(f);
    // A file included elsewhere still counts as a scene when the build list names it; prefabs
    // below have no such exception.
    if (included.count(id) && !inBuild(name)) continue;
    // The name is the file name without directory or extension, so x.json in two subdirectories
    // clashes; the first in sorted order keeps the name.
    if (auto it = sceneFileOf.find(name); it != sceneFileOf.end()) {
      error(id, "", "duplicate scene name '" + name + "' (also " + it->second + ")");
      continue;
    }
    sceneFileOf.emplace(name, f);
    c_.sceneIndex_.emplace(name, c_.sceneNames_.size());
    c_.sceneNames_.push_back(name);
  }
  for (size_t i = 0; i < build.size(); ++i) {
    const std::string& n = build[i];
    if (!sceneFileOf.count(n))
      error(gf, "/build/" + std::to_string(i),
            "no scene file for '" + n + "' (expected " + scenesDir + "/" + n + ".json)" +
                suggest(n, std::vector<std::string_view>(c_.sceneNames_.begin(), c_.sceneNames_.end())));
    else if (std::find(build.begin(), build.begin() + static_cast<std::ptrdiff_t>(i), n) !=
             build.begin() + static_cast<std::ptrdiff_t>(i))
      error(gf, "/build/" + std::to_string(i), "scene '" + n + "' is already in the build list");
  }
  c_.build_ = build;

  std::map<std::string, std::string> prefabFileOf;
  for (auto& f : prefabFiles) {
    std::string name = fs::path(f).stem().string();
    int id = fileId(f);
    if (included.count(id)) continue;
    if (auto it = prefabFileOf.find(name); it != prefabFileOf.end()) {
      error(id, "", "duplicate prefab name '" + name + "' (also " + it->second + ")");
      continue;
    }
    prefabFileOf.emplace(name, f);
    c_.prefabIndex_.emplace(name, c_.prefabNames_.size());
    c_.prefabNames_.push_back(name);
    // Pushed together with the name, so one index serves prefabNames_, prefabFiles_ and prefabs_.
    prefabFiles_.push_back(id);
  }

  // Prefabs on their own (as instantiated at run time), then the scenes.
  c_.prefabs_.resize(c_.prefabNames_.size());
  // A prefab that cannot be placed keeps an empty tree, which the check below skips. The names
  // were all registered above, so a prefab may refer to one later in the list.
  for (size_t p = 0; p < c_.prefabNames_.size(); ++p) {
    Draft d;
    d.templ = true;
    if (placePrefab(static_cast<int32_t>(p), Origin{prefabFiles_[p], ""}, -1, d) < 0) continue;
    resolveFields(d);
    c_.prefabs_[p] = finalize(d);
  }
  for (auto& chk : assetChecks_) {
    const content::Tree& t = c_.prefabs_[static_cast<size_t>(chk.prefab)];
    if (t.nodes.empty()) continue;
    bool found = false;
    for (uint32_t ci = t.nodes[0].compBegin; ci < t.nodes[0].compEnd; ++ci)
      found = found || t.comps[ci].type->isA(*chk.type);
    if (!found)
      error(chk.origin, "prefab '" + c_.prefabNames_[static_cast<size_t>(chk.prefab)] + "' has no " + chk.type->name +
                            " on its root");
  }

  c_.scenes_.resize(c_.sceneNames_.size());
  for (size_t s = 0; s < c_.sceneNames_.size(); ++s) {
    int id = fileId(sceneFileOf[c_.sceneNames_[s]]);
    const Doc& sd = doc(id);
    if (!sd.ok) continue;
    if (!sd.json.is_object() || !sd.json.contains("objects") || !sd.json["objects"].is_array()) {
      topError(id, "expected a scene: {\"objects\": [...]}, got " + shown(sd.json));
      continue;
    }
    checkKeys(sd.json, id, "", {"objects"}, "a scene");
    Draft d;
    d.scene = c_.sceneNames_[s];
    // The scene's own file opens the include stack, so an include that leads back to it is
    // reported as a cycle.
    d.includeStack.push_back(id);
    const ojson& objs = sd.json["objects"];
    for (size_t i = 0; i < objs.size(); ++i) expandEntry(objs[i], id, "/objects/" + std::to_string(i), -1, -1, d);
    // Comes after the whole scene is expanded, since a path may name an object further down or in
    // a later include.
    resolveFields(d);
    c_.scenes_[s] = finalize(d);
  }
  return !failed_;
}

// ---- expansion ----------------------------------------------------------------

void ContentLoader::checkKeys(const ojson& j, int file, const std::string& ptr,
                              const std::vector<std::string_view>& allowed, const char* what) {
  for (auto& [k, v] : j.items()) {
    if (std::find(allowed.begin(), allowed.end(), k) != allowed.end()) continue;
    error(file, ptr + "/" + escapePointer(k), "unknown key '" + k + "' of " + what + suggest(k, allowed));
  }
}

bool ContentLoader::readVec3(const ojson& j, int file, const std::string& ptr, const char* what, Vec3& out) {
  // out is written only when both tests pass, so after an error the node keeps the value it had.
  // The two tests give different messages: [1, 2] has the wrong form, while [1, 2, 1e39] has a
  // number that a float cannot hold.
  if (!j.is_array() || j.size() != 3 || !std::all_of(j.begin(), j.end(), [](const ojson& x) { return x.is_number(); })) {
    error(file, ptr, std::string("expected [x, y, z] for '") + what + "', got " + shown(j));
    return false;
  }
  if (!std::all_of(j.begin(), j.end(), fitsFloat)) {
    error(file, ptr, std::string("value ") + shown(j) + " of '" + what + "' is out of range for a float");
    return false;
  }
  out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
  return true;
}

const TypeInfo* ContentLoader::findType(std::string_view name, int file, const std::string& ptr) {
  const TypeInfo* t = TypeRegistry::instance().find(name);
  if (!t) {
    std::vector<std::string_view> names;
    for (auto* ti : TypeRegistry::instance().all()) names.push_back(ti->name);
    error(file, ptr, "unknown component type '" + std::string(name) + "'" + suggest(name, names));
  }
  return t;
}

// Appending may move the nodes, so a DNode reference held across this call is invalid; callers
// keep the index. Since the parent exists already, its index is lower than the new one, which
// gives Tree its order of parents before children.
int ContentLoader::newNode(Draft& d, int parent, const Origin& o) {
  int id = static_cast<int>(d.nodes.size());
  d.nodes.emplace_back();
  d.nodes.back().parent = parent;
  d.nodes.back().origin = o;
  (parent >= 0 ? d.nodes[static_cast<size_t>(parent)].children : d.roots).push_back(id);
  return id;
}

void ContentLoader::expandEntry(const ojson& j, int file, const std::string& ptr, int parent, int scope, Draft& d) {
  if (!j.is_object()) {
    error(file, ptr, "expected an object, an {\"include\"} or a {\"prefab\"}, got " + shown(j));
    return;
  }
  // Counts the entries under way, not the depth within one file, so it also bounds chains of
  // includes and prefabs. The check comes before the counter is raised: 100 open entries are
  // allowed and the next is refused.
  if (nesting_ >= kMaxNesting) {
    error(file, ptr,
          "objects nested more than " + std::to_string(kMaxNesting) + " deep (through children, includes and prefabs)");
    return;
  }
  struct Nest {
    int& n;
    explicit Nest(int& c) : n(++c) {}
    ~Nest() { --n; }
  } nest(nesting_);
  // An entry with both keys is treated as an include, and the key check there then reports
  // "prefab" as unknown.
  if (j.contains("include"))
    expandInclude(j, file, ptr, parent, scope, d);
  else if (j.contains("prefab"))
    expandPrefab(j, file, ptr, parent, scope, d);
  else
    expandObject(j, file, ptr, parent, scope, d, "");
}

void ContentLoader::expandChildren(const ojson& j, int file, const std::string& ptr, int node, int scope, Draft& d) {
  auto it = j.find("children");
  if (it == j.end()) return;
  if (!it->is_array()) {
    error(file, ptr + "/children", "expected an array of children, got " + shown(*it));
    return;
  }
  for (size_t i = 0; i < it->size(); ++i)
    expandEntry((*it)[i], file, ptr + "/children/" + std::to_string(i), node, scope, d);
}

// Changes just the properties present in j and leaves the rest. That lets one function fill a new
// object, adjust a prefab instance and apply an override. A wrong value is reported and the
// previous one kept.
void ContentLoader::applyProps(const ojson& j, int file, const std::string& ptr, int node, Draft& d) {
  DNode& n = d.nodes[static_cast<size_t>(node)];
  if (auto it = j.find("name"); it != j.end()) {
    if (it->is_string() && !it->get<std::string>().empty())
      n.name = it->get<std::string>();
    else
      error(file, ptr + "/name", "expected a name (a non-empty string), got " + shown(*it));
  }
  if (auto it = j.find("tag"); it != j.end()) {
    if (it->is_string())
      n.tag = it->get<std::string>();
    else
      error(file, ptr + "/tag", "expected a tag (a string), got " + shown(*it));
  }
  if (auto it = j.find("layer"); it != j.end()) {
    if (it->is_number_integer() && it->get<int64_t>() >= 0 && it->get<int64_t>() <= 31)
      n.layer = it->get<int>();
    else
      error(file, ptr + "/layer", "expected a layer number from 0 to 31, got " + shown(*it));
  }
  if (auto it = j.find("active"); it != j.end()) {
    if (it->is_boolean())
      n.active = it->get<bool>();
    else
      error(file, ptr + "/active", "expected true or false for 'active', got " + shown(*it));
  }
  if (auto it = j.find("position"); it != j.end()) readVec3(*it, file, ptr + "/position", "position", n.position);
  if (auto it = j.find("rotation"); it != j.end()) readVec3(*it, file, ptr + "/rotation", "rotation", n.euler);
  if (auto it = j.find("scale"); it != j.end()) readVec3(*it, file, ptr + "/scale", "scale", n.scale);
}

// defaultName is empty for entries of a scene, include or children array, where a missing name is
// an error. For a prefab root it is the prefab's name, so the root may leave its own out.
int ContentLoader::expandObject(const ojson& j, int file, const std::string& ptr, int parent, int scope, Draft& d,
                                const std::string& defaultName) {
  checkKeys(j, file, ptr, {"name", "tag", "layer", "active", "position", "rotation", "scale", "components", "children"},
            "an object");
  int node = newNode(d, parent, Origin{file, ptr});
  // From here down the prefab root is the boundary: its components and descendants inherit its
  // index as their scope.
  if (scope == kSelfScope) scope = node;
  d.nodes[static_cast<size_t>(node)].name = defaultName;
  if (!j.contains("name") && defaultName.empty()) error(file, ptr, "an object needs a \"name\"");
  applyProps(j, file, ptr, node, d);
  if (auto it = j.find("components"); it != j.end()) {
    if (!it->is_array()) {
      error(file, ptr + "/components", "expected an array of components, got " + shown(*it));
    } else {
      for (size_t i = 0; i < it->size(); ++i)
        addComponent((*it)[i], file, ptr + "/components/" + std::to_string(i), node, scope, d);
    }
  }
  expandChildren(j, file, ptr, node, scope, d);
  return node;
}

// Looks up the type before the loop over the keys, so "type" need not come first in the JSON.
// Values are stored unparsed, as the objects their paths name may not exist yet.
void ContentLoader::addComponent(const ojson& j, int file, const std::string& ptr, int node, int scope, Draft& d) {
  if (!j.is_object()) {
    error(file, ptr, "expected a component {\"type\": ...}, got " + shown(j));
    return;
  }
  auto t = j.find("type");
  if (t == j.end() || !t->is_string()) {
    error(file, ptr + (t == j.end() ? "" : "/type"), "a component needs a \"type\" (a type name)");
    return;
  }
  const TypeInfo* type = findType(t->get<std::string>(), file, ptr + "/type");
  if (!type) return;
  if (!type->create) {
    error(file, ptr + "/type", "component type '" + type->name + "' is abstract and cannot be added");
    return;
  }
  DComp c;
  c.type = type;
  c.node = node;
  for (auto& [k, v] : j.items()) {
    std::string fptr = ptr + "/" + escapePointer(k);
    if (k == "type") continue;
    if (k == "enabled") {
      if (v.is_boolean())
        c.enabled = v.get<bool>();
      else
        error(file, fptr, "expected true or false for 'enabled', got " + shown(v));
      continue;
    }
    const FieldInfo* f = type->field(k);
    if (!f) {
      std::vector<std::string_view> names{"enabled"};
      for (auto* fi : type->allFields()) names.push_back(fi->name);
      error(file, fptr, "unknown field '" + k + "' of " + type->name + suggest(k, names));
      continue;
    }
    c.fields.push_back({f, &v, Origin{file, fptr}, scope});
  }
  d.nodes[static_cast<size_t>(node)].comps.push_back(static_cast<int>(d.comps.size()));
  d.comps.push_back(std::move(c));
}

// Applies components written on a prefab instance or override: the first one of that type, or of a
// type derived from it, is changed, and if there is none a new one is added. With two of the same
// type on a node, the second cannot be reached this way.
void ContentLoader::mergeComponents(const ojson& j, int file, const std::string& ptr, int node, int scope, Draft& d) {
  if (!j.is_object()) {
    error(file, ptr, "expected {\"TypeName\": {\"field\": value, ...}, ...}, got " + shown(j));
    return;
  }
  for (auto& [tn, fields] : j.items()) {
    std::string tptr = ptr + "/" + escapePointer(tn);
    const TypeInfo* type = findType(tn, file, tptr);
    if (!type) continue;
    if (!fields.is_object()) {
      error(file, tptr, "expected {\"field\": value, ...} for " + type->name + ", got " + shown(fields));
      continue;
    }
    int ci = -1;
    for (int c : d.nodes[static_cast<size_t>(node)].comps)
      if (d.comps[static_cast<size_t>(c)].type->isA(*type)) {
        ci = c;
        break;
      }
    if (ci < 0) {
      if (!type->create) {
        error(file, tptr, "component type '" + type->name + "' is abstract and cannot be added");
        continue;
      }
      ci = static_cast<int>(d.comps.size());
      d.comps.emplace_back();
      d.comps.back().type = type;
      d.comps.back().node = node;
      d.nodes[static_cast<size_t>(node)].comps.push_back(ci);
    }
    DComp& c = d.comps[static_cast<size_t>(ci)];
    for (auto& [k, v] : fields.items()) {
      std::string fptr = tptr + "/" + escapePointer(k);
      if (k == "enabled") {
        if (v.is_boolean())
          c.enabled = v.get<bool>();
        else
          error(file, fptr, "expected true or false for 'enabled', got " + shown(v));
        continue;
      }
      // Fields are looked up in the component's own type, so an entry under a base type name may
      // set fields of the derived type.
      const FieldInfo* f = c.type->field(k);
      if (!f) {
        std::vector<std::string_view> names{"enabled"};
        for (auto* fi : c.type->allFields()) names.push_back(fi->name);
        error(file, fptr, "unknown field '" + k + "' of " + c.type->name + suggest(k, names));
        continue;
      }
      // The new field brings the scope of the overriding text with it: a relative path still
      // starts at the component's node, but may climb out of the prefab if the override is written
      // outside one.
      DField nf{f, &v, Origin{file, fptr}, scope};
      auto same = std::find_if(c.fields.begin(), c.fields.end(), [&](const DField& x) { return x.field == f; });
      if (same != c.fields.end())
        *same = std::move(nf);
      else
        c.fields.push_back(std::move(nf));
    }
  }
}

// An include adds no node of its own: its objects go under the includer's parent and keep its
// scope, so relative paths behave as if the text stood here. Error locations switch to the
// included file.
void ContentLoader::expandInclude(const ojson& j, int file, const std::string& ptr, int parent, int scope, Draft& d) {
  checkKeys(j, file, ptr, {"include"}, "an include");
  const ojson& v = j["include"];
  if (!v.is_string()) {
    error(file, ptr + "/include", "expected a relative file path, got " + shown(v));
    return;
  }
  std::string why;
  auto id = resolveInclude(file, v.get<std::string>(), &why);
  if (!id) {
    error(file, ptr + "/include", why);
    return;
  }
  // Looks for the file among those being expanded, so including one file twice side by side is
  // allowed and a loop is not. The message lists the loop alone: with main.json, a.json and b.json
  // open and b.json including a.json, it reads a.json -> b.json -> a.json.
  if (std::find(d.includeStack.begin(), d.includeStack.end(), *id) != d.includeStack.end()) {
    std::vector<std::string> chain;
    auto from = std::find(d.includeStack.begin(), d.includeStack.end(), *id);
    for (auto it = from; it != d.includeStack.end(); ++it) chain.push_back(files_[static_cast<size_t>(*it)]);
    chain.push_back(files_[static_cast<size_t>(*id)]);
    error(file, ptr + "/include", "include cycle: " + joinChain(chain));
    return;
  }
  const Doc& inc = doc(*id);
  if (!inc.exists) {
    error(file, ptr + "/include", "included file '" + files_[static_cast<size_t>(*id)] + "' not found");
    return;
  }
  if (!inc.ok) return;
  if (!inc.json.is_object() || !inc.json.contains("objects") || !inc.json["objects"].is_array()) {
    topError(*id, "expected an include file: {\"objects\": [...]}, got " + shown(inc.json));
    return;
  }
  checkKeys(inc.json, *id, "", {"objects"}, "an include file");
  d.includeStack.push_back(*id);
  const ojson& objs = inc.json["objects"];
  for (size_t i = 0; i < objs.size(); ++i) expandEntry(objs[i], *id, "/objects/" + std::to_string(i), parent, scope, d);
  d.includeStack.pop_back();
}

int ContentLoader::placePrefab(int32_t prefab, const Origin& from, int parent, Draft& d) {
  auto pi = static_cast<size_t>(prefab);
  if (std::find(d.prefabStack.begin(), d.prefabStack.end(), prefab) != d.prefabStack.end()) {
    std::vector<std::string> chain;
    for (auto it = std::find(d.prefabStack.begin(), d.prefabStack.end(), prefab); it != d.prefabStack.end(); ++it)
      chain.push_back(c_.prefabNames_[static_cast<size_t>(*it)]);
    chain.push_back(c_.prefabNames_[pi]);
    error(from, "prefab cycle: " + joinChain(chain));
    return -1;
  }
  int file = prefabFiles_[pi];
  const Doc& pd = doc(file);
  if (!pd.ok) return -1;
  // One object must result, since callers apply properties and overrides to a single root node; an
  // include could give several or none.
  if (!pd.json.is_object() || pd.json.contains("prefab") || pd.json.contains("include")) {
    topError(file, "expected a prefab: one object {\"name\", \"components\", \"children\", ...}, got " + shown(pd.json));
    return -1;
  }
  d.prefabStack.push_back(prefab);
  // A prefab starts a fresh include stack, because a file open in the scene may be included again
  // inside the prefab without a loop. Loops through prefabs are caught by prefabStack.
  auto savedIncludes = std::move(d.includeStack);
  d.includeStack = {file};
  int node = expandObject(pd.json, file, "", parent, kSelfScope, d, c_.prefabNames_[pi]);
  d.includeStack = std::move(savedIncludes);
  d.prefabStack.pop_back();
  return node;
}

// The order of the steps gives precedence: the prefab's own content, then the instance's
// properties and components, then overrides by path, and last the extra children. As those come
// after the overrides, an override path cannot name them.
int ContentLoader::expandPrefab(const ojson& j, int file, const std::string& ptr, int parent, int scope, Draft& d) {
  checkKeys(j, file, ptr,
            {"prefab", "name", "tag", "layer", "active", "position", "rotation", "scale", "components", "overrides",
             "children"},
            "a prefab instance");
  const ojson& pv = j["prefab"];
  if (!pv.is_string()) {
    error(file, ptr + "/prefab", "expected a prefab name, got " + shown(pv));
    return -1;
  }
  std::string pname = pv.get<std::string>();
  int32_t prefab = c_.prefabIndex(pname);
  if (prefab < 0) {
    error(file, ptr + "/prefab",
          "unknown prefab '" + pname + "'" +
              suggest(pname, std::vector<std::string_view>(c_.prefabNames_.begin(), c_.prefabNames_.end())));
    return -1;
  }
  int node = placePrefab(prefab, Origin{file, ptr + "/prefab"}, parent, d);
  if (node < 0) return -1;
  d.nodes[static_cast<size_t>(node)].origin = Origin{file, ptr};
  applyProps(j, file, ptr, node, d);
  if (auto it = j.find("components"); it != j.end()) mergeComponents(*it, file, ptr + "/components", node, scope, d);
  if (auto it = j.find("overrides"); it != j.end()) {
    if (!it->is_object()) {
      error(file, ptr + "/overrides", "expected {\"Child/Path\": {...}, ...}, got " + shown(*it));
    } else {
      for (auto& [path, ov] : it->items()) {
        std::string optr = ptr + "/overrides/" + escapePointer(path);
        bool left = false;
        std::string_view pv2 = path;
        if (pv2.starts_with("./")) pv2.remove_prefix(2);
        // The instance root is both start and boundary, so a path with ".." cannot reach objects
        // outside the instance. A path that tries gives -1 and the ordinary not-found error, as
        // left is not examined.
        int target = pv2 == "." ? node : walk(d, node, splitPath(pv2), 0, node, left);
        if (target < 0) {
          error(file, optr, "no object at path '" + path + "' in prefab '" + pname + "'");
          continue;
        }
        if (!ov.is_object()) {
          error(file, optr, "expected {\"active\", \"position\", \"components\", ...}, got " + shown(ov));
          continue;
        }
        checkKeys(ov, file, optr, {"name", "tag", "layer", "active", "position", "rotation", "scale", "components"},
                  "an override");
        applyProps(ov, file, optr, target, d);
        if (auto cit = ov.find("components"); cit != ov.end())
          mergeComponents(*cit, file, optr + "/components", target, scope, d);
      }
    }
  }
  expandChildren(j, file, ptr, node, scope, d);
  return node;
}

// ---- values and paths ---------------------------------------------------------

// The first node matching segs[i..] from cur (-1: the roots), trying every
// object of a repeated name in order. Sets `left` when '..' would leave the
// prefab instance `scope`.
int ContentLoader::walk(const Draft& d, int cur, const std::vector<std::string_view>& segs, size_t i, int scope,
                        bool& left) const {
  // A failed branch returns -1 and the loop over equal names moves on: with two objects A of which
  // the second has a child B, A/B finds that B. A scope of -1 equals no node index, so no boundary
  // applies.
  if (i == segs.size()) return cur;
  std::string_view seg = segs[i];
  if (seg == ".") return cur < 0 ? -1 : walk(d, cur, segs, i + 1, scope, left);
  if (seg == "..") {
    if (cur < 0) return -1;
    if (cur == scope) {
      left = true;
      return -1;
    }
    int p = d.nodes[static_cast<size_t>(cur)].parent;
    return p < 0 ? -1 : walk(d, p, segs, i + 1, scope, left);
  }
  const std::vector<int>& list = cur < 0 ? d.roots : d.nodes[static_cast<size_t>(cur)].children;
  size_t n = 0;
  if (childNumber(seg, n)) return n < list.size() ? walk(d, list[n], segs, i + 1, scope, left) : -1;
  for (int c : list)
    if (d.nodes[static_cast<size_t>(c)].name == seg)
      if (int r = walk(d, c, segs, i + 1, scope, left); r >= 0) return r;
  return -1;
}

std::string ContentLoader::where(const Draft& d, int node, int errFile) const {
  const DNode& n = d.nodes[static_cast<size_t>(node)];
  std::string s = " (from '" + n.name + "' at ";
  if (n.origin.file != errFile) s += files_[static_cast<size_t>(n.origin.file)] + " ";
  return s + (n.origin.ptr.empty() ? "/" : n.origin.ptr) + ")";
}

// The node a path names, or -1 (error reported). `deferred`: an absolute path
// of a run-time prefab, looked up when instantiated.
int ContentLoader::findNode(Ctx& ctx, const std::string& path, bool& deferred) {
  // Relative paths start at ctx.node, others at the roots. The caller has to look at deferred
  // first, as a deferred path also returns -1 but without an error.
  deferred = false;
  if (path.empty()) {
    error(ctx.file, ctx.ptr, "empty path");
    return -1;
  }
  std::vector<std::string_view> segs = splitPath(path);
  for (auto s : segs)
    if (s.empty()) {
      error(ctx.file, ctx.ptr, "malformed path '" + path + "' (an empty name between slashes)");
      return -1;
    }
  bool left = false;
  if (relativePath(path)) {
    int r = walk(ctx.d, ctx.node, segs, 0, ctx.scope, left);
    if (left) {
      error(ctx.file, ctx.ptr, "path '" + path + "' leaves the prefab (relative paths in a prefab stay inside it)");
      return -1;
    }
    if (r < 0) error(ctx.file, ctx.ptr, "no object at path '" + path + "'" + where(ctx.d, ctx.node, ctx.file));
    return r;
  }
  if (ctx.d.templ) {
    if (segs.front() == "..") {
      error(ctx.file, ctx.ptr, "malformed path '" + path + "'");
      return -1;
    }
    // A prefab on its own has no scene to search; the path is kept as text and walked over live
    // objects at each instantiation.
    deferred = true;
    return -1;
  }
  // For text inside a prefab the message names the scene, because a path may succeed in one scene
  // and fail in another. As the message is part of the error key, each failing scene is listed.
  int r = walk(ctx.d, -1, segs, 0, -1, left);
  if (r < 0)
    error(ctx.file, ctx.ptr,
          "no object at path '" + path + "'" + (ctx.scope >= 0 ? " in scene '" + ctx.d.scene + "'" : std::string()));
  return r;
}

// Gives each prefab one template per scene, however many fields refer to it. The template is
// recorded before its own fields are resolved, so a prefab that refers to itself finds the
// existing node and the process ends.
int ContentLoader::ensureAsset(int32_t prefab, const Origin& from, Draft& d) {
  for (auto& [p, n] : d.assets)
    if (p == prefab) return n;
  if (d.holder < 0) {
    d.holder = newNode(d, -1, Origin{from.file, from.ptr});
    d.nodes[static_cast<size_t>(d.holder)].name = kHolderName;
    d.nodes[static_cast<size_t>(d.holder)].active = false;
  }
  int node = placePrefab(prefab, from, d.holder, d);
  if (node >= 0) d.assets.emplace_back(prefab, node);
  return node;
}

// want is null for a field that holds an object and the required type for one that holds a
// component. In a scene the result names a node or component by index; in a prefab on its own,
// prefab names and absolute paths stay open until instantiation.
std::optional<content::ValueDef> ContentLoader::parseRef(const std::string& s, const TypeInfo* want,
                                                         const std::string& label, Ctx& ctx) {
  using Tag = content::ValueDef::Tag;
  std::string path = s;
  const TypeInfo* type = want;
  if (want) {
    // "Path#Type": a more specific component type in the last segment.
    size_t slash = path.rfind('/');
    size_t segStart = slash == std::string::npos ? 0 : slash + 1;
    size_t hash = path.rfind('#');
    // For Lamp/Bulb#Light the last # is at 9, after the segment start at 5, so the type is Light
    // and the path Lamp/Bulb. A # that opens the segment is a child number, as in Lamp/#2, and one
    // followed by a digit, as in Box#2, belongs to the name.
    if (hash != std::string::npos && hash > segStart && isIdentifier(std::string_view(path).substr(hash + 1))) {
      std::string tn = path.substr(hash + 1);
      path.resize(hash);
      type = findType(tn, ctx.file, ctx.ptr);
      if (!type) return std::nullopt;
      if (!type->isA(*want)) {
        error(ctx.file, ctx.ptr, "'" + tn + "' is not a " + want->name + " (for " + label + ")");
        return std::nullopt;
      }
    }
  }
  content::ValueDef v;
  if (path.starts_with("prefab:")) {
    std::string pname = path.substr(7);
    int32_t prefab = c_.prefabIndex(pname);
    if (prefab < 0) {
      error(ctx.file, ctx.ptr,
            "unknown prefab '" + pname + "' (for " + label + ")" +
                suggest(pname, std::vector<std::string_view>(c_.prefabNames_.begin(), c_.prefabNames_.end())));
      return std::nullopt;
    }
    if (ctx.d.templ) {
      v.tag = type ? Tag::AssetComp : Tag::Asset;
      v.node = prefab;
      v.type = type;
      if (type) assetChecks_.push_back({prefab, type, Origin{ctx.file, ctx.ptr}});
      return v;
    }
    int node = ensureAsset(prefab, Origin{ctx.file, ctx.ptr}, ctx.d);
    if (node < 0) return std::nullopt;
    v.node = node;
  } else {
    bool deferred = false;
    int node = findNode(ctx, path, deferred);
    if (deferred) {
      v.tag = type ? Tag::PathComp : Tag::Path;
      v.path = path;
      v.type = type;
      return v;
    }
    if (node < 0) return std::nullopt;
    v.node = node;
  }
  if (!type) {
    v.tag = Tag::Node;
    return v;
  }
  // Taken after ensureAsset(), which may add nodes and move the array.
  const DNode& n = ctx.d.nodes[static_cast<size_t>(v.node)];
  for (size_t i = 0; i < n.comps.size(); ++i)
    if (ctx.d.comps[static_cast<size_t>(n.comps[i])].type->isA(*type)) {
      v.tag = Tag::NodeComp;
      // The position within this node, not within the draft; build() constructs the components in
      // the same order, so it indexes components() directly.
      v.comp = static_cast<int32_t>(i);
      return v;
    }
  error(ctx.file, ctx.ptr, "object '" + n.name + "' at '" + path + "' has no " + type->name + " (for " + label + ")");
  return std::nullopt;
}

// The type and operation are settled first, because they fix the component type the target must
// have and the number and kinds of the arguments.
std::optional<content::ValueDef> ContentLoader::parseBinding(const ojson& j, const std::string& label, Ctx& ctx) {
  using Tag = content::ValueDef::Tag;
  checkKeys(j, ctx.file, ctx.ptr, {"target", "call", "args"}, "a binding");
  std::string base = ctx.ptr;
  auto call = j.find("call");
  if (call == j.end() || !call->is_string()) {
    error(ctx.file, base + (call == j.end() ? "" : "/call"), "a binding needs \"call\": \"Type.operation\" (for " + label + ")");
    return std::nullopt;
  }
  std::string cs = call->get<std::string>();
  size_t dot = cs.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == cs.size()) {
    error(ctx.file, base + "/call", "expected \"Type.operation\", got " + shown(*call));
    return std::nullopt;
  }
  const TypeInfo* type = findType(std::string_view(cs).substr(0, dot), ctx.file, base + "/call");
  if (!type) return std::nullopt;
  std::string opName = cs.substr(dot + 1);
  const OpInfo* op = type->op(opName);
  if (!op) {
    std::vector<std::string_view> names;
    for (const TypeInfo* t = type; t; t = t->baseType())
      for (auto& o : t->ops) names.push_back(o.name);
    error(ctx.file, base + "/call", "unknown operation '" + opName + "' of " + type->name + suggest(opName, names));
    return std::nullopt;
  }
  content::ValueDef v;
  v.tag = Tag::Binding;
  v.op = op;
  // Without a target the binding calls a component on the object that holds the field.
  std::string target = ".";
  if (auto t = j.find("target"); t != j.end()) {
    if (!t->is_string()) {
      error(ctx.file, base + "/target", "expected a path for the binding's target, got " + shown(*t));
      return std::nullopt;
    }
    target = t->get<std::string>();
  }
  ctx.ptr = base + (j.contains("target") ? "/target" : "");
  auto tv = parseRef(target, type, "the target of " + cs, ctx);
  ctx.ptr = base;
  if (!tv) return std::nullopt;
  v.items.push_back(std::move(*tv));
  static const ojson kNoArgs = ojson::array();
  const ojson* args = &kNoArgs;
  if (auto a = j.find("args"); a != j.end()) {
    if (!a->is_array()) {
      error(ctx.file, base + "/args", "expected an array of arguments, got " + shown(*a));
      return std::nullopt;
    }
    args = &*a;
  }
  if (args->size() != op->params.size()) {
    error(ctx.file, base + (j.contains("args") ? "/args" : ""),
          cs + " takes " + std::to_string(op->params.size()) + " argument(s), got " + std::to_string(args->size()));
    return std::nullopt;
  }
  bool ok = true;
  for (size_t i = 0; i < args->size(); ++i) {
    ctx.ptr = base + "/args/" + std::to_string(i);
    auto av = parseValue((*args)[i], op->params[i], "argument " + std::to_string(i + 1) + " of " + cs, ctx);
    if (av)
      v.items.push_back(std::move(*av));
    else
      ok = false;
  }
  ctx.ptr = base;
  if (!ok) return std::nullopt;
  return v;
}

// Turns one JSON value into a ValueDef of the kind the field declares, or reports an error at
// ctx.ptr and returns nullopt. v starts as Plain, so the simple kinds just fill v.plain. Lists
// call back for each element and bindings for each argument.
std::optional<content::ValueDef> ContentLoader::parseValue(const ojson& j, const TypeDesc& t, const std::string& label,
                                                           Ctx& ctx) {
  using Tag = content::ValueDef::Tag;
  content::ValueDef v;
  auto bad = [&]() -> std::optional<content::ValueDef> {
    error(ctx.file, ctx.ptr, std::string("expected ") + expectedFor(t.kind) + " for " + label + ", got " + shown(j));
    return std::nullopt;
  };
  auto outOfRange = [&]() -> std::optional<content::ValueDef> {
    error(ctx.file, ctx.ptr, "value " + shown(j) + " is out of range for " + label + " (a float)");
    return std::nullopt;
  };
  auto allNumbers = [&] { return std::all_of(j.begin(), j.end(), [](const ojson& x) { return x.is_number(); }); };
  switch (t.kind) {
    case Kind::Bool:
      if (!j.is_boolean()) return bad();
      v.plain = j.get<bool>();
      return v;
    case Kind::Int: {
      if (!j.is_number()) return bad();
      double d = j.get<double>();
      if (j.is_number_float() && d != static_cast<double>(static_cast<int64_t>(d))) return bad();
      if (d < -2147483648.0 || d > 2147483647.0) {
        error(ctx.file, ctx.ptr, "value " + shown(j) + " is out of range for " + label);
        return std::nullopt;
      }
      v.plain = j.is_number_float() ? static_cast<int32_t>(d) : static_cast<int32_t>(j.get<int64_t>());
      return v;
    }
    case Kind::Float:
      if (!j.is_number()) return bad();
      if (!fitsFloat(j)) return outOfRange();
      v.plain = j.get<float>();
      return v;
    case Kind::String:
      if (!j.is_string()) return bad();
      v.plain = j.get<std::string>();
      return v;
    case Kind::Vec3:
      if (!j.is_array() || j.size() != 3 || !allNumbers()) return bad();
      if (!std::all_of(j.begin(), j.end(), fitsFloat)) return outOfRange();
      v.plain = Vec3{j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
      return v;
    case Kind::Color:
      if (!j.is_array() || (j.size() != 3 && j.size() != 4) || !allNumbers()) return bad();
      if (!std::all_of(j.begin(), j.end(), fitsFloat)) return outOfRange();
      v.plain = Color{j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.0f};
      return v;
    case Kind::Object:
    case Kind::Component: {
      if (j.is_null()) {
        // null still has to carry the right type, since an empty ObjectId and an empty ComponentId
        // are different kinds of Value.
        v.plain = t.kind == Kind::Object ? Value(ObjectId{}) : Value(ComponentId{});
        return v;
      }
      if (!j.is_string()) return bad();
      if (t.kind == Kind::Component && !t.compType()) {
        error(ctx.file, ctx.ptr, "the component type of " + label + " is not registered");
        return std::nullopt;
      }
      return parseRef(j.get<std::string>(), t.kind == Kind::Component ? t.compType() : nullptr, label, ctx);
    }
    case Kind::Clip: {
      if (j.is_null()) {
        v.plain = ClipRef{nullptr};
        return v;
      }
      if (!j.is_string()) return bad();
      ClipRef c = c_.clip(j.get<std::string>());
      if (!c) {
        std::vector<std::string_view> names;
        for (auto& cl : c_.clips_) names.push_back(cl->name);
        error(ctx.file, ctx.ptr,
              "no clip '" + j.get<std::string>() + "' in the clip table (for " + label + ")" +
                  suggest(j.get<std::string>(), names));
        return std::nullopt;
      }
      v.plain = c;
      return v;
    }
    case Kind::Binding:
      if (j.is_null()) {
        v.plain = Binding{};
        return v;
      }
      if (!j.is_object()) return bad();
      return parseBinding(j, label, ctx);
    case Kind::List: {
      if (!j.is_array()) return bad();
      TypeDesc et{t.elem, Kind::None, t.comp};
      std::string base = ctx.ptr;
      bool ok = true, plain = true;
      for (size_t i = 0; i < j.size(); ++i) {
        ctx.ptr = base + "/" + std::to_string(i);
        auto ev = parseValue(j[i], et, "element " + std::to_string(i) + " of " + label, ctx);
        if (!ev) {
          ok = false;
          continue;
        }
        // One element that needs a look-up keeps the whole list in parts: [null, "./A"] has a
        // plain value and a node, so it becomes Tag::List and materialize() puts it together. An
        // empty array stays plain.
        plain = plain && ev->tag == Tag::Plain;
        v.items.push_back(std::move(*ev));
      }
      ctx.ptr = base;
      if (!ok) return std::nullopt;
      if (plain) {  // all plain: one ready-made list
        ValueList list;
        list.reserve(v.items.size());
        for (auto& e : v.items) list.push_back(std::move(e.plain));
        v.items.clear();
        v.plain = std::move(list);
      } else {
        v.tag = Tag::List;
      }
      return v;
    }
    case Kind::None:
      break;
  }
  error(ctx.file, ctx.ptr, "field kind of " + label + " cannot be set from content");
  return std::nullopt;
}

// The outer bound is read afresh each time, so components added by ensureAsset() during the loop
// get their turn as well. A component's own fields no longer change, so nf can be read once.
void ContentLoader::resolveFields(Draft& d) {
  // Prefab assets found here append objects and components; index, don't hold.
  for (size_t ci = 0; ci < d.comps.size(); ++ci) {
    size_t nf = d.comps[ci].fields.size();
    d.comps[ci].values.reserve(nf);
    for (size_t fi = 0; fi < nf; ++fi) {
      // A copy, because parseValue() may append to d.comps and move the field it came from.
      DField f = d.comps[ci].fields[fi];
      Ctx ctx{d, d.comps[ci].node, f.scope, f.origin.file, f.origin.ptr};
      auto v = parseValue(*f.value, f.field->type, std::string(kindName(f.field->type.kind)) + " field '" + f.field->name + "'", ctx);
      // An empty result is stored too, which keeps values parallel to fields.
      d.comps[ci].values.push_back(std::move(v));
    }
  }
}

// Moves names, tags and values out of the draft, which is not used afterwards. Nodes keep their
// order, so the indices in parent, ValueDef::node and assets remain correct in the tree.
content::Tree ContentLoader::finalize(Draft& d) {
  content::Tree t;
  t.nodes.reserve(d.nodes.size());
  for (auto& n : d.nodes) {
    content::NodeDef nd;
    nd.name = std::move(n.name);
    nd.tag = std::move(n.tag);
    nd.layer = n.layer;
    nd.active = n.active;
    nd.position = n.position;
    nd.rotation = Quat::euler(n.euler);
    nd.scale = n.scale;
    nd.parent = n.parent;
    // Components are renumbered in node order, so each node's are contiguous and two numbers
    // describe them. If the first node has two components and the second has one, the ranges are 0
    // to 2 and 2 to 3, with the end excluded. Fields are packed the same way.
    nd.compBegin = static_cast<uint32_t>(t.comps.size());
    for (int ci : n.comps) {
      DComp& c = d.comps[static_cast<size_t>(ci)];
      content::CompDef cd;
      cd.type = c.type;
      cd.enabled = c.enabled;
      cd.fieldBegin = static_cast<uint32_t>(t.fields.size());
      // Fields without a value are left out. That happens after an error, and load() then discards
      // the content.
      for (size_t fi = 0; fi < c.fields.size(); ++fi)
        if (fi < c.values.size() && c.values[fi]) t.fields.push_back({c.fields[fi].field, std::move(*c.values[fi])});
      cd.fieldEnd = static_cast<uint32_t>(t.fields.size());
      t.comps.push_back(cd);
    }
    nd.compEnd = static_cast<uint32_t>(t.comps.size());
    t.nodes.push_back(std::move(nd));
  }
  t.assets = d.assets;
  return t;
}

// ---- Content::load ------------------------------------------------------------

std::unique_ptr<Content> Content::load(const std::filesystem::path& dir, std::vector<ContentError>& errors) {
  std::unique_ptr<Content> c(new Content());
  // Must be set before run(), which resolves each file name against it.
  c->dir_ = dir;
  ContentLoader loader(*c, errors);
  // After a failure the half-filled Content is destroyed and the caller has just the errors. After
  // success the loader and its parsed JSON go away at the end, which the trees allow because they
  // hold no pointers into that JSON.
  if (!loader.run()) return nullptr;
  return c;
}

}  // namespace dw
