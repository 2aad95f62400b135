/*
 * Checks how script text becomes commands with typed arguments, and which message a bad line
 * gives. Nearly everything goes through parse_script by way of small helpers that insist on a
 * single command, unwrap the check inside an expect or until, or turn a thrown ScriptError into
 * its list of diagnostics. Two tables first cover the accepted and refused lines, and later tests
 * look inside the arguments: quoting, targets, literals, calls and checks. No engine runs here, so
 * the names in the lines need not exist anywhere, and the tests share no state.
 */
#include "app/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dw::runner;

namespace {

// The fixed file name ends up in Script::filename and in front of error messages. A bad line
// throws ScriptError out of this call.
Script parse(const std::string& text) { return parse_script(text, "t.dws"); }

// Throws instead of using ASSERT, which works only in functions returning void; GoogleTest reports
// the exception as a failure of the running test. A blank or comment line gives no command and so
// throws too. The command is returned by value because the Script is local.
Command one(const std::string& line) {
  Script s = parse(line);
  if (s.commands.size() != 1) throw std::runtime_error("expected one command from: " + line);
  return s.commands[0];
}

// An until keeps its check inside UntilArg beside the time limit, while an expect holds the Check
// directly. The line must be one of these two.
Check check_of(const std::string& line) {
  Command c = one(line);
  return c.kind == CommandKind::Until ? c.as<UntilArg>().check : c.as<Check>();
}

// An empty result means that the text parsed. Callers must therefore check the size before they
// read an entry.
std::vector<ScriptDiagnostic> errors_of(const std::string& text) {
  try {
    parse(text);
  } catch (const ScriptError& e) {
    return e.diagnostics();
  }
  return {};
}

TEST(ScriptParse, GoodLinesParseToTheirKind) {
  struct Case {
    const char* line;
    CommandKind kind;
  };
  // Some commands appear in several forms that must give one kind: move takes three numbers, an
  // object or one bracketed vector, and call works with or without a target before Type.operation.
  // "frames 0" marks the lower limit, as the next test refuses -1.
  const Case cases[] = {
      {"pref set coins int -5", CommandKind::PrefSet},
      {"pref set vol float 0.5", CommandKind::PrefSet},
      {"pref set name string \"Anna Lee\"", CommandKind::PrefSet},
      {"pref delete coins", CommandKind::PrefDelete},
      {"load Level1", CommandKind::Load},
      {"frames 0", CommandKind::Frames},
      {"wait 1.5", CommandKind::Wait},
      {"press Canvas/Play", CommandKind::Press},
      {"down @Controls.fireButton", CommandKind::Down},
      {"up @Controls.fireButton", CommandKind::Up},
      {"key Escape", CommandKind::Key},
      {"hold Fire1", CommandKind::Hold},
      {"release Fire1", CommandKind::Release},
      {"axis Horizontal -1", CommandKind::Axis},
      {"stick @Controls.stick 0.5 -1", CommandKind::Stick},
      {"lift @Controls.stick", CommandKind::Lift},
      {"touch", CommandKind::Touch},
      {"call Spawner.spawnWave 3 true", CommandKind::Call},
      {"call Player Health.damage 10.5", CommandKind::Call},
      {"set Player Health.hp 3", CommandKind::Set},
      {"set Game.paused false", CommandKind::Set},
      {"move Player 1 2 3", CommandKind::Move},
      {"move Player Spawn/Point", CommandKind::Move},
      {"move Player (1,2,3)", CommandKind::Move},
      {"rotate Player 0 90 0", CommandKind::Rotate},
      {"activate Canvas/Panel", CommandKind::Activate},
      {"deactivate Canvas/Panel", CommandKind::Deactivate},
      {"expect scene Level1", CommandKind::Expect},
      {"until active Canvas/Win within 30", CommandKind::Until},
      {"mark", CommandKind::Mark},
      {"face Island/Spring", CommandKind::Face},
      {"face hostile within 3", CommandKind::Face},
      {"track @Spawner.target", CommandKind::Track},
      {"track off", CommandKind::Track},
      // every check
      {"expect active @Game", CommandKind::Expect},
      {"expect inactive Canvas/#0", CommandKind::Expect},
      {"expect pref coins >= 10", CommandKind::Expect},
      {"expect pref coins missing", CommandKind::Expect},
      {"expect field Slider.value <= 0.25", CommandKind::Expect},
      {"expect field Player Health.hp == 3", CommandKind::Expect},
      {"expect text Canvas/Score == \"Score: 10\"", CommandKind::Expect},
      {"expect timescale == 0", CommandKind::Expect},
      {"expect event ad call=showInterstitial placement=2", CommandKind::Expect},
      {"expect no event vibrate", CommandKind::Expect},
      {"expect distance Player Enemy < 2", CommandKind::Expect},
      {"expect distance Player 0 0 10 > 1.5", CommandKind::Expect},
      {"expect position Player y == 0", CommandKind::Expect},
      {"expect euler Player y == 90", CommandKind::Expect},
      {"expect clones Enemy == 3", CommandKind::Expect},
      {"expect count Coin > 0", CommandKind::Expect},
      {"expect children Canvas/List == 4", CommandKind::Expect},
      {"expect playing Player run", CommandKind::Expect},
      {"expect flag Player dead == true", CommandKind::Expect},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A line that fails to parse throws here and ends the whole test, so the cases after it do not
    // run.
    Command cmd = one(c.line);
    EXPECT_EQ(cmd.kind, c.kind);
    // Each case is parsed as a script of its own, so its line number is 1, and source must hold
    // the line exactly as written, quotes included.
    EXPECT_EQ(cmd.line, 1);
    EXPECT_EQ(cmd.source, c.line);
  }
}

TEST(ScriptParse, BadLinesNameTheLineAndTheProblem) {
  struct Case {
    const char* line;
    // Only a part of the expected message, so the wording around it may change without breaking
    // the case.
    const char* gist;
  };
  // Several cases sit just past a limit: 3000000000 is above the int32 maximum of 2147483647, and
  // "move Player 1 2" has three arguments where two or four are allowed. The vector cases show
  // that a vector must be a single word, since a space ends it at "(1,".
  const Case cases[] = {
      {"pres Play", "unknown command 'pres' (did you mean 'press'?)"},
      {"Frames 3", "did you mean 'frames'?"},
      {"frobnicate", "unknown command 'frobnicate'"},
      {"frames x", "frames needs a whole number, got 'x'"},
      {"frames -1", "frames needs a whole number, got '-1'"},
      {"frames 1.5", "whole number"},
      {"frames", "frames needs 1 argument, got 0 (frames N)"},
      {"frames 1 2", "got 2"},
      {"wait -0.5", "wait needs a number of seconds"},
      {"wait inf", "number of seconds"},
      {"touch now", "touch needs 0 arguments"},
      {"axis Horizontal left", "axis needs a number, got 'left'"},
      {"pref add k int 1", "pref needs 'set' or 'delete'"},
      {"pref set k bool 1", "pref type must be int, float or string, got 'bool'"},
      {"pref set k int 1.5", "int pref needs a whole number, got '1.5'"},
      {"pref set k int 3000000000", "out of range"},
      {"pref set k float abc", "float pref needs a number"},
      {"pref set k string", "pref set needs 4 arguments"},
      {"press", "press needs 1 argument"},
      {"press A//B", "bad target 'A//B': an empty name"},
      {"press A/", "an empty name"},
      {"press /A", "starts with a root object's name"},
      {"press \"#1/A\"", "starts with a root object's name"},
      {"press A/#x", "child number"},
      {"press @", "expected a component type after '@'"},
      {"press @Type.", "expected a field name"},
      {"press @Type.list[x]", "[N] with a whole number"},
      {"press @Type.list[2", "[N] with a whole number"},
      {"press @Type.field]", "unexpected ']'"},
      {"call Player", "call needs Type.operation after the target"},
      {"call Player health", "expected Type.operation, got 'health'"},
      {"call Health.damage (1,2", "bad vector '(1,2'"},
      {"call Health.damage (1,", "bad vector"},  // (1, 2, 3) written with spaces
      {"call Health.damage @", "'@' is not a target"},
      {"set Player Health.hp", "expected Type.field, got 'Player'"},
      {"set Health.hp", "set needs 2 or 3 arguments"},
      {"move Player 1 2", "move needs 2 or 4 arguments, got 3"},
      {"move Player 1 y 3", "move needs a number, got 'y'"},
      {"rotate Player Other", "rotate needs 4 arguments"},
      {"face", "face needs 1 argument"},
      {"face hostile within", "face needs 1 argument"},
      {"face A within -1", "within needs a number of seconds"},
      {"track", "track needs 1 argument"},
      {"track A//B", "bad target 'A//B'"},
      {"expect", "expect needs a check"},
      {"expect scen Level1", "unknown check 'scen' (did you mean 'scene'?)"},
      {"expect scene", "check 'scene' needs 1 argument"},
      {"expect pref coins = 3", "expected a comparison (== != < <= > >=), got '=' (did you mean '=='?)"},
      {"expect pref coins gone", "expected 'missing'"},
      {"expect field Health.hp.max == 1", "unknown field suffix '.max'"},
      {"expect field Health.list.size.x == 1", "nothing can follow '.size'"},
      {"expect field Health == 1", "expected Type.field"},
      {"expect field Health.list[-1] == 1", "list index needs a whole number"},
      {"expect text Label < \"a\"", "compares with == or !="},
      {"expect timescale == fast", "compares with a number"},
      {"expect clones Enemy == 1.5", "compares with a whole number"},
      {"expect position Player w == 1", "expected an axis x, y or z, got 'w'"},
      {"expect distance Player 1 2 == 3", "needs 4 or 6 arguments"},
      {"expect event ad call", "event filters are FIELD=VALUE, got 'call'"},
      {"expect event ad =2", "needs a field name before '='"},
      {"expect no ad", "'no' goes with event"},
      {"expect scene Menu within 5", "'within' goes with until"},
      {"until scene Menu within soon", "within needs a number of seconds"},
      {"until within 5", "until needs a check"},
      {"press \"Canvas/Play", "unterminated quote"},
      {"load \"a\\qb\"", "unknown escape '\\q'"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto errors = errors_of(std::string("# a comment\n\n") + c.line + "\n");
    // Exactly one error per line: a bad word must not cause follow-on errors. The ASSERT also
    // guards the access to errors[0].
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].line, 3);
    EXPECT_NE(errors[0].message.find(c.gist), std::string::npos) << errors[0].message;
  }
}

TEST(ScriptParse, AllErrorsAreReportedTogetherWithFileAndLine) {
  const std::string text =
      "load Level1\n"
      "pres Play\n"
      "frames 10\n"
      "frames x\n"
      "\n"
      "expect scen Level1\n";
  // Caught here and not through errors_of, because the file name, errors() and what() belong to
  // the exception and errors_of returns only the diagnostics.
  try {
    parse_script(text, "demo.dws");
    FAIL() << "parsed";
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.filename(), "demo.dws");
    ASSERT_EQ(e.diagnostics().size(), 3u);
    std::vector<std::string> lines = e.errors();
    EXPECT_EQ(lines[0], "demo.dws:2: unknown command 'pres' (did you mean 'press'?)");
    EXPECT_EQ(lines[1], "demo.dws:4: frames needs a whole number, got 'x'");
    // rfind with position 0 can match only at the start, so this tests the beginning of the
    // message and leaves the suggestion after it open.
    EXPECT_EQ(lines[2].rfind("demo.dws:6: unknown check 'scen'", 0), 0u) << lines[2];
    // what() is the same list joined by line breaks, with none after the last entry.
    EXPECT_EQ(std::string(e.what()), lines[0] + "\n" + lines[1] + "\n" + lines[2]);
  }
}

TEST(ScriptParse, CommentsBlanksLineEndingsAndSource) {
  Script s = parse("\xEF\xBB\xBF# heading\r\n\r\n  \t\r\n  frames 5   # five\r\nwait 2\n#\n  touch\t");
  ASSERT_EQ(s.commands.size(), 3u);
  EXPECT_EQ(s.filename, "t.dws");
  EXPECT_EQ(s.commands[0].line, 4);
  // The indent and the carriage return are gone from source, but the comment after the command
  // stays.
  EXPECT_EQ(s.commands[0].source, "frames 5   # five");
  EXPECT_EQ(s.commands[0].as<FramesArg>().count, 5);
  EXPECT_EQ(s.commands[1].line, 5);
  EXPECT_DOUBLE_EQ(s.commands[1].as<SecondsArg>().seconds, 2.0);
  EXPECT_EQ(s.commands[2].line, 7);
  EXPECT_EQ(s.commands[2].kind, CommandKind::Touch);
  // Empty text is a valid script with no commands, not an error.
  EXPECT_TRUE(parse("").commands.empty());
}

TEST(ScriptParse, Quoting) {
  // Spaces, escapes and an empty string inside quotes; '#' in quotes or inside a word is no comment.
  Command c = one(R"x(call "Main Menu/Play Button" Menu.show "say \"hi\"" "a\\b" "" "#x" "two\nlines" "(1,2)" a#b)x");
  // A reference into c, which is why the command is kept in a variable and not read from a
  // temporary.
  const auto& call = c.as<CallArg>();
  ASSERT_TRUE(call.target);
  // Quotes keep the spaces but do not stop the slash from splitting the path: "Main Menu" is the
  // root and "Play Button" its one step.
  EXPECT_EQ(call.target->name, "Main Menu");
  ASSERT_EQ(call.target->steps.size(), 1u);
  EXPECT_EQ(call.target->steps[0].name, "Play Button");
  std::vector<std::string> texts;
  for (auto& a : call.args) {
    texts.push_back(a.text);
    EXPECT_EQ(a.kind, Literal::Kind::String) << a.text;
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"say \"hi\"", "a\\b", "", "#x", "two\nlines", "(1,2)", "a#b"}));
  EXPECT_TRUE(call.args[0].quoted);
  // The last argument, a#b, was written bare. It is a string like the others, and only this flag
  // tells them apart.
  EXPECT_FALSE(call.args[6].quoted);

  // A quoted part inside a word, and quoted words that would otherwise be numbers or keywords.
  Check ev = check_of(R"(expect event log message="a = b" level=warning)");
  // The filter splits at its first '=', so the value "a = b" keeps its own equals sign.
  EXPECT_EQ(ev.match, (std::vector<FieldMatch>{{"message", "a = b"}, {"level", "warning"}}));
  EXPECT_EQ(one(R"(set Score.value "42")").as<SetArg>().value.kind, Literal::Kind::String);
  // Unquoted, "within 5" would be read as the time limit. Quoted, the word is the target's name,
  // and 5 is left as the name that playing looks for.
  Check quoted_within = check_of(R"(until playing "within" 5)");
  EXPECT_EQ(quoted_within.target->name, "within");
  EXPECT_EQ(quoted_within.name, "5");
}

TEST(ScriptParse, PrefsBeforeEveryOtherCommandApplyBeforeStart) {
  Script s = parse(
      "# setup\n"
      "pref set coins int 5\n"
      "\n"
      "pref delete tutorial\n"
      "frames 1\n"
      "pref set coins int 6\n");
  ASSERT_EQ(s.commands.size(), 4u);
  // The flag depends on position: pref edits count as setup until the first other command. Here
  // "frames 1" is that command, so the edit at index 3 no longer counts, while comments and blank
  // lines change nothing.
  EXPECT_TRUE(s.commands[0].as<PrefEdit>().before_start);
  // The int32_t is spelled out because PrefValue depends on the type as well as the number.
  EXPECT_EQ(s.commands[0].as<PrefEdit>().value, dw::PrefValue(int32_t{5}));
  EXPECT_TRUE(s.commands[1].as<PrefEdit>().before_start);
  EXPECT_FALSE(s.commands[3].as<PrefEdit>().before_start);

  // An `expect pref` check is another command, not a pref edit.
  Script t = parse("expect pref coins missing\npref set coins int 1\n");
  EXPECT_FALSE(t.commands[1].as<PrefEdit>().before_start);

  // auto without a reference copies the PrefEdit, which would otherwise go away with the temporary
  // command.
  const auto f = one("pref set vol float 0.25").as<PrefEdit>();
  EXPECT_EQ(f.type, dw::PrefType::Float);
  // Compared as float, not double. 0.25 is exact in binary, so plain equality holds.
  EXPECT_EQ(f.value, dw::PrefValue(0.25f));
  EXPECT_EQ(one("pref set who string \"A B\"").as<PrefEdit>().value, dw::PrefValue(std::string("A B")));
}

TEST(ScriptParse, Targets) {
  using R = Target::Root;
  using S = TargetStep;
  struct Case {
    const char* text;
    R root;
    const char* name;
    const char* type;
    const char* field;
    // The list position written after a field, as in marks[1]; empty when the text has no
    // brackets. It is separate from the '#N' child steps.
    std::optional<int64_t> index;
    // Only what follows the root: in Canvas/#2/Label, Canvas goes to name, and the steps are child
    // 2 and then Label.
    std::vector<TargetStep> steps;
  };
  // The spaces in "Ok (1)" need no quotes here, because parse_target gets the text directly and
  // not as a word of a script line. In "@Objective_levels.marks[1]/#1" the first 1 goes to index
  // and the second becomes a child step.
  const Case cases[] = {
      {"Player", R::Path, "Player", "", "", {}, {}},
      {"Canvas/Panel/Ok (1)", R::Path, "Canvas", "", "", {}, {{S::Kind::Name, "Panel"}, {S::Kind::Name, "Ok (1)"}}},
      {"Canvas/#2/Label", R::Path, "Canvas", "", "", {}, {{S::Kind::Index, "", 2}, {S::Kind::Name, "Label"}}},
      {"@Game_manager", R::Component, "", "Game_manager", "", {}, {}},
      {"@Game/#0", R::Component, "", "Game", "", {}, {{S::Kind::Index, "", 0}}},
      {"@Hud.panel", R::Field, "", "Hud", "panel", {}, {}},
      {"@Objective_levels.marks[1]/#1", R::Field, "", "Objective_levels", "marks", 1, {{S::Kind::Index, "", 1}}},
      {"@Hud.panel/Title", R::Field, "", "Hud", "panel", {}, {{S::Kind::Name, "Title"}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Gives back either a Target or the error text and does not throw, so the message for a failed
    // case can be read from the same variant.
    auto r = parse_target(c.text);
    ASSERT_TRUE(std::holds_alternative<Target>(r)) << std::get<std::string>(r);
    const Target& t = std::get<Target>(r);
    EXPECT_EQ(t.root, c.root);
    EXPECT_EQ(t.name, c.name);
    EXPECT_EQ(t.type, c.type);
    EXPECT_EQ(t.field, c.field);
    EXPECT_EQ(t.index, c.index);
    EXPECT_EQ(t.steps, c.steps);
    EXPECT_EQ(t.text, c.text);
  }
}

TEST(ScriptParse, LiteralsAreClassifiedFromTheirText) {
  using K = Literal::Kind;
  struct Case {
    const char* word;
    K kind;
  };
  // The 20-digit number does not fit in int64_t and falls back to Float. The keywords are
  // case-sensitive, so "True" is a String, and "nan" is not taken as a number. A slash or a
  // leading '@' makes a bare word a Target, but a quoted "a/b" stays a String.
  const Case cases[] = {
      {"3", K::Int},       {"-7", K::Int},         {"+2", K::Int},           {"1.5", K::Float},
      {".5", K::Float},    {"-2e3", K::Float},     {"99999999999999999999", K::Float},
      {"true", K::Bool},   {"false", K::Bool},     {"none", K::None},        {"(1,2,3)", K::Vector},
      {"(1,0,0,0.5)", K::Vector}, {"@Game.player", K::Target}, {"Spawn/A", K::Target},
      {"hello", K::String}, {"nan", K::String},    {"1.2.3", K::String},     {"True", K::String},
      {"\"3\"", K::String}, {"\"true\"", K::String}, {"\"a/b\"", K::String},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.word);
    // With only two arguments, T.f is read as the field and the word after it as the value, so
    // each word is classified in the same place.
    const Literal v = one(std::string("set T.f ") + c.word).as<SetArg>().value;
    EXPECT_EQ(v.kind, c.kind);
  }
  const Literal i = one("set T.f -7").as<SetArg>().value;
  // A whole number fills both integer and number, so code that compares as double needs no special
  // case for Int.
  EXPECT_EQ(i.integer, -7);
  EXPECT_DOUBLE_EQ(i.number, -7.0);
  // Components take signs, fractions and exponents, so 3e1 reads as 30.
  EXPECT_EQ(one("set T.f (1,-2.5,3e1)").as<SetArg>().value.vector, (std::vector<double>{1, -2.5, 30}));
  // Bare and quoted names also carry a parsed target, for reference fields.
  const Literal bare = one("set T.f Player").as<SetArg>().value;
  ASSERT_TRUE(bare.target);
  EXPECT_EQ(bare.target->name, "Player");
  const Literal spaced = one("set T.f \"Main Camera/Eye\"").as<SetArg>().value;
  ASSERT_TRUE(spaced.target);
  EXPECT_EQ(spaced.target->steps.size(), 1u);
  // A number cannot name an object, so it carries no target.
  EXPECT_FALSE(one("set T.f 3").as<SetArg>().value.target);
}

TEST(ScriptParse, CallAndSetForms) {
  const auto bare = one("call Spawner.spawn 2 Enemy").as<CallArg>();
  // Spawner.spawn already has the shape Type.operation, so it is taken as the operation and no
  // target is set. The two words after it are the arguments.
  EXPECT_FALSE(bare.target);
  EXPECT_EQ(bare.op.type, "Spawner");
  EXPECT_EQ(bare.op.name, "spawn");
  ASSERT_EQ(bare.args.size(), 2u);
  EXPECT_EQ(bare.args[1].text, "Enemy");

  // A quoted first word is always the target, even shaped like Type.operation.
  const auto quoted = one("call \"Tower.01\" Turret.fire").as<CallArg>();
  // Without the quotes, Tower.01 would itself look like Type.operation. Here Turret.fire is the
  // operation, and nothing is left over for args.
  ASSERT_TRUE(quoted.target);
  EXPECT_EQ(quoted.target->name, "Tower.01");
  EXPECT_TRUE(quoted.args.empty());

  const auto set = one("set @Hud.panel Image.color (1,0,0,1)").as<SetArg>();
  ASSERT_TRUE(set.target);
  // The leading '@' marks the first word as a target read from a field, which keeps it apart from
  // Image.color, the field to set.
  EXPECT_EQ(set.target->root, Target::Root::Field);
  EXPECT_EQ(set.field.text, "Image.color");
  EXPECT_EQ(set.value.vector.size(), 4u);

  const auto to_obj = one("move Player Spawn/A").as<MoveArg>();
  // The number of words decides the variant: one word after the object is another object, three
  // numbers are a point.
  ASSERT_TRUE(std::holds_alternative<Target>(to_obj.to));
  EXPECT_EQ(std::get<Target>(to_obj.to).text, "Spawn/A");
  EXPECT_EQ(std::get<dw::Vec3>(one("move Player 1 -2 3.5").as<MoveArg>().to), dw::Vec3(1, -2, 3.5f));
  // One bracketed vector stands for three separate numbers here as well.
  EXPECT_EQ(one("rotate Player (0,90,0)").as<RotateArg>().euler, dw::Vec3(0, 90, 0));
}

TEST(ScriptParse, CheckStructures) {
  using F = FieldStep;
  // Three parts are told apart: @Hud.panel finds the object, Inventory.items names the member on
  // it, and [2].name are the steps from there to the compared value.
  Check f = check_of("expect field @Hud.panel Inventory.items[2].name == \"Axe\"");
  EXPECT_EQ(f.kind, CheckKind::Field);
  ASSERT_TRUE(f.target);
  EXPECT_EQ(f.target->field, "panel");
  EXPECT_EQ(f.field.member.type, "Inventory");
  EXPECT_EQ(f.field.member.name, "items");
  // The number in a step matters for Index only; the other kinds leave it at 0. A Name step reads
  // the object's name.
  EXPECT_EQ(f.field.steps, (std::vector<FieldStep>{{F::Kind::Index, 2}, {F::Kind::Name, 0}}));
  EXPECT_EQ(f.value.text, "Axe");

  EXPECT_EQ(check_of("expect field Grid.cells[1][0].x > 0").field.steps,
            (std::vector<FieldStep>{{F::Kind::Index, 1}, {F::Kind::Index, 0}, {F::Kind::X, 0}}));
  Check size = check_of("expect field Inventory.items.size == 0");
  // Without a target in the line the optional stays empty; only the component type says where to
  // look.
  EXPECT_FALSE(size.target);
  EXPECT_EQ(size.field.steps, (std::vector<FieldStep>{{F::Kind::Size, 0}}));
  EXPECT_EQ(size.op, Op::Eq);

  Check to_obj = check_of("expect distance Player @Game.goal <= 1.5");
  // An object as the far end fills other, while coordinates leave it empty and fill point. Code
  // that handles the check can tell the two forms apart by testing other.
  ASSERT_TRUE(to_obj.other);
  EXPECT_EQ(to_obj.other->type, "Game");
  EXPECT_EQ(to_obj.op, Op::Le);
  EXPECT_DOUBLE_EQ(to_obj.value.number, 1.5);
  Check to_point = check_of("expect distance Player 1 2 3 > 0");
  EXPECT_FALSE(to_point.other);
  EXPECT_EQ(to_point.point, dw::Vec3(1, 2, 3));
  // The bracketed form gives the same point as three separate numbers would.
  EXPECT_EQ(check_of("expect distance Player (4,5,6) != 0").point, dw::Vec3(4, 5, 6));

  Check pos = check_of("expect position Player z >= -3");
  EXPECT_EQ(pos.kind, CheckKind::Position);
  EXPECT_EQ(pos.axis, Axis::Z);
  EXPECT_EQ(pos.op, Op::Ge);

  Check missing = check_of("expect pref best missing");
  // A check for a missing pref has a kind of its own, so it needs no operator or value.
  EXPECT_EQ(missing.kind, CheckKind::PrefMissing);
  EXPECT_EQ(missing.name, "best");

  Check none = check_of("expect no event ad call=showBanner");
  EXPECT_EQ(none.kind, CheckKind::NoEvent);
  EXPECT_EQ(none.name, "ad");
  // Filters after the event's name are kept as field and value pairs, just as they are for a plain
  // event check.
  EXPECT_EQ(none.match, (std::vector<FieldMatch>{{"call", "showBanner"}}));

  Check flag = check_of("expect flag Player Speed < 0.5");
  EXPECT_EQ(flag.name, "Speed");
  EXPECT_EQ(flag.op, Op::Lt);

  // Text checks compare strings, so a bare 42 stays a String here, although "set T.f 3" reads its
  // value as an Int.
  EXPECT_EQ(check_of("expect text Label == 42").value.kind, Literal::Kind::String);

  Command until = one("until event scene name=Level2 within 12.5");
  EXPECT_DOUBLE_EQ(until.as<UntilArg>().within, 12.5);
  EXPECT_EQ(until.as<UntilArg>().check.match, (std::vector<FieldMatch>{{"name", "Level2"}}));
  // Without "within" the limit is 60 seconds, so an until always has an end.
  EXPECT_DOUBLE_EQ(one("until scene Level2").as<UntilArg>().within, 60.0);
}

TEST(ScriptParse, NamesForMessages) {
  // The texts are compared by content with STREQ, since these functions return C strings and EQ
  // would compare pointers.
  EXPECT_STREQ(command_name(CommandKind::PrefDelete), "pref delete");
  EXPECT_STREQ(command_name(CommandKind::Deactivate), "deactivate");
  EXPECT_STREQ(check_name(CheckKind::NoEvent), "no event");
  // PrefMissing shows as plain "pref", the word that the script line uses, although it is a
  // separate kind in the code.
  EXPECT_STREQ(check_name(CheckKind::PrefMissing), "pref");
  EXPECT_STREQ(op_text(Op::Ge), ">=");
  EXPECT_STREQ(axis_name(Axis::Y), "y");
}

}  // namespace
