// Printing trace events (jsonl and text), and the sinks the runner uses: one
// that writes to a stream, one that records events for `event` checks.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/trace.h"

namespace dw::runner {

enum class TraceFormat { Text, Jsonl };

// "text" / "jsonl"; empty for anything else.
std::optional<TraceFormat> parse_trace_format(std::string_view word);

// One JSON object, no newline: frame, time, real, kind, then the fields in
// their order. Byte-for-byte deterministic: integers as integers, doubles in
// shortest round-trip form (std::to_chars, so no locale), NaN and infinities
// as null. Strings escape `"` `\` and control characters (\u00XX); valid
// UTF-8 passes through, each byte of an invalid sequence becomes \ufffd.
std::string format_jsonl(const TraceEvent& event);

// One line for a terminal, no newline:
//    120    2.000s [   2.017s]  scene      name="Level1"
// frame, game time (3 decimals), unscaled time in brackets, kind, then key=value. Strings are quoted with
// \" \\ \n \t \r \xNN escapes; a double that is exactly a float prints as that
// float's shortest form (0.1, not 0.10000000149011612).
std::string format_text(const TraceEvent& event);

std::string format_event(const TraceEvent& event, TraceFormat format);

// Writes a line per event. Lines are gathered and written in blocks; with
// `line_flush` (for an interactive terminal) each line is flushed. flush()
// writes what is pending and flushes the stream; call it before leaving
// through std::exit, which skips destructors. The destructor flushes too.
class StreamTraceSink : public TraceSink {
 public:
  StreamTraceSink(std::ostream& out, TraceFormat format, bool line_flush = false);
  ~StreamTraceSink() override;
  StreamTraceSink(const StreamTraceSink&) = delete;
  StreamTraceSink& operator=(const StreamTraceSink&) = delete;

  void emit(const TraceEvent& event) override;
  void flush();
  TraceFormat format() const { return format_; }

 private:
  std::ostream& out_;
  TraceFormat format_;
  bool line_flush_;
  std::string pending_;
};

// FIELD=VALUE of an `event` check, both as written.
struct FieldMatch {
  std::string field;
  std::string value;
  bool operator==(const FieldMatch&) const = default;
};

// The comparison of floats throughout the runner: |a-b| <= 1e-6 * max(|a|,|b|).
bool approx_equal(double a, double b);

// Does a trace value have the value written as `text`? Strings by exact text;
// integers exactly against an integer text, else by value with approx_equal;
// doubles by value; bools against "true"/"false". Text that is not a number
// never matches a number.
bool value_matches(const TraceValue& value, std::string_view text);

// Kind equal and every match's field present with a matching value.
bool event_matches(const TraceEvent& event, std::string_view kind, std::span<const FieldMatch> match);

// Keeps the events since the last mark().
class RecordingTraceSink : public TraceSink {
 public:
  void emit(const TraceEvent& event) override { events_.push_back(event); }
  // Starts a new window: the events so far are dropped.
  void mark() { events_.clear(); }
  const std::vector<TraceEvent>& events() const { return events_; }

  // The first matching event of the window, or null.
  const TraceEvent* find(std::string_view kind, std::span<const FieldMatch> match = {}) const;
  std::size_t count(std::string_view kind, std::span<const FieldMatch> match = {}) const;

 private:
  std::vector<TraceEvent> events_;
};

}  // namespace dw::runner
