// The runner's script language: parsing a test script into commands.
//
// Parsing checks everything that can be checked without a scene: command
// names, argument counts and shapes, numbers, comparisons, targets, field
// paths. Every bad line is reported (one error per line, in line order) in a
// single ScriptError, so a script either parses completely or not at all and
// nothing runs before its mistakes are known. What needs the content (does the
// object exist, does the type have that field, does a value fit the field) is
// the executor's to check.
//
// Lexical rules
//   - One command a line. "\n", "\r\n" and a leading UTF-8 byte order mark are
//     accepted.
//   - Words are separated by spaces or tabs. A double-quoted part of a word may
//     hold spaces and the escapes \" \\ \n \t (any other backslash escape in
//     quotes is an error, as is an unterminated quote). Quotes may sit inside a
//     word: message="two words" is the one word `message=two words`.
//   - `#` starts a comment only at the start of a word (outside quotes), so the
//     child step `/#1` in a target is not a comment.
//
// Disambiguation
//   - `call` without a target is recognised by its first word having the shape
//     Type.operation. An object whose name has that shape must be quoted to be
//     used as the target: call "Tower.01" Turret.fire.
//   - `set`, `field`, `move` and `distance` tell their forms apart by the
//     number of words.
//   - In `until CHECK within S`, `within` is the keyword only unquoted and
//     second-to-last.
//
// Extensions beyond the documented command table
//   - The escapes \n and \t in quotes (for multi-line texts).
//   - A vector word (x,y,z) may stand for the three words X Y Z in `move`,
//     `rotate` and `distance`.
//   - A vector value of `call`/`set`/checks may have four components, for
//     colours: (1,0,0,1).
//   - `within` is accepted on `until` only; on `expect` it is an error.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/trace_format.h"
#include "platform/math.h"
#include "platform/prefs.h"

namespace dw::runner {

// ---- Targets ---------------------------------------------------------------

// One step below the start of a target: a child by name (`/NAME`) or by
// position (`/#N`, N as written, ≥ 0).
struct TargetStep {
  enum class Kind { Name, Index };
  Kind kind = Kind::Name;
  std::string name;   // Kind::Name
  int64_t index = 0;  // Kind::Index
  bool operator==(const TargetStep&) const = default;
};

// Where a target starts, then `steps` walked down from there.
//   Path       `A/B/C`:        root object `name` ("A"), steps B, C
//   Component  `@Type/B`:      the object carrying the scene's single `type`
//   Field      `@Type.field`:  the object that field references; with
//              `@Type.field[3]`, entry `index` of that list field
// Names may hold any character but `/` (spaces when the word was quoted) and
// cannot begin with `#`, which always starts a `#N` step. A path begins with
// a name, not a step.
struct Target {
  enum class Root { Path, Component, Field };
  Root root = Root::Path;
  std::string name;                 // Path: the root object's name
  std::string type;                 // Component, Field
  std::string field;                // Field
  std::optional<int64_t> index;     // Field: list entry, as written
  std::vector<TargetStep> steps;
  std::string text;                 // the target as written, for messages
};

// `Type.member`: an operation (call) or a field (set), both identifiers
// ([A-Za-z_][A-Za-z0-9_]*).
struct Member {
  std::string type;
  std::string name;
  std::string text;  // as written
};

// A field read by the `field` check: Type.field followed by suffixes. Any
// number of `[N]` entries may come first; then at most one of .size .x .y .z
// .name .active, which ends the path (e.g. list[2].name, spawn[0][1].x).
struct FieldStep {
  enum class Kind { Index, Size, X, Y, Z, Name, Active };
  Kind kind = Kind::Index;
  int64_t index = 0;  // Kind::Index, as written
  bool operator==(const FieldStep&) const = default;
};
struct FieldPath {
  Member member;  // its text is the Type.field part
  std::vector<FieldStep> steps;
  std::string text;  // the whole path as written
};

// ---- Values ----------------------------------------------------------------

// An argument of `call`, the value of `set`, or the value a check compares
// with. Its meaning depends on the field or parameter type found at run time,
// so it keeps the text and a classification made from the text alone:
//   Int     -?[0-9]+ within int64 (a leading + is allowed)
//   Float   any other finite decimal number: 1.5  -2e3  .5
//   Bool    true / false            None  none
//   Vector  (x,y,z) or (r,g,b,a): numbers, no spaces
//   Target  starts with `@` or contains `/` (and parses as a target)
//   String  everything else, and every word with a quoted part
// An unquoted word that looks like a target or a vector but does not parse as
// one is a script error (quote it to mean a string).
struct Literal {
  enum class Kind { Int, Float, Bool, None, Vector, String, Target };
  Kind kind = Kind::String;
  std::string text;       // quotes removed, escapes resolved
  bool quoted = false;
  int64_t integer = 0;    // Int
  double number = 0;      // Int and Float
  bool boolean = false;   // Bool
  std::vector<double> vector;  // Vector: 3 or 4 components
  // Filled whenever the text parses as a target, for Target and for String
  // (a reference field given a bare root name `Player` or a quoted "Main
  // Camera"); empty for the other kinds.
  std::optional<runner::Target> target;

  bool is_number() const { return kind == Kind::Int || kind == Kind::Float; }
};

// ---- Checks ----------------------------------------------------------------

enum class Op { Eq, Ne, Lt, Le, Gt, Ge };
enum class Axis { X, Y, Z };

enum class CheckKind {
  Scene,      // scene NAME                      name
  Active,     // active TARGET                   target
  Inactive,   // inactive TARGET                 target
  Pref,       // pref KEY OP VALUE               name=KEY, op, value
  PrefMissing,// pref KEY missing                name=KEY
  Field,      // field [TARGET] Type.field OP V  target (optional), field, op, value
  Text,       // text TARGET OP "TEXT"           target, op (== or !=), value (string)
  Timescale,  // timescale OP VALUE              op, value (number)
  Event,      // event KIND [F=V...]             name=KIND, match
  NoEvent,    // no event KIND [F=V...]          name=KIND, match
  Distance,   // distance TARGET (TARGET|X Y Z) OP VALUE
              //                                 target, other or point, op, value (number)
  Position,   // position TARGET AXIS OP VALUE   target, axis, op, value (number)
  Euler,      // euler TARGET AXIS OP VALUE      target, axis, op, value (number)
  Clones,     // clones TARGET OP N              target, op, value (Int)
  Count,      // count NAME OP N                 name, op, value (Int)
  Children,   // children TARGET OP N            target, op, value (Int)
  Playing,    // playing TARGET CLIP             target, name=CLIP
  Flag,       // flag TARGET NAME OP VALUE       target, name, op, value
};

// The fields a check uses are listed beside its kind above; the others keep
// their defaults.
struct Check {
  CheckKind kind = CheckKind::Scene;
  std::optional<Target> target;
  std::string name;
  FieldPath field;
  std::optional<Target> other;  // Distance to an object; else to `point`
  Vec3 point;
  Axis axis = Axis::X;
  Op op = Op::Eq;
  Literal value;
  std::vector<FieldMatch> match;  // in the order written; all must hold
};

// ---- Commands --------------------------------------------------------------

enum class CommandKind {
  PrefSet,     // pref set KEY TYPE VALUE         PrefEdit
  PrefDelete,  // pref delete KEY                 PrefEdit
  Load,        // load SCENE                      NameArg
  Frames,      // frames N                        FramesArg
  Wait,        // wait S                          SecondsArg
  Press,       // press TARGET                    TargetArg
  Down,        // down TARGET                     TargetArg
  Up,          // up TARGET                       TargetArg
  Key,         // key NAME                        NameArg
  Hold,        // hold NAME                       NameArg
  Release,     // release NAME                    NameArg
  Axis,        // axis NAME VALUE                 AxisArg
  Stick,       // stick TARGET H V                StickArg
  Lift,        // lift TARGET                     TargetArg
  Touch,       // touch                           std::monostate
  Call,        // call [TARGET] Type.op [ARGS...] CallArg
  Set,         // set [TARGET] Type.field VALUE   SetArg
  Move,        // move TARGET (X Y Z | TARGET)    MoveArg
  Rotate,      // rotate TARGET X Y Z             RotateArg
  Activate,    // activate TARGET                 TargetArg
  Deactivate,  // deactivate TARGET               TargetArg
  Expect,      // expect CHECK                    Check
  Until,       // until CHECK [within S]          UntilArg
  Mark,        // mark                            std::monostate
  Face,        // face AIM [within S]             FaceArg
  Track,       // track AIM | track off           TrackArg
};

struct PrefEdit {
  std::string key;
  PrefType type = PrefType::Int;  // PrefSet
  PrefValue value;                // PrefSet: already parsed to the type
  // The pref commands that come before every other command of the script:
  // applied to the save before the first scene is created.
  bool before_start = false;
};
struct NameArg { std::string name; };
struct FramesArg { int64_t count = 0; };   // ≥ 0
struct SecondsArg { double seconds = 0; }; // finite, ≥ 0
struct TargetArg { Target target; };
struct AxisArg { std::string name; double value = 0; };
struct StickArg { Target target; double h = 0, v = 0; };
struct CallArg {
  std::optional<Target> target;  // empty: the scene's single component of op.type
  Member op;
  std::vector<Literal> args;
};
struct SetArg {
  std::optional<Target> target;  // empty: the scene's single component of field.type
  Member field;
  Literal value;
};
struct MoveArg {
  Target target;
  std::variant<Vec3, Target> to;  // a world position, or another object's
};
struct RotateArg { Target target; Vec3 euler; };
// What `face` and `track` turn the view to: an object, or `hostile`, the
// nearest live hostile character to the player, chosen anew each frame.
// (An object named "hostile" or "off" is written quoted.)
struct Aim {
  bool hostile = false;
  Target target;  // when not hostile
  std::string text;  // as written
};
struct FaceArg {
  Aim aim;
  double within = 10;  // unscaled seconds to line up; finite, ≥ 0
};
struct TrackArg { std::optional<Aim> aim; };  // empty: `track off`
struct UntilArg {
  Check check;
  double within = 60;  // unscaled seconds; finite, ≥ 0
};

using Payload = std::variant<std::monostate, PrefEdit, NameArg, FramesArg, SecondsArg, TargetArg, AxisArg,
                             StickArg, CallArg, SetArg, MoveArg, RotateArg, Check, UntilArg, FaceArg, TrackArg>;

struct Command {
  int line = 0;        // 1-based
  std::string source;  // the line as written, without surrounding blanks
  CommandKind kind = CommandKind::Mark;
  Payload args;        // the alternative named beside `kind` above

  template <class T>
  const T& as() const { return std::get<T>(args); }
};

struct Script {
  std::string filename;
  std::vector<Command> commands;  // in line order; comments and blank lines dropped
};

// ---- Parsing ---------------------------------------------------------------

struct ScriptDiagnostic {
  int line = 0;
  std::string message;  // what is wrong, without the location
};

// All the errors of a script. what() is one "FILE:LINE: message" per line.
class ScriptError : public std::runtime_error {
 public:
  ScriptError(std::string filename, std::vector<ScriptDiagnostic> diagnostics);
  const std::string& filename() const { return filename_; }
  const std::vector<ScriptDiagnostic>& diagnostics() const { return diagnostics_; }
  // The lines of what(), one per diagnostic.
  std::vector<std::string> errors() const;

 private:
  std::string filename_;
  std::vector<ScriptDiagnostic> diagnostics_;
};

// Throws ScriptError listing every bad line.
Script parse_script(std::string_view text, const std::string& filename);

// Parses one word as a target (also used for values resolved to references).
// Returns the reason on failure.
std::variant<Target, std::string> parse_target(std::string_view word);

// The script words, for messages: "press", "==", "x", "scene", "no event".
const char* command_name(CommandKind kind);
const char* check_name(CheckKind kind);
const char* op_text(Op op);
const char* axis_name(Axis axis);

}  // namespace dw::runner
