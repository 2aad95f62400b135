/*
 * Checks trace events character for character in both output formats, JSON lines and readable
 * text, and then the sinks that write or record them. Events start from make_event, which fixes
 * the frame and both clocks, and gain fields through with(), whose call order is the order of
 * output. The stream sink tests build their expected text with the same formatters, so they check
 * buffering and order, while the exact spelling rests on the formatter tests. The last tests cover
 * matching a value against text and the search over recorded events that uses such matches.
 */
#include "app/trace_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <limits>
#include <sstream>

using namespace dw;
using namespace dw::runner;

namespace {

// The real time is 121 / 60, which needs all its digits in JSON but rounds to 2.017 in the text
// format.
TraceEvent make_event(const char* kind) {
  TraceEvent e;
  e.frame = 120;
  e.time = 2.0;
  e.real = 2.0166666666666666;
  e.kind = kind;
  return e;
}

TEST(TraceJsonl, KeysInOrderAndExactNumbers) {
  TraceEvent e = make_event("pref");
  // Widening 0.1f to double exposes the float's rounding error, so JSON must show
  // 0.10000000149011612 and not 0.1.
  e.with("key", std::string("best")).with("type", std::string("float")).with("value", static_cast<double>(0.1f));
  e.with("count", int64_t{-3}).with("on", true).with("zero", -0.0).with("huge", 1e300);
  EXPECT_EQ(format_jsonl(e),
            R"({"frame":120,"time":2,"real":2.0166666666666666,"kind":"pref","key":"best","type":"float",)"
            R"("value":0.10000000149011612,"count":-3,"on":true,"zero":-0,"huge":1e+300})");

  // JSON has no spelling for infinity or NaN, so both become null and the line stays parseable.
  TraceEvent nan = make_event("timescale");
  nan.time = std::numeric_limits<double>::infinity();
  nan.with("value", std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(format_jsonl(nan), R"({"frame":120,"time":null,"real":2.0166666666666666,"kind":"timescale","value":null})");
}

TEST(TraceJsonl, DoublesRoundTrip) {
  // Covers the extremes, from the smallest subnormal, 5e-324, to DBL_MAX, and sums whose shortest
  // exact form is long. The comparison below has no tolerance: the printed digits must give back
  // the same double.
  for (double v : {0.1 + 0.2, 1.0 / 3.0, 5e-324, DBL_MAX, -123456.789, 1e21, 1e-7}) {
    TraceEvent e = make_event("x");
    e.real = v;
    std::string line = format_jsonl(e);
    // The 7 skips the key, its quotes and the colon; the number then runs up to the comma before
    // the next key.
    std::size_t at = line.find("\"real\":") + 7;
    std::size_t end = line.find(',', at);
    double back = 0;
    std::from_chars(line.data() + at, line.data() + end, back);
    EXPECT_EQ(back, v) << line;
  }
}

TEST(TraceJsonl, StringEscaping) {
  struct Case {
    std::string in;
    const char* out;
  };
  const Case cases[] = {
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"line\nnext\ttab\r", R"("line\u000anext\u0009tab\u000d")"},
      {std::string("nul\0x\x1f", 6), R"("nul\u0000x\u001f")"},
      {"slash / del \x7f", "\"slash / del \x7f\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae\""},
      {"bad \xff end", R"("bad \ufffd end")"},
      {"cut \xe2\x82", R"("cut \ufffd\ufffd")"},
      {"overlong \xc0\xaf", R"("overlong \ufffd\ufffd")"},
      {"surrogate \xed\xa0\x80", R"("surrogate \ufffd\ufffd\ufffd")"},
  };
  for (auto& c : cases) {
    TraceEvent e = make_event("log");
    e.with("message", c.in);
    std::string line = format_jsonl(e);
    std::string prefix = R"({"frame":120,"time":2,"real":2.0166666666666666,"kind":"log","message":)";
    EXPECT_EQ(line, prefix + c.out + "}");
  }
  // Keys and kinds are escaped too.
  TraceEvent odd = make_event("k\"ind");
  odd.with("a\nb", true);
  EXPECT_NE(format_jsonl(odd).find(R"("kind":"k\"ind","a\u000ab":true)"), std::string::npos);
}

TEST(TraceText, ReadableLines) {
  TraceEvent scene = make_event("scene");
  scene.with("name", std::string("Level1"));
  EXPECT_EQ(format_text(scene), "   120    2.000s [   2.017s]  scene      name=\"Level1\"");

  TraceEvent active = make_event("active");
  active.frame = 7;
  active.time = 0.1166;
  active.with("object", std::string("Canvas/\"Win\"\n")).with("value", false).with("n", int64_t{12});
  // Unlike JSON, the text format prints a value that came from a float in the float's short form,
  // 0.1, while a true double such as 0.1 + 0.2 keeps all its digits.
  active.with("f", static_cast<double>(0.1f)).with("d", 0.1 + 0.2);
  EXPECT_EQ(format_text(active),
            "     7    0.117s [   2.017s]  active     object=\"Canvas/\\\"Win\\\"\\n\" value=false n=12 f=0.1 d=0.30000000000000004");

  // Column widths are minimums: a seven-digit frame pushes the line to the right and is not cut.
  // With no fields, the kind gets no trailing padding.
  TraceEvent bare = make_event("vibrate");
  bare.frame = 1234567;
  bare.time = 12345.6789;
  EXPECT_EQ(format_text(bare), "1234567 12345.679s [   2.017s]  vibrate");

  TraceEvent ctl = make_event("log");
  // The escape byte is spelled out as text, so printing a trace cannot change the terminal's
  // colours.
  ctl.with("message", std::string("\x1b[0m"));
  EXPECT_EQ(format_text(ctl), "   120    2.000s [   2.017s]  log        message=\"\\x1b[0m\"");
}

TEST(TraceSinks, StreamSinkWritesEveryLineByFlushOrDestruction) {
  TraceEvent a = make_event("scene");
  a.with("name", std::string("Menu"));
  TraceEvent b = make_event("vibrate");
  std::string expected = format_jsonl(a) + "\n" + format_jsonl(b) + "\n";

  std::ostringstream out;
  {
    StreamTraceSink sink(out, TraceFormat::Jsonl);
    sink.emit(a);
    sink.emit(b);
    sink.flush();
    EXPECT_EQ(out.str(), expected);
    // Emitted after the flush and never flushed by hand, so only the destructor at the end of this
    // block can write it.
    sink.emit(a);
  }
  EXPECT_EQ(out.str(), expected + format_jsonl(a) + "\n");

  std::ostringstream lines;
  StreamTraceSink eager(lines, TraceFormat::Text, /*line_flush=*/true);
  // The sink is still alive and was not flushed when the text is checked, so line_flush alone must
  // have written it.
  eager.emit(a);
  EXPECT_EQ(lines.str(), format_text(a) + "\n");

  // Many events: blocks are written as they fill, nothing is lost or reordered.
  std::ostringstream big;
  std::string all;
  {
    StreamTraceSink sink(big, TraceFormat::Jsonl);
    for (int i = 0; i < 5000; ++i) {
      TraceEvent e = make_event("text");
      // A different frame number in each event makes a lost or swapped line visible in the
      // comparison.
      e.frame = i;
      sink.emit(e);
      all += format_jsonl(e) + "\n";
    }
  }
  EXPECT_EQ(big.str(), all);
}

TEST(TraceSinks, ValueMatching) {
  struct Case {
    TraceValue value;
    const char* text;
    bool match;
  };
  // The tolerance for doubles scales with the value: 1000000.5 passes for 1e6 although it is off
  // by 0.5, while 0.50001 fails for 0.5. At zero nothing is left of it, so even 1e-9 fails.
  const Case cases[] = {
      {std::string("2"), "2", true},
      {std::string("2"), "2.0", false},  // strings by exact text
      {std::string(""), "", true},
      {int64_t{2}, "2", true},
      {int64_t{2}, "+2", true},
      {int64_t{2}, "2.0", true},
      {int64_t{2}, "3", false},
      {int64_t{2}, "two", false},
      {int64_t{9007199254740993}, "9007199254740992", false},  // integers exactly, not through double
      {0.5, "0.5000001", true},
      {0.5, "0.50001", false},
      {static_cast<double>(0.1f), "0.1", true},
      {0.0, "0", true},
      {0.0, "1e-9", false},
      {1e6, "1000000.5", true},
      {0.5, "", false},
      {true, "true", true},
      {true, "1", false},
      {false, "false", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(value_matches(c.value, c.text), c.match);
  }
}

TEST(TraceSinks, RecordingSinkFindsEventsSinceMark) {
  RecordingTraceSink rec;
  TraceEvent early = make_event("ad");
  early.with("call", std::string("showInterstitial")).with("placement", int64_t{2});
  rec.emit(early);
  // The mark hides what came before it from find, count and events(), so index 0 below is the
  // banner and the first "ad" is not counted.
  rec.mark();
  EXPECT_EQ(rec.find("ad"), nullptr);

  TraceEvent banner = make_event("ad");
  banner.with("call", std::string("showBanner"));
  rec.emit(banner);
  rec.emit(early);
  rec.emit(make_event("vibrate"));

  // Every listed field must match, and values are given as text, so the integer 2 is found by "2".
  const std::vector<FieldMatch> inter = {{"call", "showInterstitial"}, {"placement", "2"}};
  ASSERT_NE(rec.find("ad", inter), nullptr);
  // Comparing addresses shows that find returns the stored event itself, here the second since the
  // mark, because the banner fails on "call".
  EXPECT_EQ(rec.find("ad", inter), &rec.events()[1]);
  EXPECT_EQ(rec.find("ad"), &rec.events()[0]);
  EXPECT_EQ(rec.count("ad"), 2u);
  // A field the event does not have never matches.
  const std::vector<FieldMatch> banner_at = {{"call", "showBanner"}, {"placement", "2"}};
  EXPECT_EQ(rec.find("ad", banner_at), nullptr);
  EXPECT_EQ(rec.count("vibrate"), 1u);
  EXPECT_EQ(rec.count("scene"), 0u);
}

}  // namespace
