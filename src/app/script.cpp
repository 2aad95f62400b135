/*
 * Turns script text into a list of typed commands, or into one exception that carries a diagnostic
 * for each bad line. parse_script cuts the text into lines, split_words cuts a line into words and
 * remembers which were quoted, and parse_command picks the argument shape by the first word,
 * handing the rest of expect and until to parse_check. Helpers that meet bad input throw LineError
 * through fail; parse_script catches it and goes on with the next line. Names of scenes, objects
 * and types are checked for their shape only, not for whether they exist.
 */
#include "app/script.h"

#include "platform/suggest.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <system_error>
#include <utility>

namespace dw::runner {
namespace {

// A word of a line. `quote_at` is where the first quoted part begins in
// `text` (npos when none), so `f="a=b"` splits at the right '='.
struct Word {
  // Holds the word with its quotes removed and its escapes resolved: f="a=b" is stored as f=a=b
  // with quote_at 2.
  std::string text;
  // True when any part of the word was in quotes. Keywords, numbers and vectors are recognised
  // only in unquoted words in most places, so this flag lets a script use such a word as a plain
  // name or string.
  bool quoted = false;
  std::size_t quote_at = std::string::npos;
};
using Words = std::span<const Word>;

// Thrown while parsing one line; the line loop turns it into a diagnostic.
struct LineError {
  std::string message;
};

// Being noreturn, it can end a function that returns a value, as need_op and need_axis do.
[[noreturn]] void fail(std::string message) { throw LineError{std::move(message)}; }

std::string quote(std::string_view s) { return "'" + std::string(s) + "'"; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits at spaces and tabs outside quotes. Quoted and bare parts that touch form one word, so a"b
// c"d gives ab cd, and a lone pair of quotes gives an empty word that still counts as an argument.
std::vector<Word> split_words(std::string_view line) {
  std::vector<Word> words;
  std::size_t i = 0, n = line.size();
  for (;;) {
    while (i < n && is_blank(line[i])) ++i;
    // A # starts a comment only where a word would begin. In `press Door/#2 # open` the words are
    // press and Door/#2, since the first # is inside a word.
    if (i >= n || line[i] == '#') break;
    Word w;
    while (i < n && !is_blank(line[i])) {
      if (line[i] != '"') {
        w.text += line[i++];
        continue;
      }
      // Only the first quote of a word sets the position; later quoted parts leave it alone.
      if (!w.quoted) w.quote_at = w.text.size();
      w.quoted = true;
      ++i;
      bool closed = false;
      while (i < n && !closed) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
        } else if (c != '\\') {
          w.text += c;
        } else if (i < n) {
          char e = line[i++];
          switch (e) {
            case '"': w.text += '"'; break;
            case '\\': w.text += '\\'; break;
            case 'n': w.text += '\n'; break;
            case 't': w.text += '\t'; break;
            default:
              fail(std::string("unknown escape '\\") + e + "' in quotes (known: \\\" \\\\ \\n \\t)");
          }
        }
      }
      // A backslash as the last character of the line also ends here: there is nothing left for it
      // to escape, and the quote is still open.
      if (!closed) fail("unterminated quote");
    }
    words.push_back(std::move(w));
  }
  return words;
}

// ---- small parsers ---------------------------------------------------------

bool is_ident_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// The ranges are plain ASCII, so identifiers do not depend on the locale and letters with accents
// are refused.
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier(std::string_view s) {
  return !s.empty() && is_ident_start(s[0]) && std::all_of(s.begin(), s.end(), is_ident_char);
}

// An empty string is not a number, which makes a lone sign fail in parse_int and empty brackets
// fail as an index.
bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

// [+-]digits, within int64.
std::optional<int64_t> parse_int(std::string_view s) {
  // from_chars takes a minus but no plus, so the plus is removed by hand. The check for a minus
  // after it keeps +-5 from being read as -5.
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s[0] == '-') return std::nullopt;
  }
  std::string_view digits = !s.empty() && s[0] == '-' ? s.substr(1) : s;
  if (!all_digits(digits)) return std::nullopt;
  int64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // A value past the range of int64 gives an error code and so no result. make_literal then tries
  // parse_number, which reads 9223372036854775808 as a floating number.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// A finite decimal number: [+-] then a digit or '.'; no inf, nan or hex.
std::optional<double> parse_number(std::string_view s) {
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s[0] == '-') return std::nullopt;
  }
  std::size_t start = !s.empty() && s[0] == '-' ? 1 : 0;
  // from_chars would accept inf and nan, so the first character after the sign is checked
  // beforehand. Exponents pass, as in 1e5.
  if (start >= s.size() || !(is_digit(s[start]) || s[start] == '.')) return std::nullopt;
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole word must be used up: 0x10 stops after the 0 and is refused. A number too large for
  // a double, such as 1e999, is refused through the error code.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// " (did you mean 'x'?)" for the closest name, if close enough.
template <class Names>
std::string suggestion(std::string_view word, const Names& names) {
  // The candidates are views into names, which stays alive for the call; the picked one is copied
  // into the returned text.
  std::vector<std::string_view> candidates(std::begin(names), std::end(names));
  std::string_view pick = closestName(word, candidates);
  return pick.empty() ? std::string() : " (did you mean " + quote(pick) + "?)";
}

std::string count_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); }

// Fails unless the number of words is between lo and hi; with `either`, it
// must be lo or hi.
void need_count(Words args, std::size_t lo, std::size_t hi, std::string_view what, std::string_view usage,
                bool either = false) {
  // With either set, the counts between lo and hi are wrong too: a distance check takes 4 or 6
  // words, so 5 fails.
  if (either ? args.size() == lo || args.size() == hi : args.size() >= lo && args.size() <= hi) return;
  // Chooses the wording from the bounds: 1 and 1 give "1 argument", 1 and SIZE_MAX "at least 1
  // argument", 2 and 3 "2 or 3 arguments". A gap wider than one uses "to" unless either is set.
  std::string need = lo == hi                        ? count_text(lo)
                     : hi == SIZE_MAX                ? "at least " + count_text(lo)
                     : either || hi == lo + 1        ? std::to_string(lo) + " or " + count_text(hi)
                                                     : std::to_string(lo) + " to " + count_text(hi);
  fail(std::string(what) + " needs " + need + ", got " + std::to_string(args.size()) + " (" + std::string(usage) +
       ")");
}

// Zero is allowed and a plus sign too; negative numbers and fractions such as 2.0 are not.
int64_t need_whole(const Word& w, std::string_view what) {
  auto v = parse_int(w.text);
  if (!v || *v < 0) fail(std::string(what) + " needs a whole number, got " + quote(w.text));
  return *v;
}

double need_number(const Word& w, std::string_view what) {
  auto v = parse_number(w.text);
  if (!v) fail(std::string(what) + " needs a number, got " + quote(w.text));
  return *v;
}

double need_seconds(const Word& w, std::string_view what) {
  auto v = parse_number(w.text);
  if (!v || *v < 0) fail(std::string(what) + " needs a number of seconds (0 or more), got " + quote(w.text));
  return *v;
}

// The range is tested before the cast because converting a double beyond the range of float is
// undefined. 1e39 fails here although it is a valid double.
float to_float(double v, std::string_view text) {
  if (std::fabs(v) > FLT_MAX) fail("number out of range: " + quote(text));
  return static_cast<float>(v);
}

// An unquoted word that starts with '(' is a vector or a mistake.
bool looks_like_vector(const Word& w) { return !w.quoted && !w.text.empty() && w.text[0] == '('; }

// Reads a bracketed list of numbers and fails unless it has between min and max of them. The same
// message serves every mistake, so it shows the expected form.
std::vector<double> need_vector(const Word& w, std::size_t min, std::size_t max) {
  std::string_view s = w.text;
  std::string bad = "bad vector " + quote(s) + ": write (x,y,z) with numbers and no spaces";
  // The length test keeps a single bracket from passing as both ends, and keeps the size minus 2
  // below from wrapping around.
  if (s.size() < 2 || s.front() != '(' || s.back() != ')') fail(bad);
  s = s.substr(1, s.size() - 2);
  std::vector<double> out;
  for (;;) {
    std::size_t comma = s.find(',');
    // Without another comma the piece runs to the end. Empty pieces are not numbers, so (), (1,,3)
    // and (1,2,) all fail here.
    auto v = parse_number(s.substr(0, comma));
    if (!v) fail(bad);
    out.push_back(*v);
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  if (out.size() < min || out.size() > max) fail(bad);
  return out;
}

Vec3 need_point(const Word& w) {
  auto v = need_vector(w, 3, 3);
  return {to_float(v[0], w.text), to_float(v[1], w.text), to_float(v[2], w.text)};
}

// The caller must have checked that there are at least three words; only the first three are read.
Vec3 need_xyz(Words w, std::string_view what) {
  return {to_float(need_number(w[0], what), w[0].text), to_float(need_number(w[1], what), w[1].text),
          to_float(need_number(w[2], what), w[2].text)};
}

// parse_target gives back a reason instead of throwing; this turns the reason into the line's
// error.
Target need_target(const Word& w) {
  auto r = parse_target(w.text);
  if (auto* reason = std::get_if<std::string>(&r)) fail("bad target " + quote(w.text) + ": " + *reason);
  return std::get<Target>(std::move(r));
}

// `Type.member` with both parts identifiers.
std::optional<Member> parse_member(std::string_view s) {
  // Splits at the first dot. A second dot lands in the member part, where it is no identifier
  // character, so A.b.c is refused.
  std::size_t dot = s.find('.');
  if (dot == std::string_view::npos || !is_identifier(s.substr(0, dot)) || !is_identifier(s.substr(dot + 1)))
    return std::nullopt;
  return Member{std::string(s.substr(0, dot)), std::string(s.substr(dot + 1)), std::string(s)};
}

Member need_member(const Word& w, std::string_view shape) {
  auto m = parse_member(w.text);
  if (!m) fail("expected " + std::string(shape) + ", got " + quote(w.text));
  return *m;
}

// Reads Type.field and then any suffixes from left to right. For Bag.items[2].name the member is
// Bag.items and the steps are Index 2, then Name.
FieldPath need_field_path(const Word& w) {
  std::string_view s = w.text;
  std::string bad = "expected Type.field (with [N], .size, .x, .y, .z, .name or .active after it), got " +
                    quote(s);
  // Reads one identifier at i and moves i just past it, so the code after each call looks at the
  // character that follows.
  auto ident = [&](std::size_t& i) {
    std::size_t start = i;
    if (i >= s.size() || !is_ident_start(s[i])) fail(bad);
    while (i < s.size() && is_ident_char(s[i])) ++i;
    return s.substr(start, i - start);
  };
  std::size_t i = 0;
  FieldPath path;
  path.text = w.text;
  path.member.type = ident(i);
  if (i >= s.size() || s[i] != '.') fail(bad);
  ++i;
  path.member.name = ident(i);
  // The member's text stops before the suffixes, while path.text keeps the whole word.
  path.member.text = std::string(s.substr(0, i));
  static constexpr std::pair<std::string_view, FieldStep::Kind> kSuffixes[] = {
      {"size", FieldStep::Kind::Size}, {"x", FieldStep::Kind::X},       {"y", FieldStep::Kind::Y},
      {"z", FieldStep::Kind::Z},       {"name", FieldStep::Kind::Name}, {"active", FieldStep::Kind::Active}};
  while (i < s.size()) {
    if (s[i] == '[') {
      std::size_t close = s.find(']', i);
      if (close == std::string_view::npos) fail(bad);
      auto n = parse_int(s.substr(i + 1, close - i - 1));
      // parse_int alone would let signs through, so the digits are checked as well: [-1] and [+1]
      // fail, as does [].
      if (!all_digits(s.substr(i + 1, close - i - 1)) || !n) fail("list index needs a whole number in " + quote(s));
      path.steps.push_back({FieldStep::Kind::Index, *n});
      i = close + 1;
    } else if (s[i] == '.') {
      ++i;
      std::string_view name = ident(i);
      auto it = std::find_if(std::begin(kSuffixes), std::end(kSuffixes), [&](auto& p) { return p.first == name; });
      if (it == std::end(kSuffixes)) {
        std::string_view names[] = {"size", "x", "y", "z", "name", "active"};
        fail("unknown field suffix '." + std::string(name) + "' in " + quote(s) + suggestion(name, names) +
             "; known: .size .x .y .z .name .active");
      }
      path.steps.push_back({it->second, 0});
      // A named suffix must be the last step: A.b.x.y is refused. Indexes may repeat, as in
      // A.b[0][1].
      if (i < s.size()) fail("nothing can follow '." + std::string(name) + "' in " + quote(s));
    } else {
      fail(bad);
    }
  }
  return path;
}

Op need_op(const Word& w) {
  static constexpr std::pair<std::string_view, Op> kOps[] = {{"==", Op::Eq}, {"!=", Op::Ne}, {"<", Op::Lt},
                                                            {"<=", Op::Le}, {">", Op::Gt},  {">=", Op::Ge}};
  if (!w.quoted)
    for (auto& [text, op] : kOps)
      if (w.text == text) return op;
  // Common misspellings serve only the hint: => is still an error, but the message offers >=.
  static constexpr std::pair<std::string_view, std::string_view> kSlips[] = {
      {"=", "=="}, {"=>", ">="}, {"=<", "<="}, {"<>", "!="}, {"===", "=="}};
  std::string hint;
  for (auto& [slip, fix] : kSlips)
    if (w.text == slip) hint = " (did you mean " + quote(fix) + "?)";
  fail("expected a comparison (== != < <= > >=), got " + quote(w.text) + hint);
}

Axis need_axis(const Word& w) {
  if (w.text == "x") return Axis::X;
  if (w.text == "y") return Axis::Y;
  if (w.text == "z") return Axis::Z;
  std::string_view names[] = {"x", "y", "z"};
  fail("expected an axis x, y or z, got " + quote(w.text) + suggestion(w.text, names));
}

// Decides the type of a value from how it is written. Words that fit none of the typed forms stay
// strings, and keep a target as well when they could name one.
Literal make_literal(const Word& w) {
  Literal lit;
  lit.text = w.text;
  lit.quoted = w.quoted;
  // A failed parse is ignored here, since the word is then just a string with no target reading.
  auto try_target = [&] {
    auto r = parse_target(w.text);
    if (auto* t = std::get_if<Target>(&r)) lit.target = std::move(*t);
  };
  // Quotes force a string: "42" gets no number and "true" no boolean.
  if (w.quoted) {
    try_target();
    return lit;
  }
  const std::string& s = w.text;
  if (s == "true" || s == "false") {
    lit.kind = Literal::Kind::Bool;
    lit.boolean = s == "true";
  } else if (s == "none") {
    // Integers are tried before general numbers, because parse_number accepts them too: 42 becomes
    // Int, 42.0 becomes Float.
    lit.kind = Literal::Kind::None;
  } else if (auto i = parse_int(s)) {
    lit.kind = Literal::Kind::Int;
    lit.integer = *i;
    // An integer fills the floating value as well, so code that reads number works for both kinds.
    lit.number = static_cast<double>(*i);
  } else if (auto d = parse_number(s)) {
    lit.kind = Literal::Kind::Float;
    lit.number = *d;
  } else if (looks_like_vector(w)) {
    lit.kind = Literal::Kind::Vector;
    // Three or four components are accepted here, unlike need_point, which wants exactly three.
    lit.vector = need_vector(w, 3, 4);
  } else if (s.starts_with('@') || s.find('/') != std::string::npos) {
    // A bare word with a leading @ or a slash can only mean a target, so a bad one is an error. A
    // plain word such as Door takes the branch below and may be either a target or a string.
    auto r = parse_target(s);
    if (auto* reason = std::get_if<std::string>(&r))
      fail(quote(s) + " is not a target: " + *reason + " (quote it to mean a string)");
    lit.kind = Literal::Kind::Target;
    lit.target = std::get<Target>(std::move(r));
  } else {
    try_target();
  }
  return lit;
}

// ---- checks ----------------------------------------------------------------

struct CheckSyntax {
  std::string_view name;
  CheckKind kind;
  std::string_view usage;
};

// One row for each first word of a check. PrefMissing has no row of its own, because it is a form
// of pref; parse_check and check_name handle it apart. The usage text goes into the argument count
// messages.
constexpr CheckSyntax kChecks[] = {
    {"scene", CheckKind::Scene, "scene NAME"},
    {"active", CheckKind::Active, "active TARGET"},
    {"inactive", CheckKind::Inactive, "inactive TARGET"},
    {"pref", CheckKind::Pref, "pref KEY OP VALUE | pref KEY missing"},
    {"field", CheckKind::Field, "field [TARGET] Type.field OP VALUE"},
    {"text", CheckKind::Text, "text TARGET OP \"TEXT\""},
    {"timescale", CheckKind::Timescale, "timescale OP VALUE"},
    {"event", CheckKind::Event, "event KIND [FIELD=VALUE...]"},
    {"no", CheckKind::NoEvent, "no event KIND [FIELD=VALUE...]"},
    {"distance", CheckKind::Distance, "distance TARGET (TARGET | X Y Z) OP VALUE"},
    {"position", CheckKind::Position, "position TARGET AXIS OP VALUE"},
    {"euler", CheckKind::Euler, "euler TARGET AXIS OP VALUE"},
    {"clones", CheckKind::Clones, "clones TARGET OP N"},
    {"count", CheckKind::Count, "count NAME OP N"},
    {"children", CheckKind::Children, "children TARGET OP N"},
    {"playing", CheckKind::Playing, "playing TARGET CLIP"},
    {"flag", CheckKind::Flag, "flag TARGET NAME OP VALUE"},
};

// With whole set only an integer passes, so 3.0 is refused and -1 is accepted. A quoted number is
// a string and fails either way.
Literal need_number_literal(const Word& w, std::string_view what, bool whole) {
  Literal lit = make_literal(w);
  if (whole ? lit.kind != Literal::Kind::Int : !lit.is_number())
    fail(std::string(what) + " compares with " + (whole ? "a whole number" : "a number") + ", got " + quote(w.text));
  return lit;
}

// Splits each word at its first '=': f=a=b has field f and value a=b. The value may be empty, the
// field name may not.
std::vector<FieldMatch> need_matches(Words words) {
  std::vector<FieldMatch> out;
  for (auto& w : words) {
    std::size_t eq = w.text.find('=');
    // An '=' beyond the start of the quotes belongs to quoted text, so the word "a=b" in full
    // quotes is not a filter. Without quotes quote_at is npos and the second test cannot hold.
    if (eq == std::string::npos || eq > w.quote_at)
      fail("event filters are FIELD=VALUE, got " + quote(w.text));
    if (eq == 0) fail("event filter " + quote(w.text) + " needs a field name before '='");
    out.push_back({w.text.substr(0, eq), w.text.substr(eq + 1)});
  }
  return out;
}

// Takes the words after the command name; command is used for the message about a missing check.
// The first word picks the row of kChecks, and the switch reads the rest by position.
Check parse_check(Words words, std::string_view command) {
  if (words.empty()) fail(std::string(command) + " needs a check, e.g. '" + std::string(command) + " scene Level1'");
  const Word& head = words[0];
  auto it = std::find_if(std::begin(kChecks), std::end(kChecks), [&](auto& c) { return c.name == head.text; });
  if (head.quoted || it == std::end(kChecks)) {
    std::vector<std::string_view> names;
    for (auto& c : kChecks) names.push_back(c.name);
    fail("unknown check " + quote(head.text) + suggestion(head.text, names));
  }
  Check c;
  c.kind = it->kind;
  Words a = words.subspan(1);
  std::string what = "check '" + std::string(it->name) + "'";
  // Captures a and what by reference, so after the no-event case has changed both, the count and
  // the message follow the new values.
  auto count = [&](std::size_t lo, std::size_t hi, bool either = false) {
    need_count(a, lo, hi, what, it->usage, either);
  };

  switch (c.kind) {
    case CheckKind::Scene:
      count(1, 1);
      c.name = a[0].text;
      break;
    case CheckKind::Active:
    case CheckKind::Inactive:
      count(1, 1);
      c.target = need_target(a[0]);
      break;
    case CheckKind::Pref:
      count(2, 3);
      c.name = a[0].text;
      // Two words can only be KEY missing. The kind then changes to PrefMissing, which carries no
      // operator or value.
      if (a.size() == 2) {
        if (a[1].quoted || a[1].text != "missing") fail(what + ": expected 'missing' or OP VALUE after the key");
        c.kind = CheckKind::PrefMissing;
      } else {
        c.op = need_op(a[1]);
        c.value = make_literal(a[2]);
      }
      break;
    case CheckKind::Field: {
      count(3, 4);
      // The target is optional, so f is 0 for three words and 1 for four. `Door.open == true` has
      // its field at word 0; `Hall/Door Door.open == true` has it at word 1.
      std::size_t f = a.size() - 3;
      if (f) c.target = need_target(a[0]);
      c.field = need_field_path(a[f]);
      c.op = need_op(a[f + 1]);
      c.value = make_literal(a[f + 2]);
      break;
    }
    case CheckKind::Text:
      count(3, 3);
      c.target = need_target(a[0]);
      c.op = need_op(a[1]);
      // The ordering operators parse, but have no use for a text and are refused here.
      if (c.op != Op::Eq && c.op != Op::Ne) fail(what + " compares with == or !=, got " + quote(a[1].text));
      c.value.text = a[2].text;  // a text is a string, even 42 or (1,2,3)
      c.value.quoted = a[2].quoted;
      break;
    case CheckKind::Timescale:
      count(2, 2);
      c.op = need_op(a[0]);
      c.value = need_number_literal(a[1], what, false);
      break;
    case CheckKind::NoEvent:
      // After this the word event is dropped, and the fallthrough reads the rest just like a plain
      // event check.
      if (a.empty() || a[0].quoted || a[0].text != "event") fail("'no' goes with event: " + std::string(it->usage));
      a = a.subspan(1);
      what = "check 'no event'";
      [[fallthrough]];
    case CheckKind::Event:
      count(1, SIZE_MAX);
      c.name = a[0].text;
      c.match = need_matches(a.subspan(1));
      break;
    case CheckKind::Distance: {
      count(4, 6, true);
      c.target = need_target(a[0]);
      // Index of the operator: 2 when the second place is one word (a target or a vector), 4 when
      // it is written as X Y Z.
      std::size_t rest = 2;
      if (a.size() == 6) {
        c.point = need_xyz(a.subspan(1, 3), what);
        rest = 4;
      } else if (looks_like_vector(a[1])) {
        // An object whose name starts with a bracket has to be quoted, or it is read as a vector.
        c.point = need_point(a[1]);
      } else {
        c.other = need_target(a[1]);
      }
      c.op = need_op(a[rest]);
      c.value = need_number_literal(a[rest + 1], what, false);
      break;
    }
    case CheckKind::Position:
    case CheckKind::Euler:
      count(4, 4);
      c.target = need_target(a[0]);
      c.axis = need_axis(a[1]);
      c.op = need_op(a[2]);
      c.value = need_number_literal(a[3], what, false);
      break;
    case CheckKind::Clones:
    case CheckKind::Children:
      count(3, 3);
      c.target = need_target(a[0]);
      c.op = need_op(a[1]);
      c.value = need_number_literal(a[2], what, true);
      break;
    case CheckKind::Count:
      count(3, 3);
      c.name = a[0].text;
      c.op = need_op(a[1]);
      c.value = need_number_literal(a[2], what, true);
      break;
    case CheckKind::Playing:
      count(2, 2);
      c.target = need_target(a[0]);
      c.name = a[1].text;
      break;
    case CheckKind::Flag:
      count(4, 4);
      c.target = need_target(a[0]);
      c.name = a[1].text;
      c.op = need_op(a[2]);
      c.value = make_literal(a[3]);
      break;
    case CheckKind::PrefMissing:
      break;  // only reached through "pref"
  }
  return c;
}

// ---- commands --------------------------------------------------------------

Aim need_aim(const Word& w) {
  // The bare word hostile is a keyword; in quotes it is a target with that name.
  Aim aim;
  aim.text = w.text;
  if (!w.quoted && w.text == "hostile")
    aim.hostile = true;
  else
    aim.target = need_target(w);
  return aim;
}

struct CommandSyntax {
  std::string_view name;
  CommandKind kind;
  std::string_view usage;
};

// The pref row must stay first, since parse_pref takes its usage from index 0. That row stands for
// both set and delete; parse_command settles which one it is.
constexpr CommandSyntax kCommands[] = {
    {"pref", CommandKind::PrefSet, "pref set KEY int|float|string VALUE | pref delete KEY"},
    {"load", CommandKind::Load, "load SCENE"},
    {"frames", CommandKind::Frames, "frames N"},
    {"wait", CommandKind::Wait, "wait S"},
    {"press", CommandKind::Press, "press TARGET"},
    {"down", CommandKind::Down, "down TARGET"},
    {"up", CommandKind::Up, "up TARGET"},
    {"key", CommandKind::Key, "key NAME"},
    {"hold", CommandKind::Hold, "hold NAME"},
    {"release", CommandKind::Release, "release NAME"},
    {"axis", CommandKind::Axis, "axis NAME VALUE"},
    {"stick", CommandKind::Stick, "stick TARGET H V"},
    {"lift", CommandKind::Lift, "lift TARGET"},
    {"touch", CommandKind::Touch, "touch"},
    {"call", CommandKind::Call, "call [TARGET] Type.operation [ARGS...]"},
    {"set", CommandKind::Set, "set [TARGET] Type.field VALUE"},
    {"move", CommandKind::Move, "move TARGET X Y Z | move TARGET TARGET"},
    {"rotate", CommandKind::Rotate, "rotate TARGET X Y Z"},
    {"activate", CommandKind::Activate, "activate TARGET"},
    {"deactivate", CommandKind::Deactivate, "deactivate TARGET"},
    {"expect", CommandKind::Expect, "expect CHECK"},
    {"until", CommandKind::Until, "until CHECK [within S]"},
    {"mark", CommandKind::Mark, "mark"},
    {"face", CommandKind::Face, "face TARGET|hostile [within S]"},
    {"track", CommandKind::Track, "track TARGET|hostile | track off"},
};

// Reads the words after pref. before_start is only recorded in the edit for whoever runs the
// script; it changes nothing in the parsing.
PrefEdit parse_pref(Words a, bool before_start) {
  static constexpr std::string_view usage = kCommands[0].usage;
  if (a.empty() || (a[0].text != "set" && a[0].text != "delete")) {
    std::string_view subs[] = {"set", "delete"};
    fail("pref needs 'set' or 'delete'" +
         (a.empty() ? std::string() : ", got " + quote(a[0].text) + suggestion(a[0].text, subs)) + " (" +
         std::string(usage) + ")");
  }
  PrefEdit e;
  e.before_start = before_start;
  if (a[0].text == "delete") {
    // A deletion returns early with its type and value untouched, so they mean nothing in that
    // case.
    need_count(a, 2, 2, "pref delete", "pref delete KEY");
    e.key = a[1].text;
    return e;
  }
  need_count(a, 4, 4, "pref set", "pref set KEY int|float|string VALUE");
  e.key = a[1].text;
  const Word& type = a[2];
  const Word& value = a[3];
  if (type.text == "int") {
    e.type = PrefType::Int;
    auto v = parse_int(value.text);
    if (!v) fail("int pref needs a whole number, got " + quote(value.text));
    // parse_int works in 64 bits, so the narrower range is tested before the cast: 2147483648 is
    // refused, not wrapped.
    if (*v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max())
      fail("int pref value out of range (32 bits): " + quote(value.text));
    e.value = static_cast<int32_t>(*v);
  } else if (type.text == "float") {
    e.type = PrefType::Float;
    auto v = parse_number(value.text);
    if (!v) fail("float pref needs a number, got " + quote(value.text));
    e.value = to_float(*v, value.text);
  } else if (type.text == "string") {
    e.type = PrefType::String;
    // The text is taken as written, so a string pref may hold 42 or true without quotes.
    e.value = value.text;
  } else {
    std::string_view types[] = {"int", "float", "string"};
    fail("pref type must be int, float or string, got " + quote(type.text) + suggestion(type.text, types));
  }
  return e;
}

// Needs at least one word; parse_script skips lines that have none. A quoted first word is never a
// command.
Command parse_command(Words words, bool before_start) {
  const Word& head = words[0];
  auto it = std::find_if(std::begin(kCommands), std::end(kCommands), [&](auto& c) { return c.name == head.text; });
  if (head.quoted || it == std::end(kCommands)) {
    std::vector<std::string_view> names;
    for (auto& c : kCommands) names.push_back(c.name);
    fail("unknown command " + quote(head.text) + suggestion(head.text, names));
  }
  Command cmd;
  cmd.kind = it->kind;
  Words a = words.subspan(1);
  std::string name(it->name);
  auto count = [&](std::size_t lo, std::size_t hi, bool either = false) {
    need_count(a, lo, hi, name, it->usage, either);
  };

  switch (cmd.kind) {
    case CommandKind::PrefSet:
    case CommandKind::PrefDelete: {
      PrefEdit e = parse_pref(a, before_start);
      // parse_pref has already failed if there was no set or delete, so the first word exists
      // here.
      cmd.kind = a[0].text == "delete" ? CommandKind::PrefDelete : CommandKind::PrefSet;
      cmd.args = std::move(e);
      break;
    }
    case CommandKind::Load:
    case CommandKind::Key:
    case CommandKind::Hold:
    case CommandKind::Release:
      count(1, 1);
      cmd.args = NameArg{a[0].text};
      break;
    case CommandKind::Frames:
      count(1, 1);
      // Zero frames is accepted, and so is a wait of 0 seconds below.
      cmd.args = FramesArg{need_whole(a[0], name)};
      break;
    case CommandKind::Wait:
      count(1, 1);
      cmd.args = SecondsArg{need_seconds(a[0], name)};
      break;
    case CommandKind::Press:
    case CommandKind::Down:
    case CommandKind::Up:
    case CommandKind::Lift:
    case CommandKind::Activate:
    case CommandKind::Deactivate:
      count(1, 1);
      cmd.args = TargetArg{need_target(a[0])};
      break;
    case CommandKind::Axis:
      count(2, 2);
      cmd.args = AxisArg{a[0].text, need_number(a[1], name)};
      break;
    case CommandKind::Stick:
      count(3, 3);
      cmd.args = StickArg{need_target(a[0]), need_number(a[1], name), need_number(a[2], name)};
      break;
    case CommandKind::Touch:
    case CommandKind::Mark:
      count(0, 0);
      break;
    case CommandKind::Call: {
      count(1, SIZE_MAX);
      CallArg call;
      std::size_t rest = 1;
      // An unquoted first word of the form Type.member is the operation, otherwise it is the
      // target. `Door.Open 3` starts its arguments at 1, `Hall/Door Door.Open 3` at 2. An object
      // really named like Door.Open has to be quoted.
      if (auto m = a[0].quoted ? std::nullopt : parse_member(a[0].text)) {
        call.op = std::move(*m);
      } else {
        call.target = need_target(a[0]);
        // One word passed the count above, so this test must come before a[1] is read.
        if (a.size() < 2) fail("call needs Type.operation after the target (" + std::string(it->usage) + ")");
        call.op = need_member(a[1], "Type.operation");
        rest = 2;
      }
      for (auto& w : a.subspan(rest)) call.args.push_back(make_literal(w));
      cmd.args = std::move(call);
      break;
    }
    case CommandKind::Set: {
      count(2, 3);
      SetArg set;
      if (a.size() == 3) set.target = need_target(a[0]);
      // Field and value are counted from the end, which gives the right words with or without a
      // target in front.
      set.field = need_member(a[a.size() - 2], "Type.field");
      set.value = make_literal(a.back());
      cmd.args = std::move(set);
      break;
    }
    case CommandKind::Move: {
      count(2, 4, true);
      // The zero vector only fills the place; one of the three branches below replaces it.
      MoveArg move{need_target(a[0]), Vec3{}};
      if (a.size() == 4)
        move.to = need_xyz(a.subspan(1), name);
      else if (looks_like_vector(a[1]))
        move.to = need_point(a[1]);
      else
        move.to = need_target(a[1]);
      cmd.args = std::move(move);
      break;
    }
    case CommandKind::Rotate: {
      // A target with a vector is a valid short form; anything else must have four words. Two
      // words without a vector are therefore told that 4 are needed.
      if (!(a.size() == 2 && looks_like_vector(a[1]))) count(4, 4);
      Target t = need_target(a[0]);
      cmd.args = RotateArg{std::move(t), a.size() == 4 ? need_xyz(a.subspan(1), name) : need_point(a[1])};
      break;
    }
    case CommandKind::Expect:
      // Caught by name, because otherwise the two extra words would only give an error about the
      // number of arguments.
      if (a.size() >= 2 && !a[a.size() - 2].quoted && a[a.size() - 2].text == "within")
        fail("'within' goes with until, not expect");
      cmd.args = parse_check(a, name);
      break;
    case CommandKind::Until: {
      UntilArg until;
      // The limit is cut off the end before the check is parsed, or its words would count as
      // arguments. `scene Level2 within 3` leaves `scene Level2` and 3 seconds. A quoted "within"
      // stays part of the check.
      if (a.size() >= 2 && !a[a.size() - 2].quoted && a[a.size() - 2].text == "within") {
        until.within = need_seconds(a.back(), "within");
        a = a.first(a.size() - 2);
      }
      until.check = parse_check(a, name);
      cmd.args = std::move(until);
      break;
    }
    case CommandKind::Face: {
      FaceArg face;
      if (a.size() == 3 && !a[1].quoted && a[1].text == "within") {
        face.within = need_seconds(a[2], "within");
        // Shortening a leaves the aim alone for the count below; any other number of words fails
        // there.
        a = a.first(1);
      }
      count(1, 1);
      face.aim = need_aim(a[0]);
      cmd.args = std::move(face);
      break;
    }
    case CommandKind::Track:
      count(1, 1);
      // An empty TrackArg stands for off. A target named off can still be tracked by quoting it.
      cmd.args = !a[0].quoted && a[0].text == "off" ? TrackArg{} : TrackArg{need_aim(a[0])};
      break;
  }
  return cmd;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string join_errors(const std::string& filename, const std::vector<ScriptDiagnostic>& diagnostics) {
  std::string out;
  for (auto& d : diagnostics) {
    if (!out.empty()) out += '\n';
    out += filename + ":" + std::to_string(d.line) + ": " + d.message;
  }
  return out;
}

}  // namespace

// The base class is initialised first, so the message is built from both parameters before they
// are moved into the members.
ScriptError::ScriptError(std::string filename, std::vector<ScriptDiagnostic> diagnostics)
    : std::runtime_error(join_errors(filename, diagnostics)),
      filename_(std::move(filename)),
      diagnostics_(std::move(diagnostics)) {}

// Gives the same lines as the exception's message, but one string for each diagnostic.
std::vector<std::string> ScriptError::errors() const {
  std::vector<std::string> out;
  for (auto& d : diagnostics_) out.push_back(filename_ + ":" + std::to_string(d.line) + ": " + d.message);
  return out;
}

// Returns the target or the reason it is bad, since need_target fails on a reason while
// make_literal may ignore it. @Door.slots[2]/Hinge/#1 gives type Door, field slots, index 2, then
// the steps Hinge and child 1.
std::variant<Target, std::string> parse_target(std::string_view word) {
  if (word.empty()) return std::string("the target is empty");
  Target t;
  t.text = std::string(word);
  std::string_view rest = word;
  if (word[0] == '@') {
    std::size_t i = 1;
    while (i < word.size() && is_ident_char(word[i])) ++i;
    t.type = std::string(word.substr(1, i - 1));
    // The scan above accepts digits at the start, so this check refuses @2x, and also a lone @.
    if (!is_identifier(t.type)) return std::string("expected a component type after '@'");
    t.root = Target::Root::Component;
    if (i < word.size() && word[i] == '.') {
      std::size_t start = ++i;
      while (i < word.size() && is_ident_char(word[i])) ++i;
      t.field = std::string(word.substr(start, i - start));
      if (!is_identifier(t.field)) return std::string("expected a field name after '.'");
      t.root = Target::Root::Field;
      if (i < word.size() && word[i] == '[') {
        std::size_t close = word.find(']', i);
        // With no closing bracket the digits are empty, so the bad length is never used and the
        // test below reports it.
        auto digits = word.substr(i + 1, close == std::string_view::npos ? 0 : close - i - 1);
        auto n = all_digits(digits) ? parse_int(digits) : std::nullopt;
        if (close == std::string_view::npos || !n) return std::string("a list entry is [N] with a whole number");
        t.index = *n;
        i = close + 1;
      }
    }
    rest = word.substr(i);
    if (rest.empty()) return t;
    // After the type, field and index only a path may follow: @Door.x.y stops with '.y' unexpected
    // after '@Door.x'.
    if (rest[0] != '/') return "unexpected " + quote(rest) + " after " + quote(word.substr(0, i));
    rest.remove_prefix(1);
  } else if (word[0] == '/') {
    return std::string("a path starts with a root object's name, not '/'");
  }
  // In a plain path the first part is the root object's name. After an @ form the start is already
  // known, so each part is a step and may be a child number.
  bool first = t.root == Target::Root::Path;
  for (;;) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    // This also catches @Door/, where nothing is left after the slash.
    if (part.empty()) return std::string("an empty name (a '/' at the end or two in a row)");
    if (part[0] == '#') {
      if (first) return std::string("a path starts with a root object's name, not a child number");
      auto n = all_digits(part.substr(1)) ? parse_int(part.substr(1)) : std::nullopt;
      if (!n) return "a child number is #N with a whole number, got " + quote(part);
      t.steps.push_back({TargetStep::Kind::Index, {}, *n});
    } else if (first) {
      t.name = std::string(part);
    } else {
      t.steps.push_back({TargetStep::Kind::Name, std::string(part), 0});
    }
    first = false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return t;
}

Script parse_script(std::string_view text, const std::string& filename) {
  // Skips a UTF-8 byte order mark, which would otherwise stick to the first word and make it an
  // unknown command.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Script script;
  script.filename = filename;
  std::vector<ScriptDiagnostic> errors;
  bool only_prefs = true;  // no other command yet
  int line_no = 0;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The line is removed before it is parsed, so the loop moves on even when the line is skipped
    // or throws.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    // Blank and comment lines count too, which keeps the numbers in step with the file.
    ++line_no;
    // Removes the carriage return of Windows line ends, which is_blank does not cover and which
    // would join the last word.
    if (line.ends_with('\r')) line.remove_suffix(1);
    try {
      std::vector<Word> words = split_words(line);
      if (words.empty()) continue;
      bool is_pref = !words[0].quoted && words[0].text == "pref";
      // Cleared before parsing, so even a faulty command ends the leading block. In pref, load,
      // pref the first edit has before_start set and the last does not.
      if (!is_pref) only_prefs = false;
      Command cmd = parse_command(words, only_prefs);
      cmd.line = line_no;
      // Keeps the line as written, with quotes and any trailing comment, without the blanks around
      // it.
      cmd.source = std::string(trim(line));
      script.commands.push_back(std::move(cmd));
    } catch (const LineError& e) {
      errors.push_back({line_no, e.message});
    }
  }
  // One bad line is enough to withhold the whole script; its good commands are not returned.
  if (!errors.empty()) throw ScriptError(filename, std::move(errors));
  return script;
}

// The two pref forms are named here because they share one row. For the others data() is a
// complete C string, since the table's views cover whole literals.
const char* command_name(CommandKind kind) {
  switch (kind) {
    case CommandKind::PrefSet: return "pref set";
    case CommandKind::PrefDelete: return "pref delete";
    default: break;
  }
  for (auto& c : kCommands)
    if (c.kind == kind) return c.name.data();
  return "?";
}

// PrefMissing has no row and NoEvent is listed under its first word only, so both are answered
// before the table is searched.
const char* check_name(CheckKind kind) {
  switch (kind) {
    case CheckKind::PrefMissing: return "pref";
    case CheckKind::NoEvent: return "no event";
    default: break;
  }
  for (auto& c : kChecks)
    if (c.kind == kind) return c.name.data();
  return "?";
}

const char* op_text(Op op) {
  switch (op) {
    case Op::Eq: return "==";
    case Op::Ne: return "!=";
    case Op::Lt: return "<";
    case Op::Le: return "<=";
    case Op::Gt: return ">";
    case Op::Ge: return ">=";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

const char* axis_name(Axis axis) {
  switch (axis) {
    case Axis::X: return "x";
    case Axis::Y: return "y";
    case Axis::Z: return "z";
  }
  return "?";
}

}  // namespace dw::runner
