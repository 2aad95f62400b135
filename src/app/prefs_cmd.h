// `driftwood prefs`: look at and change the preference store from the shell.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prefs.h"

namespace dw {

// `args` are the words after `prefs`:
//   list | get KEY | set KEY int|float|string VALUE | delete KEY
// with `--save FILE` (or `--save=FILE`) anywhere (default: default_save_path())
// and `--` ending the options, so that a key may start with "--".
// `list` prints "KEY TYPE VALUE" per key, sorted; `get` prints "TYPE VALUE".
// list, get and delete of a save that does not exist see an empty store and
// create nothing; set creates the save. Deleting a missing key is no error.
// Returns 0 ok, 1 for `get` of a missing key, 2 for bad usage or a save that
// cannot be opened or written (the message names the file).
int run_prefs_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// A string in double quotes: `"` and `\` escaped as \" and \\, newline, CR and
// tab as \n \r \t, other control bytes as \xHH; other bytes (UTF-8) as they are.
std::string quote_pref_string(std::string_view s);
// A key as `list` prints it: as it is, or quoted like a string when it is
// empty or holds a space, a control byte, `"` or `\`.
std::string format_pref_key(std::string_view key);
// An int in decimal, a float as the shortest text that reads back as the same
// float ("0.1", "-0", "inf", "nan"), a string quoted.
std::string format_pref_value(const PrefValue& value);

}  // namespace dw
