/*
 * Turns trace events into jsonl or text lines, writes them out in blocks, and matches recorded
 * events against the values of `event` checks. format_event picks the formatter, and both
 * formatters build one string through helpers that append to their output and leave what is
 * already there. StreamTraceSink gathers the finished lines in pending_ until flush() hands them
 * to the stream. Matching goes the other way: value_matches parses the check's text according to
 * the type the trace value holds, event_matches applies that to each requested field, and
 * RecordingTraceSink searches its window with it.
 */
#include "app/trace_format.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <type_traits>
#include <variant>

namespace dw::runner {
namespace {

// emit() compares against this after appending, so pending_ can exceed it by part of the last
// line; a line is not split between two writes.
constexpr std::size_t kBlockSize = 64 * 1024;

// The longest int64_t has 20 characters with its sign, so the buffer cannot run out and the result
// needs no check.
void append_int(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// The shortest form that reads back as the same double takes at most 24 characters, which fits.
void append_shortest(std::string& out, double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// A double that holds a float exactly (what float fields of the runtime give)
// prints as the float's shortest form. The range check keeps the narrowing
// defined.
void append_readable(std::string& out, double v) {
  // A float 0.1 arrives as 0.10000000149011612, survives the trip through float and prints as 0.1.
  // A value that needs double precision changes on the way and falls through to the double form,
  // as do NaN and infinities.
  if (std::isfinite(v) && std::fabs(v) <= FLT_MAX) {
    float f = static_cast<float>(v);
    if (static_cast<double>(f) == v) {
      char buf[32];
      auto r = std::to_chars(buf, buf + sizeof buf, f);
      out.append(buf, r.ptr);
      return;
    }
  }
  append_shortest(out, v);
}

void append_fixed3(std::string& out, double v) {
  char buf[400];  // the largest double in fixed notation needs 309 digits
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  // On an error the range is empty, so nothing is appended instead of an unfinished buffer.
  out.append(buf, r.ec == std::errc() ? r.ptr : buf);
}

// Text wider than the column is kept whole and shifts what follows; frame 1234567 takes seven
// places, not six.
void pad_left(std::string& out, std::string_view s, std::size_t width) {
  if (s.size() < width) out.append(width - s.size(), ' ');
  out.append(s);
}

// Length of the valid UTF-8 sequence starting at s[i], or 0.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  // 0x80 to 0xBF can only continue a sequence, and 0xC0 and 0xC1 could only start overlong ones,
  // so leads begin at 0xC2.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  // Must come before the reads below: a sequence cut off by the end of the string would be indexed
  // past it.
  if (i + n > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  // Only the second byte has narrowed bounds; the third and fourth take the full continuation
  // range.
  for (std::size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return n;
}

const char kHex[] = "0123456789abcdef";

void append_json_string(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20) {
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      } else {
        out += static_cast<char>(c);
      }
      ++i;
    } else if (std::size_t n = utf8_length(s, i)) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      // Moves on by a single byte so that good text after a broken sequence survives: E2 82 41
      // gives two replacements and then A.
      out += "\\ufffd";
      ++i;
    }
  }
  out += '"';
}

// Bytes from 0x80 up pass through without a UTF-8 check, unlike in the JSON form.
void append_text_string(std::string& out, std::string_view s) {
  out += '"';
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        // Tested on the unsigned copy, because where char is signed a UTF-8 byte would be negative
        // and count as a control character.
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// True only if the entire text is one number: "12x", " 12" and "" fail. A leading plus is removed
// first because from_chars does not accept it. Use out only after a true result, since "12x" may
// already have stored 12.
template <class T>
bool parse_whole(std::string_view text, T& out) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;  // from_chars would take "+-1"
  }
  auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace

std::optional<TraceFormat> parse_trace_format(std::string_view word) {
  if (word == "text") return TraceFormat::Text;
  if (word == "jsonl") return TraceFormat::Jsonl;
  return std::nullopt;
}

std::string format_jsonl(const TraceEvent& event) {
  std::string out;
  out.reserve(64 + 24 * event.fields.size());
  auto number = [&](double v) {
    // to_chars would write nan or inf, which JSON has no spelling for.
    if (std::isfinite(v))
      append_shortest(out, v);
    else
      out += "null";
  };
  out += "{\"frame\":";
  append_int(out, event.frame);
  out += ",\"time\":";
  number(event.time);
  out += ",\"real\":";
  number(event.real);
  out += ",\"kind\":";
  append_json_string(out, event.kind);
  for (auto& [key, value] : event.fields) {
    out += ',';
    append_json_string(out, key);
    out += ':';
    std::visit(
        [&](auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, bool>)
            out += v ? "true" : "false";
          else if constexpr (std::is_same_v<T, int64_t>)
            append_int(out, v);
          else if constexpr (std::is_same_v<T, double>)
            number(v);
          else
            append_json_string(out, v);
        },
        value);
  }
  out += '}';
  return out;
}

std::string format_text(const TraceEvent& event) {
  std::string out, num;
  append_int(num, event.frame);
  pad_left(out, num, 6);
  // num is scratch space for each column and must be emptied first, or the previous number would
  // be printed again.
  num.clear();
  append_fixed3(num, event.time);
  out += ' ';
  pad_left(out, num, 8);
  num.clear();
  append_fixed3(num, event.real);
  out += "s [";
  pad_left(out, num, 8);
  out += "s]  ";
  out += event.kind;
  if (event.fields.empty()) return out;
  // Pads the kind to ten columns, only when fields follow, so a bare event has no trailing blanks.
  // "scene" gets five spaces here and a sixth from the first field.
  if (event.kind.size() < 10) out.append(10 - event.kind.size(), ' ');
  for (auto& [key, value] : event.fields) {
    out += ' ';
    out += key;
    out += '=';
    std::visit(
        [&](auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, bool>)
            out += v ? "true" : "false";
          else if constexpr (std::is_same_v<T, int64_t>)
            append_int(out, v);
          else if constexpr (std::is_same_v<T, double>)
            append_readable(out, v);
          else
            append_text_string(out, v);
        },
        value);
  }
  return out;
}

std::string format_event(const TraceEvent& event, TraceFormat format) {
  return format == TraceFormat::Jsonl ? format_jsonl(event) : format_text(event);
}

StreamTraceSink::StreamTraceSink(std::ostream& out, TraceFormat format, bool line_flush)
    : out_(out), format_(format), line_flush_(line_flush) {}

StreamTraceSink::~StreamTraceSink() {
  // An exception leaving a destructor would end the program.
  try {
    flush();
  } catch (...) {
    // A stream with exceptions enabled; nothing sensible left to do here.
  }
}

void StreamTraceSink::emit(const TraceEvent& event) {
  pending_ += format_event(event, format_);
  pending_ += '\n';
  if (line_flush_ || pending_.size() >= kBlockSize) flush();
}

void StreamTraceSink::flush() {
  // pending_ is emptied only after the write returns, so if the stream throws the lines are still
  // held. The stream is flushed even when nothing was pending.
  if (!pending_.empty()) {
    out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
  }
  out_.flush();
}

// The tolerance scales with the values: 1000000 and 1000001 are equal, 0 and 1e-9 are not. NaN
// equals nothing, itself included.
bool approx_equal(double a, double b) {
  if (a == b) return true;
  return std::fabs(a - b) <= 1e-6 * std::max(std::fabs(a), std::fabs(b));
}

bool value_matches(const TraceValue& value, std::string_view text) {
  if (auto* s = std::get_if<std::string>(&value)) return *s == text;
  if (auto* b = std::get_if<bool>(&value)) return text == (*b ? "true" : "false");
  if (auto* i = std::get_if<int64_t>(&value)) {
    int64_t n;
    // The exact comparison goes first and its answer is final, as the tolerance would let 1000000
    // match 1000001. Text such as "60.0" is not a whole integer and goes on to the comparison by
    // value.
    if (parse_whole(text, n)) return *i == n;
    double d;
    return parse_whole(text, d) && approx_equal(static_cast<double>(*i), d);
  }
  double d;
  // double is the one alternative left at this point; a new type in TraceValue needs its own
  // branch above, or std::get throws.
  return parse_whole(text, d) && approx_equal(std::get<double>(value), d);
}

// An empty match list accepts every event of the kind.
bool event_matches(const TraceEvent& event, std::string_view kind, std::span<const FieldMatch> match) {
  if (event.kind != kind) return false;
  for (auto& m : match) {
    const TraceValue* v = event.find(m.field);
    if (!v || !value_matches(*v, m.value)) return false;
  }
  return true;
}

// The pointer leads into events_, so it is good only until the next emit() or mark().
const TraceEvent* RecordingTraceSink::find(std::string_view kind, std::span<const FieldMatch> match) const {
  for (auto& e : events_)
    if (event_matches(e, kind, match)) return &e;
  return nullptr;
}

std::size_t RecordingTraceSink::count(std::string_view kind, std::span<const FieldMatch> match) const {
  return static_cast<std::size_t>(
      std::count_if(events_.begin(), events_.end(), [&](auto& e) { return event_matches(e, kind, match); }));
}

}  // namespace dw::runner
