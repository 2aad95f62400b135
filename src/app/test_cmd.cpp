/*
 * Runs each chosen script in a child process of the given binary, then reports the outcomes as
 * text and, on request, as JUnit XML and a folder of HTML pages. test_command drives it:
 * find_scripts settles the list, worker threads take scripts from a shared counter and call play,
 * and each result goes into its own slot. All output is written after the workers have been
 * joined. With a report folder the child leaves its trace there and writeReports reads it back, so
 * both sides must get the name from reportName. The command returns 0 when all passed, 1 when some
 * failed and 2 when it could not do its own work.
 */
#include "app/test_cmd.h"

#include "app/report_cmd.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that children
// inherit the environment.
extern char** environ;

namespace fs = std::filesystem;

namespace dw::runner {

// The first "# exit:" that starts a line and is followed by a number wins, so "# exit: 2" gives 2.
// A mention in mid-line or without a number is stepped over, and a script with none is expected to
// exit with 0.
int expected_exit(const std::string& text) {
  size_t at = 0;
  while ((at = text.find("# exit:", at)) != std::string::npos) {
    if (at == 0 || text[at - 1] == '\n') {
      int code = 0;
      if (std::sscanf(text.c_str() + at + 7, "%d", &code) == 1) return code;
    }
    at += 7;
  }
  return 0;
}

std::optional<std::pair<int, int>> parse_shard(const std::string& text) {
  int k = 0, n = 0;
  char tail = 0;
  // The extra %c is there to catch trailing text: "2/4" converts two fields and is accepted,
  // "2/4x" converts three and "2/" only one, so both are refused. Shards count from 1.
  if (std::sscanf(text.c_str(), "%d/%d%c", &k, &n, &tail) != 2) return std::nullopt;
  if (n < 1 || k < 1 || k > n) return std::nullopt;
  return std::pair{k, n};
}

// Folders are searched for .dws files, while a file named directly is taken whatever its
// extension. Every failure is thrown as a runtime_error, which test_command turns into a message
// and exit 2.
std::vector<fs::path> find_scripts(const TestOptions& opts) {
  std::vector<fs::path> all;
  for (const fs::path& p : opts.paths) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      for (auto it = fs::recursive_directory_iterator(p, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec))
        if (it->path().extension() == ".dws" && it->is_regular_file(ec)) all.push_back(it->path());
      if (ec) throw std::runtime_error("cannot read " + p.string() + ": " + ec.message());
    } else if (fs::is_regular_file(p, ec)) {
      all.push_back(p);
    } else {
      throw std::runtime_error("no script or folder " + p.string());
    }
  }
  // Directory order is unspecified, so sorting is what lets separate shard runs agree on who plays
  // what. It also brings duplicates from overlapping paths together for unique; two spellings of
  // one file, such as "a.dws" and "./a.dws", still count as two.
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  if (all.empty()) throw std::runtime_error("no .dws script under the given paths");
  if (!opts.filter.empty()) {
    // The pattern must match the whole path. With no flags set, '*' also crosses '/', so "*cave*"
    // finds "tests/cave/a.dws".
    std::erase_if(all, [&](const fs::path& p) { return fnmatch(opts.filter.c_str(), p.c_str(), 0) != 0; });
    if (all.empty()) throw std::runtime_error("no script matches --filter " + opts.filter);
  }
  // Scripts are dealt out in turn, after filtering: of 7 scripts in 3 shards, the second gets
  // indexes 1 and 4. The shard count must be at least 1, as it divides. A shard can come out empty
  // when there are fewer scripts than shards, and such a run counts as passed.
  std::vector<fs::path> part;
  for (size_t i = 0; i < all.size(); ++i)
    if (static_cast<int>(i % static_cast<size_t>(opts.shards)) == opts.shard - 1) part.push_back(all[i]);
  return part;
}

namespace {

// A file that can't be opened gives an empty string and no error, so expected_exit then answers 0.
std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs one script in a child process: the trace goes nowhere, the messages
// come back through a pipe.
// A script's page name in a report folder: its path with '/' as "__".
std::string reportName(const fs::path& file) {
  // Normalising first gives "./a/b.dws" and "a/b.dws" the same page. "tests/cave/a.dws" becomes
  // "tests__cave__a", which keeps all pages in one flat folder.
  std::string name = file.lexically_normal().string();
  for (size_t at; (at = name.find('/')) != std::string::npos;) name.replace(at, 1, "__");
  if (name.size() > 4 && name.ends_with(".dws")) name.resize(name.size() - 4);
  return name;
}

// Several workers call this at once, so its working state is local. A pipe or a child that can't
// be made is reported as code -1 with a message, like a script that ended badly, and the other
// scripts go on.
ScriptResult play(const TestOptions& opts, const fs::path& file) {
  ScriptResult r;
  r.file = file;
  r.expected = expected_exit(readFile(file));
  auto start = std::chrono::steady_clock::now();
  const std::string trace = opts.report ? (*opts.report / (reportName(file) + ".jsonl")).string() : "/dev/null";
  std::vector<std::string> words = {opts.binary.string(), "run", file.string(), "--fresh", "--quiet",
                                    "--format", "jsonl", "--trace", trace, "--content", opts.content.string(),
                                    "--seed", std::to_string(opts.seed), "--fps", std::to_string(opts.fps)};
  // The pointers lead into the strings of words, which must stay alive and unchanged until the
  // spawn. The null pointer marks the end of the list.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int fds[2];
  // Close-on-exec matters because other workers spawn at the same moment: their children would
  // otherwise inherit this write end, and the read loop would wait for them to exit too.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    r.code = -1;
    r.message = std::string("cannot make a pipe: ") + std::strerror(errno);
    return r;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Duplicating onto 2 gives the child a descriptor without the close-on-exec flag, so its error
  // stream survives the exec while both original pipe ends close.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end before reading, or the pipe would never report its end.
  close(fds[1]);
  // posix_spawn returns the error number itself, so the message is built from rc and not from
  // errno.
  if (rc != 0) {
    close(fds[0]);
    r.code = -1;
    r.message = "cannot start " + opts.binary.string() + ": " + std::strerror(rc);
    return r;
  }
  char buf[4096];
  ssize_t n;
  // The pipe is drained before waiting for the child: one that writes more than the pipe holds
  // would block, and a wait placed first would never end. An interrupted read is tried again;
  // other errors end the loop.
  while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) r.message.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A normal exit status lies between 0 and 255, so -1 can't be mistaken for one. Death by a
  // signal also adds a line naming the signal.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (WIFSIGNALED(status)) r.message += "killed by signal " + std::to_string(WTERMSIG(status)) + "\n";
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

std::string trim(std::string s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  // An all-blank string is answered here, because substr would throw when given npos as its start.
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Text with the characters XML 1.0 allows, escaped for an attribute or text.
std::string xml(std::string_view s) {
  // Newlines and tabs are written as references because an XML parser turns literal ones inside an
  // attribute into spaces. Other control characters become '?'. The loop variable is unsigned so
  // that UTF-8 bytes above 0x7F don't count as negative and fall under 0x20.
  std::string out;
  for (unsigned char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "&#10;"; break;
      case '\t': out += "&#9;"; break;
      default:
        if (c < 0x20) out += '?';
        else out += static_cast<char>(c);
    }
  }
  return out;
}

std::string seconds3(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", s);
  return buf;
}

}  // namespace

// Example: exit 1 with the lines "a.dws:12: hp", "expected: 5" and "actual: 3" gives "FAIL
// a.dws:12: hp; expected 5; actual 3". Exit 2 is labelled BROKEN instead.
std::string failure_line(const ScriptResult& r) {
  // The run's first message line names file:line and what went wrong; the
  // expected/actual lines that follow it are folded in.
  std::istringstream in(r.message);
  std::string line, first, expected, actual;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    // The run's own totals are skipped, so they can't be taken for the first message. Below, the
    // first free line is kept, but later expected and actual lines replace earlier ones.
    if (t.empty() || t.rfind("passed:", 0) == 0 || t.rfind("failed:", 0) == 0 || t.rfind("broken:", 0) == 0) continue;
    if (t.rfind("expected:", 0) == 0) expected = trim(t.substr(9));
    else if (t.rfind("actual:", 0) == 0) actual = trim(t.substr(7));
    else if (first.empty()) first = t;
  }
  std::string out = r.code == 2 ? "BROKEN " : "FAIL   ";
  // A run that said nothing useful still gets a line naming its script and exit code.
  if (first.empty()) first = r.file.string() + ": exited " + std::to_string(r.code);
  out += first;
  if (r.expected != 0)
    out += "; expected exit " + std::to_string(r.expected) + ", got " + std::to_string(r.code);
  if (!expected.empty()) out += "; expected " + expected;
  if (!actual.empty()) out += "; actual " + actual;
  return out;
}

std::string junit_xml(const std::vector<ScriptResult>& results, double seconds) {
  // An exit of 2 that was not expected counts as an error, any other miss as a failure, death by a
  // signal included.
  size_t failures = 0, errors = 0;
  for (auto& r : results)
    if (!r.passed()) (r.code == 2 && r.expected != 2 ? errors : failures)++;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<testsuites tests=\"" + std::to_string(results.size()) + "\" failures=\"" + std::to_string(failures) +
         "\" errors=\"" + std::to_string(errors) + "\" time=\"" + seconds3(seconds) + "\">\n";
  out += "  <testsuite name=\"driftwood\" tests=\"" + std::to_string(results.size()) + "\" failures=\"" +
         std::to_string(failures) + "\" errors=\"" + std::to_string(errors) + "\" time=\"" + seconds3(seconds) +
         "\">\n";
  for (auto& r : results) {
    fs::path rel = r.file;
    std::string classname = rel.parent_path().string(), name = rel.filename().string();
    // "tests/cave/a.dws" gets the class "tests.cave". Leading dots, which come from "./" or an
    // absolute path, are removed; a script without a folder ends up with an empty class.
    std::replace(classname.begin(), classname.end(), '/', '.');
    classname.erase(0, classname.find_first_not_of('.'));
    out += "    <testcase classname=\"" + xml(classname) + "\" name=\"" + xml(name) + "\" time=\"" +
           seconds3(r.seconds) + "\"";
    if (r.passed()) {
      out += "/>\n";
      continue;
    }
    // Must use the same condition as the count at the top, or the totals would disagree with the
    // tags.
    const char* tag = r.code == 2 && r.expected != 2 ? "error" : "failure";
    out += ">\n      <" + std::string(tag) + " type=\"" + (r.code == 2 ? "broken" : "failed") + "\" message=\"" +
           xml(failure_line(r)) + "\">" + xml(r.message) + "</" + tag + ">\n    </testcase>\n";
  }
  out += "  </testsuite>\n</testsuites>\n";
  return out;
}

// A page per script from its trace, and index.html: every script with its
// outcome and a link to its page.
bool writeReports(const fs::path& dir, const std::vector<ScriptResult>& results, std::ostream& err) {
  // Rows are gathered while the pages are written and the index follows last, so it links only to
  // pages already made. The traces must be complete by now, which holds because the workers have
  // been joined.
  std::ostringstream rows;
  auto esc = [](std::string t) {
    std::string o;
    for (char c : t) o += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : c == '"' ? "&quot;" : std::string(1, c);
    return o;
  };
  size_t passed = 0;
  for (const ScriptResult& r : results) {
    const std::string name = reportName(r.file);
    std::ofstream html(dir / (name + ".html"), std::ios::binary | std::ios::trunc);
    std::string why;
    if (!html || !write_report(readFile(dir / (name + ".jsonl")), "", r.file.string(), html, why)) {
      err << "driftwood test: cannot write the report of " << r.file.string() << (why.empty() ? "" : ": " + why)
          << "\n";
      return false;
    }
    passed += r.passed();
    // The last column shows just the first line of the message; without a newline, find gives npos
    // and the whole message is taken.
    rows << "<tr class=\"" << (r.passed() ? "pass" : "fail") << "\"><td>" << (r.passed() ? "&#10003;" : "&#10007;")
         << "</td><td><a href=\"" << esc(name) << ".html\">" << esc(r.file.string()) << "</a></td><td>" << r.code
         << (r.code == r.expected ? "" : " (expected " + std::to_string(r.expected) + ")") << "</td><td>"
         << esc(r.message.substr(0, r.message.find('\n'))) << "</td></tr>\n";
  }
  std::ofstream index(dir / "index.html", std::ios::binary | std::ios::trunc);
  index << "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>driftwood test</title><style>"
           "body{font:13px system-ui,sans-serif;margin:16px}td{padding:2px 8px;border-bottom:1px solid #eee}"
           ".pass td:first-child{color:#2e7d32}.fail td:first-child{color:#c62828;font-weight:bold}</style></head>"
           "<body><h1>driftwood test</h1><p id=\"summary\">"
        << passed << " passed, " << results.size() - passed
        << " failed</p><table><tr><th></th><th>script</th><th>exit</th><th>message</th></tr>\n"
        << rows.str() << "</table></body></html>\n";
  // This also catches a file that could not be opened, since such a stream stays in its failed
  // state through all the writes.
  if (!index) {
    err << "driftwood test: cannot write " << (dir / "index.html").string() << "\n";
    return false;
  }
  return true;
}

int test_command(const TestOptions& opts, std::ostream& out, std::ostream& err) {
  auto start = std::chrono::steady_clock::now();
  // The folder has to exist before the first child starts, because the children write their traces
  // into it.
  if (opts.report) {
    std::error_code ec;
    fs::create_directories(*opts.report, ec);
    if (ec) {
      err << "driftwood test: cannot make the folder " << opts.report->string() << " (" << ec.message() << ")\n";
      return 2;
    }
  }
  std::vector<fs::path> scripts;
  try {
    scripts = find_scripts(opts);
  } catch (const std::exception& e) {
    err << "driftwood test: " << e.what() << "\n";
    return 2;
  }
  // Opened before any script runs, so a bad path is reported at once and not after a long run.
  std::ofstream junit;
  if (opts.junit) {
    junit.open(*opts.junit, std::ios::binary | std::ios::trunc);
    if (!junit) {
      err << "driftwood test: cannot write " << opts.junit->string() << ": " << std::strerror(errno) << "\n";
      return 2;
    }
  }
  // Zero jobs means one per hardware thread, and hardware_concurrency may itself answer 0, hence
  // the floor of 1. There are no more workers than scripts: 3 scripts on 8 threads use 3.
  unsigned jobs = opts.jobs ? opts.jobs : std::max(1u, std::thread::hardware_concurrency());
  jobs = std::min<unsigned>(jobs, static_cast<unsigned>(std::max<size_t>(1, scripts.size())));

  // The longest scripts start first, so one of them is not left running alone
  // at the end; a script's size stands in for its length. Results keep the
  // sorted order.
  std::vector<size_t> order(scripts.size());
  std::vector<uintmax_t> sizes(scripts.size());
  for (size_t i = 0; i < scripts.size(); ++i) {
    std::error_code ec;
    // On failure file_size returns the largest possible value, so a script whose size can't be
    // read is started first.
    sizes[i] = fs::file_size(scripts[i], ec);
    order[i] = i;
  }
  // Equal sizes keep their path order: sizes 10, 40, 40 give the order 1, 2, 0.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
  std::vector<ScriptResult> results(scripts.size());
  // Each increment hands out an index once. The results are sized beforehand and every worker
  // writes to different elements, so no lock is needed.
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < jobs; ++w)
    workers.emplace_back([&] {
      for (size_t k; (k = next++) < order.size();) results[order[k]] = play(opts, scripts[order[k]]);
    });
  for (auto& t : workers) t.join();

  size_t passed = 0;
  for (auto& r : results) {
    if (r.passed()) passed++;
    else out << failure_line(r) << "\n";
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (opts.report && !writeReports(*opts.report, results, err)) return 2;
  out << passed << " passed, " << results.size() - passed << " failed\n";
  if (opts.junit) {
    // Closing flushes what is still buffered, so the check comes after it and also notices a disk
    // that filled up.
    junit << junit_xml(results, seconds);
    junit.close();
    if (!junit) {
      err << "driftwood test: cannot write " << opts.junit->string() << "\n";
      return 2;
    }
  }
  return passed == results.size() ? 0 : 1;
}

}  // namespace dw::runner
