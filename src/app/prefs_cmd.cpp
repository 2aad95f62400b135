/*
 * Carries out one `driftwood prefs` call: the words are checked, one store operation is run, and
 * the outcome becomes an exit code. Options are split from the positional words first, then the
 * word count is compared with what the command needs, and a `set` value is parsed, so bad usage is
 * reported before a store is opened. Values print through format_pref_key and format_pref_value,
 * which quote with quote_pref_string so that odd bytes stay visible on one line. Exceptions from
 * the store end as a message and exit code 2.
 */
#include "app/prefs_cmd.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace dw {

namespace {

constexpr const char* kUsage =
    "usage: driftwood prefs [--save FILE] list\n"
    "       driftwood prefs [--save FILE] get KEY\n"
    "       driftwood prefs [--save FILE] set KEY int|float|string VALUE\n"
    "       driftwood prefs [--save FILE] delete KEY\n";

int usage(std::ostream& err, const std::string& problem) {
  err << "driftwood prefs: " << problem << "\n" << kUsage;
  return 2;
}

// A leading '+' is allowed before a digit or a '.', as strtol and strtof would.
std::string_view withoutPlus(std::string_view s) {
  // std::from_chars takes no leading '+', so it is cut off here. A second sign keeps the '+' in
  // place: "+-5" then fails to parse instead of being read as -5.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  return s;
}

// Returns nullopt with `problem` filled when the text does not fit the type. Numbers must use up
// the whole text, so "12x" is refused; a string is taken as it stands, even when empty.
std::optional<PrefValue> parseValue(PrefType type, const std::string& text, std::string& problem) {
  if (type == PrefType::String) return PrefValue(text);
  std::string_view s = withoutPlus(text);
  const char* end = s.data() + s.size();
  if (type == PrefType::Int) {
    int32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), end, v);
    // For a number that is too large from_chars still moves past its digits. With p == end the
    // text was a well-formed number ("3000000000"); with trailing text ("3000000000x") the next
    // test reports it as no integer.
    if (ec == std::errc::result_out_of_range && p == end) {
      problem = "not a 32-bit integer: " + text;
      return std::nullopt;
    }
    if (ec != std::errc() || p != end || s.empty()) {
      problem = "not an integer: " + text;
      return std::nullopt;
    }
    return PrefValue(v);
  }
  // The default format takes plain and exponent notation as well as "inf" and "nan", so those
  // outputs of format_pref_value can be given back to `set`.
  float v = 0;
  auto [p, ec] = std::from_chars(s.data(), end, v);
  if (ec == std::errc::result_out_of_range && p == end) {
    problem = "float out of range: " + text;
    return std::nullopt;
  }
  if (ec != std::errc() || p != end || s.empty()) {
    problem = "not a float: " + text;
    return std::nullopt;
  }
  return PrefValue(v);
}

std::optional<PrefType> parseType(const std::string& word) {
  if (word == "int") return PrefType::Int;
  if (word == "float") return PrefType::Float;
  if (word == "string") return PrefType::String;
  return std::nullopt;
}

}  // namespace

std::string quote_pref_string(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    // Compared as unsigned: with a signed char the bytes of UTF-8 text would be negative and pass
    // for control bytes.
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7f) {
          // Room for a backslash, an x, two hex digits and the terminator; byte 0x1b becomes \x1b.
          char buf[5];
          std::snprintf(buf, sizeof buf, "\\x%02x", u);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string format_pref_key(std::string_view key) {
  bool plain = !key.empty();
  for (char c : key) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f || c == '"' || c == '\\') plain = false;
  }
  return plain ? std::string(key) : quote_pref_string(key);
}

std::string format_pref_value(const PrefValue& value) {
  if (auto* i = std::get_if<int32_t>(&value)) return std::to_string(*i);
  if (auto* f = std::get_if<float>(&value)) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, *f);
    return std::string(buf, r.ptr);
  }
  return quote_pref_string(std::get<std::string>(value));
}

int run_prefs_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::optional<fs::path> save;
  std::vector<std::string> words;
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--save") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return usage(err, "--save needs a FILE");
      save = args[++i];
    } else if (options && a.rfind("--save=", 0) == 0) {
      if (a.size() == 7) return usage(err, "--save needs a FILE");
      save = a.substr(7);
    } else if (options && a == "--help") {
      out << kUsage;
      return 0;
    } else if (options && a.size() > 2 && a.rfind("--", 0) == 0) {
      // Words with a single dash are not options, so `set KEY int -5` works without a "--".
      return usage(err, "unknown option: " + a);
    } else {
      words.push_back(a);
    }
  }

  if (words.empty()) return usage(err, "no command given");
  const std::string& cmd = words[0];
  // The number of words the command takes, counting the command itself: `set KEY TYPE VALUE` is 4.
  size_t want;
  if (cmd == "list") want = 1;
  else if (cmd == "get" || cmd == "delete") want = 2;
  else if (cmd == "set") want = 4;
  else return usage(err, "unknown command: " + cmd);
  if (words.size() < want) {
    const char* needs = cmd != "set"            ? "KEY"
                        : words.size() == 1 ? "KEY, TYPE and VALUE"
                        : words.size() == 2 ? "TYPE and VALUE"
                                            : "VALUE";
    return usage(err, cmd + " needs " + needs);
  }
  if (words.size() > want) return usage(err, "too many arguments for " + cmd + ": " + words[want]);

  std::optional<PrefValue> value;
  if (cmd == "set") {
    auto type = parseType(words[2]);
    if (!type) return usage(err, "unknown type: " + words[2] + " (int, float or string)");
    std::string problem;
    value = parseValue(*type, words[3], problem);
    if (!value) return usage(err, problem);
  }

  fs::path file = save ? *save : default_save_path();
  try {
    std::unique_ptr<PrefStore> store;
    std::error_code ec;
    // A delete on a save that is not there opens read-only, so no file is created for it.
    // symlink_status does not follow links, so a link that points nowhere counts as present and is
    // opened for writing.
    bool reads = cmd == "list" || cmd == "get" ||
                 (cmd == "delete" && fs::symlink_status(file, ec).type() == fs::file_type::not_found);
    if (reads)
      store = PrefStore::openReadOnly(file);  // reading creates and changes nothing
    else
      store = PrefStore::openFile(file);

    if (cmd == "list") {
      for (const PrefEntry& e : store->entries())
        out << format_pref_key(e.key) << ' ' << prefTypeName(e.type) << ' ' << format_pref_value(e.value)
            << '\n';
    } else if (cmd == "get") {
      auto e = store->entry(words[1]);
      if (!e) {
        err << "driftwood prefs: " << words[1] << " is missing\n";
        return 1;
      }
      out << prefTypeName(e->type) << ' ' << format_pref_value(e->value) << '\n';
    } else if (cmd == "delete") {
      store->deleteKey(words[1]);
    } else {
      const std::string& key = words[1];
      // `set` is the one command left in this branch, and its value was parsed above, so `value`
      // holds something here.
      if (auto* i = std::get_if<int32_t>(&*value)) store->setInt(key, *i);
      else if (auto* f = std::get_if<float>(&*value)) store->setFloat(key, *f);
      else store->setString(key, std::get<std::string>(*value));
    }
  } catch (const SaveError& e) {
    err << "driftwood prefs: " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    err << "driftwood prefs: " << file.string() << ": " << e.what() << "\n";
    return 2;
  }
  return 0;
}

}  // namespace dw
