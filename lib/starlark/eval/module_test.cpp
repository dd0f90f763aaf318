// Runs the .star chunk files of testdata/ and checks the embedding interface.
//
// A chunk file is split at lines holding only "---". A chunk passes when it
// evaluates without error, or, when some line carries a `### text` marker,
// when it fails with an error whose message contains that text. The runner
// adds assert_eq, assert_ne, assert_true (assert_ in the conformance suite),
// assert_fails and freeze.
#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "starlark/eval/strings.h"
#include "starlark/starlark.h"

namespace starlark {
namespace {

void freeze_value(Value root) {
  std::vector<Value> work{root};
  while (!work.empty()) {
    Value v = work.back();
    work.pop_back();
    if (v.tag == Tag::List && !as_list(v)->frozen) {
      as_list(v)->frozen = true;
      for (Value x : as_list(v)->items) work.push_back(x);
    } else if (v.tag == Tag::Dict && !as_dict(v)->frozen) {
      as_dict(v)->frozen = true;
      for (auto& e : as_dict(v)->entries) work.push_back(e.value);
    } else if (v.tag == Tag::Tuple) {
      for (Value x : as_tuple(v)->items) work.push_back(x);
    }
  }
}

const Globals& test_globals() {
  static const Globals g = [] {
    Globals g = Globals::standard();
    g.add_native("assert_eq", "got, want, /", "", [](Thread&, Args& a) {
      if (!equal(a.v[0], a.v[1])) fail("assert_eq: got " + repr(a.v[0]) + ", want " + repr(a.v[1]));
      return Value::none();
    });
    g.add_native("assert_ne", "got, unwanted, /", "", [](Thread&, Args& a) {
      if (equal(a.v[0], a.v[1])) fail("assert_ne: both are " + repr(a.v[0]));
      return Value::none();
    });
    g.add_native("assert_true", "cond, msg?, /", "", [](Thread&, Args& a) {
      if (!truth(a.v[0])) fail("assert_true: " + (a.has(1) ? str(a.v[1]) : repr(a.v[0])));
      return Value::none();
    });
    // The conformance suite's name for it.
    g.add_native("assert_", "cond, msg?, /", "", [](Thread&, Args& a) {
      if (!truth(a.v[0])) fail("assert_: " + (a.has(1) ? str(a.v[1]) : repr(a.v[0])));
      return Value::none();
    });
    g.add_native("assert_fails", "fn, want, /", "", [](Thread& t, Args& a) {
      try {
        call_value(t, a.v[0], nullptr, 0, nullptr, 0);
      } catch (const EvalError& e) {
        if (e.kind != Failure::Error) throw;
        if (e.msg.find(sv(a.v[1])) == std::string::npos)
          fail("assert_fails: error " + repr(t.heap.str(e.msg)) + " lacks " + repr(a.v[1]));
        return Value::none();
      }
      fail("assert_fails: no error, want " + repr(a.v[1]));
    });
    g.add_native("freeze", "x, /", "", [](Thread&, Args& a) {
      freeze_value(a.v[0]);
      return a.v[0];
    });
    g.freeze();
    return g;
  }();
  return g;
}

struct Chunk {
  std::string file;
  int first_line;
  std::string source;
  std::string want_error;  // empty: must succeed
};

std::vector<Chunk> read_chunks(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<Chunk> out;
  Chunk cur{path.filename().string(), 1, "", ""};
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    n++;
    if (line == "---") {
      out.push_back(cur);
      cur = Chunk{path.filename().string(), n + 1, "", ""};
      continue;
    }
    size_t m = line.find("### ");
    if (m != std::string::npos) {
      std::string want = line.substr(m + 4);
      if (want.size() >= 2 && want.front() == '"' && want.back() == '"')
        want = want.substr(1, want.size() - 2);
      cur.want_error = want;
      line = line.substr(0, m);
    }
    cur.source += line + "\n";
  }
  out.push_back(cur);
  return out;
}

// Evaluates source; returns "" on success or the rendered error. A collect
// interval of 0 collects at every safe point.
std::string run_source(const std::string& source, Value* result = nullptr,
                       size_t collect_interval = Heap::kDefaultCollectInterval) {
  Evaluation ev(test_globals());
  ev.set_collect_interval(collect_interval);
  std::string error;
  if (!ev.parse(source, "expression", syntax::Dialect::kit(), &error)) return error;
  Value v;
  if (!ev.run(&v, &error)) return error;
  if (result) *result = v;
  return "";
}

// The "error: ..." line of a rendered error (the message without excerpt).
std::string error_line(const std::string& rendered) {
  size_t at = rendered.rfind("error: ");
  while (at != std::string::npos && at > 0 && rendered[at - 1] != '\n')
    at = rendered.rfind("error: ", at - 1);
  if (at == std::string::npos) return rendered;
  size_t end = rendered.find('\n', at);
  return rendered.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(ChunkFiles, AllPass) {
  std::vector<std::filesystem::path> files;
  for (auto& e : std::filesystem::directory_iterator("testdata"))
    if (e.path().extension() == ".star") files.push_back(e.path());
  ASSERT_FALSE(files.empty()) << "no testdata/*.star found";
  std::sort(files.begin(), files.end());
  // Each chunk runs twice: as usual, and collecting at every safe point, so
  // that a value the evaluator holds without a root is freed in use (which
  // the sanitized build reports).
  for (auto& f : files) {
    for (const Chunk& c : read_chunks(f)) {
      for (size_t interval : {Heap::kDefaultCollectInterval, size_t(0)}) {
        std::string err = run_source(c.source, nullptr, interval);
        std::string where =
            c.file + ":" + std::to_string(c.first_line) + (interval ? "" : " (collecting always)");
        if (c.want_error.empty()) {
          EXPECT_EQ(err, "") << where;
        } else if (err.empty()) {
          ADD_FAILURE() << where << ": no error, want " << c.want_error;
        } else {
          EXPECT_NE(error_line(err).find(c.want_error), std::string::npos)
              << where << ": error " << err << "\nwant " << c.want_error;
        }
      }
    }
  }
}

// The conformance suite of the language (testdata/conformance, with its own
// runner in Python, which this one follows in splitting chunks and reading
// markers): a chunk with a line ending in `### pattern`, or `### rust:
// pattern` (the markers of the dialect this interpreter follows), must fail;
// any other chunk must run without error. The patterns name other
// interpreters' messages, so only the failure itself is required.
struct ConformanceChunk {
  std::string where;
  std::string source;
  bool must_fail = false;
};

std::vector<ConformanceChunk> read_conformance(const std::filesystem::path& path) {
  static const std::regex marker("(.*?) *### *((go|java|rust):)? *(.*)");
  std::ifstream in(path);
  std::vector<ConformanceChunk> out;
  const std::string name = path.parent_path().filename().string() + "/" + path.filename().string();
  ConformanceChunk cur{name + ":1", "", false};
  std::string line;
  for (int n = 1; std::getline(in, line); n++) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    if (line == "---") {
      out.push_back(cur);
      cur = ConformanceChunk{name + ":" + std::to_string(n + 1), "", false};
      continue;
    }
    std::smatch m;
    if (std::regex_match(line, m, marker)) {
      if (!m[3].matched || m[3] == "rust") cur.must_fail = true;
      line = m[1];
    }
    cur.source += line + "\n";
  }
  out.push_back(cur);
  return out;
}

TEST(ChunkFiles, ConformanceSuitePasses) {
  std::vector<std::filesystem::path> files;
  for (auto& e : std::filesystem::recursive_directory_iterator("testdata/conformance"))
    if (e.path().extension() == ".star") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  size_t chunks = 0;
  // At both intervals, as the chunk files above.
  for (auto& f : files) {
    for (const ConformanceChunk& c : read_conformance(f)) {
      chunks++;
      for (size_t interval : {Heap::kDefaultCollectInterval, size_t(0)}) {
        std::string err = run_source(c.source, nullptr, interval);
        std::string where = c.where + (interval ? "" : " (collecting always)");
        if (c.must_fail)
          EXPECT_NE(err, "") << where << ": no error";
        else
          EXPECT_EQ(error_line(err), "") << where;
      }
    }
  }
  EXPECT_GT(chunks, 0u) << "no testdata/conformance/*/*.star found";
}

std::string eval_repr(const std::string& src) {
  Evaluation ev(test_globals());
  std::string error;
  if (!ev.parse(src, "expression", syntax::Dialect::kit(), &error)) return "parse: " + error;
  Value v;
  if (!ev.run(&v, &error)) return "eval: " + error;
  return repr(v);
}

TEST(ModuleValue, IsTheLastTopLevelExpressionStatement) {
  struct Case {
    const char* src;
    const char* want;
  } cases[] = {
      {"1 + 2", "3"},
      {"x = 5", "None"},
      {"", "None"},
      {"# only a comment\n", "None"},
      {"x = 2\nx * 3", "6"},
      {"if True:\n  5\n", "None"},
      {"for i in range(3):\n  i\n", "None"},
      {"def f(n):\n  return n + 1\nf(1)", "2"},
      {"7\npass", "None"},
  };
  for (auto& c : cases) EXPECT_EQ(eval_repr(c.src), c.want) << c.src;
}

TEST(Embedding, ModuleVariablesAreVisibleAndPrivateToOneEvaluation) {
  Globals g = Globals::standard();
  g.freeze();
  for (int round = 0; round < 2; round++) {
    Evaluation ev(g);
    Value d = ev.heap().dict();
    ASSERT_TRUE(dict_put(d, ev.heap().str("k"), Value::integer(1)));
    ev.define("input", d);
    ev.define("output", Value::none());
    ev.define("map", Value::integer(round));
    std::string error;
    ASSERT_TRUE(ev.parse("r = input['k'] + map\ninput = None\nr", "expression",
                         syntax::Dialect::kit(), &error))
        << error;
    Value v;
    ASSERT_TRUE(ev.run(&v, &error)) << error;
    EXPECT_EQ(repr(v), std::to_string(1 + round));
  }
}

TEST(Embedding, ValuesBuiltInCppAreSeenByTheModuleAndReadBack) {
  Globals g = Globals::standard();
  g.freeze();
  Evaluation ev(g);
  Heap& h = ev.heap();
  Value input = h.dict();
  ASSERT_TRUE(dict_put(input, h.str("big"), h.big(BigInt(1) << 70)));
  ASSERT_TRUE(dict_put(input, h.str("pair"), h.tuple({Value::boolean(true), Value::real(0.5)})));
  ASSERT_TRUE(dict_put(input, h.str("xs"), h.list({Value::integer(1), Value::none()})));
  EXPECT_FALSE(dict_put(input, h.list(), Value::none()));
  ev.define("input", input);
  std::string error;
  ASSERT_TRUE(
      ev.parse("[type(input['big']), input['big'] // 2, input['pair'], input['xs'], {'k': 1}]",
               "expression", syntax::Dialect::kit(), &error));
  Value v;
  ASSERT_TRUE(ev.run(&v, &error)) << error;
  ASSERT_EQ(v.tag, Tag::List);
  const auto& items = as_list(v)->items;
  EXPECT_EQ(sv(items[0]), "int");
  int64_t small;
  EXPECT_FALSE(as_int64(items[1], &small));
  EXPECT_EQ(to_big(items[1]), BigInt(1) << 69);
  EXPECT_EQ(items[2].tag, Tag::Tuple);
  EXPECT_EQ(repr(items[3]), "[1, None]");
  std::vector<std::string> keys;
  dict_for_each(items[4],
                [&](Value k, Value val) { keys.push_back(std::string(sv(k)) + "=" + repr(val)); });
  EXPECT_EQ(keys, std::vector<std::string>{"k=1"});
}

TEST(Embedding, ErrorsWithoutPositionAreTheMessageAlone) {
  Globals g = Globals::standard();
  Evaluation ev(g);
  Value v;
  std::string error;
  EXPECT_FALSE(ev.run(&v, &error));
  EXPECT_EQ(error, "no module parsed");
}

TEST(Embedding, NativeFunctionsReplaceBuiltins) {
  Globals g = Globals::standard();
  g.add_native("len", "x, /", " Doc.", [](Thread&, Args&) { return Value::integer(42); });
  g.freeze();
  Evaluation ev(g);
  std::string error;
  ASSERT_TRUE(ev.parse("len([])", "expression", syntax::Dialect::kit(), &error));
  Value v;
  ASSERT_TRUE(ev.run(&v, &error)) << error;
  EXPECT_EQ(repr(v), "42");
}

TEST(Diagnostics, RuntimeErrorsRenderTracebackMessageAndSpan) {
  std::string err = run_source("def f(x):\n  return 1 // x\n\nf(0)\n");
  EXPECT_EQ(err,
            "Traceback (most recent call last):\n"
            "  * expression:4, in <module>\n"
            "      f(0)\n"
            "error: integer division by zero\n"
            " --> expression:2:10\n"
            "  |\n"
            "2 |   return 1 // x\n"
            "  |          ^^^^^^\n"
            "  |\n");
  // At top level there is no traceback.
  std::string top = run_source("x = 1\ny = x + 'a'\n");
  EXPECT_EQ(top.rfind("error: unknown binary op: int + string\n", 0), 0u) << top;
  EXPECT_NE(top.find("expression:2:5"), std::string::npos) << top;
  EXPECT_EQ(top.back(), '\n');
}

TEST(Diagnostics, UndefinedNamesAndLoadFailWhenRun) {
  EXPECT_NE(run_source("print('x')").find("print"), std::string::npos);
  EXPECT_NE(run_source("load('lib', 'x')").find("lib"), std::string::npos);
}

TEST(Robustness, RecursionStopsAtTheFrameLimit) {
  std::string err = run_source("def f(n):\n  return f(n)\nf(1)\n");
  EXPECT_NE(err.find("call stack"), std::string::npos) << err;
  std::string mutual = run_source("def a(n):\n  return b(n)\ndef b(n):\n  return a(n)\na(1)\n");
  EXPECT_NE(mutual.find("call stack"), std::string::npos);
}

TEST(Robustness, TallExpressionsInEveryFrameStayWithinTheNativeStack) {
  std::string body = "f(n - 1)";
  for (int i = 0; i < 150; i++) body = "(1 + " + body + ")";
  std::string src = "def f(n):\n  return 0 if n == 0 else " + body + "\nf(48)\n";
  std::string err = run_source(src);
  EXPECT_TRUE(err.empty() || err.find("call stack") != std::string::npos) << err;
}

TEST(Robustness, ASmallThreadStackBoundsRecursionToo) {
  std::string body = "f(n - 1)";
  for (int i = 0; i < 100; i++) body = "(1 + " + body + ")";
  static std::string src;
  src = "def f(n):\n  return 0 if n == 0 else " + body + "\nf(48)\n";
  static std::string err;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 1 << 20);
  pthread_t th;
  ASSERT_EQ(pthread_create(
                &th, &attr,
                [](void*) -> void* {
                  err = run_source(src);
                  return nullptr;
                },
                nullptr),
            0);
  pthread_join(th, nullptr);
  pthread_attr_destroy(&attr);
  // Done, or refused by the call budget or by the stack check before the stack
  // runs out (which happens first depends on the build's frame sizes).
  EXPECT_TRUE(err.empty() || err.find("call stack") != std::string::npos ||
              err.find("recursion limit exceeded") != std::string::npos)
      << err;
}

TEST(Robustness, CancellationStopsARunawayLoop) {
  Globals g = Globals::standard();
  Evaluation ev(g);
  int polls = 0;
  ev.set_cancel_check([&] { return ++polls > 3; });
  std::string error;
  ASSERT_TRUE(ev.parse("x = 0\nfor i in range(1 << 40):\n  x += i\n", "expression",
                       syntax::Dialect::kit(), &error));
  Value v;
  EXPECT_FALSE(ev.run(&v, &error));
  EXPECT_NE(error.find("cancelled"), std::string::npos) << error;
}

// CPU time of the calling thread in milliseconds: the work done, whatever
// else the machine is running.
double thread_cpu_ms() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Runs src with a cancel check that says stop once `after_ms` of work has
// been done; reports how much more work run() did past that moment.
struct Stopped {
  double overshoot_ms;
  Failure failure;
  std::string error;
};

Stopped run_until(const std::string& src, double after_ms) {
  Evaluation ev(test_globals());
  std::string error;
  EXPECT_TRUE(ev.parse(src, "expression", syntax::Dialect::kit(), &error)) << error;
  double deadline = thread_cpu_ms() + after_ms;
  ev.set_cancel_check([&] { return thread_cpu_ms() >= deadline; });
  Value v;
  bool ok = ev.run(&v, &error);
  return {thread_cpu_ms() - deadline, ok ? Failure::None : ev.failure(), error};
}

// Runs src with `s` and `w` defined as the given texts and a cancel check that
// never stops; the number of polls measures the work done, without timing.
struct Polled {
  int polls;
  std::string result;  // repr of the value
};

Polled run_polled(const std::string& src, const std::string& s, const std::string& w = "") {
  Evaluation ev(test_globals());
  ev.define("s", ev.heap().str(s));
  ev.define("w", ev.heap().str(w));
  std::string error;
  EXPECT_TRUE(ev.parse(src, "expression", syntax::Dialect::kit(), &error)) << error;
  int polls = 0;
  ev.set_cancel_check([&] { return ++polls < 0; });
  Value v;
  EXPECT_TRUE(ev.run(&v, &error)) << src << "\n" << error;
  return {polls, repr(v)};
}

TEST(Cancellation, StopsSoonAfterTheCheckSaysSoInsideLongOperations) {
  // Each would run for seconds or forever; each stops within the bound.
  const char* cases[] = {
      "for i in range(1 << 40):\n  pass",
      "[0 for i in range(1 << 40) if False]",
      "x = list(range(1 << 24))\nfor _ in range(300):\n  -1 in x",
      "x = list(range(1 << 22))\nfor _ in range(100):\n  sorted(x, reverse = True)",
      "x = [[1, 2, 3]] * (1 << 22)\ny = [[1, 2, 3]] * (1 << 22)\nfor _ in range(100):\n  x == y",
      "x = list(range(1 << 22))\nfor _ in range(100):\n  x.index(x[-1])",
      "x = list(range(1 << 22))\nfor _ in range(10000):\n  x.insert(0, 1)\n  x.pop(0)",
      // Shared parts: a walk over x visits 2**60 elements.
      "x = ()\nfor _ in range(60):\n  x = (x, x)\n{x: 1}",
      "x = []\ny = []\nfor _ in range(60):\n  x = [x, x]\n  y = [y, y]\nx == y",
      "x = []\nfor _ in range(60):\n  x = [x, x]\nstr(x)",
      "s = 'a' * (1 << 26)\nfor _ in range(100):\n  s.find('b')",
      "s = 'a' * (1 << 26)\nfor _ in range(100):\n  s.rfind('ba')",
      "s = 'ab' * (1 << 25)\nfor _ in range(100):\n  s.count('ba')",
      "s = 'a' * (1 << 26)\nt = s + ''\nfor _ in range(100):\n  s == t",
      "s = 'a' * (1 << 26)\nfor _ in range(100):\n  'b' in s",
      "s = 'a' * (1 << 26)\nfor _ in range(100):\n  s.replace('a', 'b', 1)",
      // Garbage by the hundred megabytes, reclaimed as it goes.
      "[i for i in range(1 << 40)]",
      "x = {}\nfor i in range(1 << 40):\n  x[i] = i",
      "s = ','.join(['ab'] * (1 << 20))\nfor _ in range(100):\n  s.split(',')",
      "x = list(range(1 << 22))\nfor _ in range(100):\n  str(x)",
      "s = 'x' * (1 << 26)\nfor _ in range(100):\n  s.upper()",
      "s = '\u00e9' * (1 << 25)\nfor _ in range(100):\n  s.lower()",
      "s = '\u00e9' * (1 << 25)\nfor _ in range(100):\n  s.title()",
      // A sigma's context, looked for past 64 MiB of accents.
      "s = 'A\u03a3' + '\u0301' * (1 << 25)\nfor _ in range(100):\n  s.lower()",
      "s = '\u00e9' + 'x' * (1 << 26)\nfor _ in range(100):\n  s.title()",
      // Walks that keep nothing.
      "max(range(1 << 40))",
      "min(range(1 << 40), key = abs)",
  };
  for (const char* src : cases) {
    Stopped r = run_until(src, 200);
    EXPECT_EQ(r.failure, Failure::Cancelled) << src << "\n" << r.error;
    EXPECT_LT(r.overshoot_ms, 100.0) << src;
    EXPECT_NE(r.error.find("evaluation cancelled"), std::string::npos) << r.error;
  }
}

TEST(Cancellation, WalksOverALongStringReachTheCheck) {
  // Strings the module has not measured yet: every walk over their 2^24 code
  // points (counting, the offset table, white space, line breaks) polls the
  // check many times on its way.
  std::string wide, spaces;
  for (int i = 0; i < (1 << 24); i++) {
    wide += "\u00e9";
    spaces += "\u3000";
  }
  const char* cases[] = {"len(w)",    "w[-2]",          "w[1:-1]",
                         "w[::-1]",   "w.find('x', 1)", "w.count('', 3)",
                         "w.split()", "w.splitlines()", "w.rfind('x', 0, -1)",
                         "s.split()", "s.rsplit()",     "s.strip()"};
  for (const char* src : cases) EXPECT_GE(run_polled(src, spaces, wide).polls, 32) << src;
}

TEST(Cancellation, OnceStoppedEveryLaterCheckStopsToo) {
  // A native that catches errors does not catch the cancellation.
  Stopped r =
      run_until("def spin():\n  for i in range(1 << 40):\n    pass\nassert_fails(spin, 'x')\n", 20);
  EXPECT_EQ(r.failure, Failure::Cancelled) << r.error;
  EXPECT_LT(r.overshoot_ms, 100.0);
}

// Resident memory of the process, in bytes.
size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

TEST(Memory, TemporariesOfALongLoopAreReclaimedAsItRuns) {
  // Two-element lists by the million: over a gigabyte for ten million if
  // none were freed. The sanitized build, ten times slower, runs a tenth.
#ifdef __SANITIZE_ADDRESS__
  const std::string n = "1000000";
#else
  const std::string n = "10000000";
#endif
  Evaluation ev(test_globals());
  std::string error;
  ASSERT_TRUE(ev.parse(
      "def f():\n  n = 0\n  for i in range(" + n + "):\n    n += len([i, i])\n  return n\nf()",
      "expression", syntax::Dialect::kit(), &error));
  size_t before = resident_bytes(), most = before;
  ev.set_cancel_check([&] {
    most = std::max(most, resident_bytes());
    return false;
  });
  Value v;
  ASSERT_TRUE(ev.run(&v, &error)) << error;
  EXPECT_EQ(repr(v), std::to_string(2 * std::stoll(n)));
  EXPECT_LT(ev.memory_peak(), size_t(64) << 20);
#ifndef __SANITIZE_ADDRESS__  // its quarantine holds freed blocks back on purpose
  EXPECT_LT(most - before, size_t(64) << 20);
#endif
}

TEST(Memory, NeedingMoreThanTheBudgetEndsTheRun) {
  // Under a 16 MiB budget each of these needs far more; each ends with the
  // memory failure, not with the process.
  const char* cases[] = {
      "s = 'ab'\nfor i in range(64):\n  s = s + s",
      "list(range(1 << 40))",
      "[i for i in range(1 << 40)]",
      "{i: i for i in range(1 << 40)}",
      "x = []\nfor i in range(1 << 40):\n  x.append(i)",
      "x = []\nfor i in range(1 << 40):\n  x += [str(i)]",
      "'x' * (1 << 27)",
      "[0] * (1 << 24)",
      "str([list(range(1 << 10))] * (1 << 12))",
      "'{0}{0}{0}{0}'.format('x' * (1 << 22))",
      "'-'.join(['x' * (1 << 20)] * 100)",
      "('x' * (1 << 22)).replace('', 'yyyy')",
      "('ab' * (1 << 20)).split('a')",
  };
  for (const char* src : cases) {
    Evaluation ev(test_globals());
    ev.set_memory_limit(size_t(16) << 20);
    std::string error;
    ASSERT_TRUE(ev.parse(src, "expression", syntax::Dialect::kit(), &error)) << error;
    Value v;
    EXPECT_FALSE(ev.run(&v, &error)) << src;
    EXPECT_EQ(ev.failure(), Failure::Memory) << src << "\n" << error;
    EXPECT_NE(
        error.find("out of memory: the evaluation needs more than its budget of 16777216 bytes"),
        std::string::npos)
        << error;
  }
}

TEST(Memory, WalksOverAnIterableHoldOnlyWhatTheyKeep) {
  // Under a 16 MiB budget: a copy of any of these ranges would need 64 MiB.
  const std::pair<const char*, const char*> cases[] = {
      {"len(zip([1], range(1 << 40)))", "1"},
      {"zip(range(2), range(1 << 40), 'ab'.elems())", "[(0, 0, \"a\"), (1, 1, \"b\")]"},
      {"dict(zip(range(2), range(1 << 40)))", "{0: 0, 1: 1}"},
      {"max(range(1 << 22))", "4194303"},
      {"min(range(5, 1 << 22))", "5"},
      {"min(range(-(1 << 21), 1 << 21), key = abs)", "0"},
  };
  for (const auto& [src, want] : cases) {
    Evaluation ev(test_globals());
    ev.set_memory_limit(size_t(16) << 20);
    std::string error;
    ASSERT_TRUE(ev.parse(src, "expression", syntax::Dialect::kit(), &error)) << error;
    Value v;
    ASSERT_TRUE(ev.run(&v, &error)) << src << "\n" << error;
    EXPECT_EQ(repr(v), want) << src;
  }
}

TEST(Memory, GarbageDoesNotCountAgainstTheBudget) {
  // Many times the budget made in total, never more than a part reachable;
  // in the second, what stays reachable takes most of the budget.
  const char* cases[] = {
      "n = 0\nfor i in range(64):\n  s = str(i) * (1 << 23)\n  n += len(s)\nn",
      "kept = 'k' * (40 << 20)\nn = 0\nfor i in range(64):\n  s = str(i) * (1 << 21)\n"
      "  n += len(s)\nn",
  };
  for (const char* src : cases) {
    Evaluation ev(test_globals());
    ev.set_memory_limit(size_t(64) << 20);
    std::string error;
    ASSERT_TRUE(ev.parse(src, "expression", syntax::Dialect::kit(), &error));
    Value v;
    ASSERT_TRUE(ev.run(&v, &error)) << src << "\n" << error;
    EXPECT_LT(ev.memory_peak(), size_t(64) << 20);
  }
}

TEST(Memory, ValuesTheEmbedderHoldsSurviveCollections) {
  // A value defined and then replaced by the module, and a kept one that
  // the module never sees, are still whole after the run.
  Evaluation ev(test_globals());
  ev.set_collect_interval(0);
  Heap& h = ev.heap();
  Value input = h.list({h.str(std::string(100, 'a')), h.dict()});
  Value aside = h.tuple({h.str(std::string(100, 'b'))});
  ev.define("input", input);
  ev.keep(aside);
  std::string error;
  ASSERT_TRUE(ev.parse("input = None\n[str(i) for i in range(1000)][-1]", "expression",
                       syntax::Dialect::kit(), &error));
  Value v;
  ASSERT_TRUE(ev.run(&v, &error)) << error;
  EXPECT_EQ(repr(v), "\"999\"");
  EXPECT_EQ(sv(as_list(input)->items[0]), std::string(100, 'a'));
  EXPECT_EQ(sv(as_tuple(aside)->items[0]), std::string(100, 'b'));
}

// A long text of wide code points: 2,500 of them in 3,500 bytes.
std::string wide_text() {
  std::string text;
  for (int i = 0; i < 100; i++) text += "é日本語 héllo wörld, ça va? ";
  return text;
}

TEST(StringPositions, TheEndsAndUnboundedSearchesCountOnlyPastTheMiddleAndNeverIndex) {
  struct Case {
    const char* src;
    bool counted, indexed;  // whether s ends up counted, and with an offset table
  } cases[] = {
      {"[s[0], s[-1], s.find('wörld'), s.index('ça'), s.count('é'), s.startswith('é'),"
       " s.endswith('? '), s.startswith(('x', 'é日'))]",
       false, false},
      // A hit past the middle counts the whole string, which keeps its count.
      {"s.rfind('wörld')", true, false},
      {"s.rindex('é')", true, false},
      {"[s[1], s[-2], s[5:], s[:-3], s.find('wörld', 0), s.count('é', -10),"
       " s.endswith('? ', 0, len(s))]",
       true, false},
      {"s[1000]", true, true},
  };
  for (const Case& c : cases) {
    Evaluation ev(test_globals());
    Value s = ev.heap().str(wide_text());
    ev.define("s", s);
    std::string error;
    Value v;
    ASSERT_TRUE(ev.parse(c.src, "expression", syntax::Dialect::kit(), &error)) << error;
    ASSERT_TRUE(ev.run(&v, &error)) << error;
    EXPECT_EQ(as_str(s)->cps_ >= 0, c.counted) << c.src;
    EXPECT_EQ(as_str(s)->marks_ != nullptr, c.indexed) << c.src;
  }
}

TEST(StringPositions, RepeatedSearchesCountAStringOnce) {
  // 2,000 unbounded searches that hit near the end of an uncounted string of
  // 2^20 code points cost no more work than the same searches after len(s),
  // which counts it: the first search counts it, the others only the end.
  std::string wide, ascii;
  for (int i = 0; i < (1 << 20); i++) {
    wide += "\u00e9";
    ascii += 'a';
  }
  wide += "x\u00e9\u00e9";
  ascii += "xaa";
  const char* makes[] = {"t = s", "t = s.replace('x', 'x')", "t = ''.join([s, 'y'])",
                         "t = '%s!' % s"};
  const char* searches[] = {"find", "rfind", "index", "rindex"};
  for (const std::string* text : {&wide, &ascii}) {
    for (const char* make : makes) {
      for (const char* search : searches) {
        std::string loop = std::string("\ndef f():\n  n = 0\n  for i in range(2000):\n") +
                           "    n += t." + search + "('x')\n  return n\nf()";
        Polled cold = run_polled(make + loop, *text);
        Polled warm = run_polled(make + std::string("\nk = len(t)") + loop, *text);
        EXPECT_EQ(cold.result, warm.result) << make << loop;
        EXPECT_LE(cold.polls, warm.polls + 1) << make << loop;
      }
    }
  }
}

TEST(StringPositions, AStringMadeFromCountedOnesIsCountedWithoutAScan) {
  // s is long: counted by len(s) or not at all. What is made from it is
  // counted when s is, and otherwise left for a later need.
  const char* makes[] = {"s.replace('é', 'e')", "s.replace('', '日', 7)", "s.replace('x', 'y')",
                         "'é'.join([s, '😿', s])", "''.join([])",
                         "'%s|%s|%r|%s|%d%%é' % (s, 'é', 2.5, None, 5)",
                         "s + 'é'"};
  for (bool counted : {true, false}) {
    for (const char* make : makes) {
      Evaluation ev(test_globals());
      ev.define("s", ev.heap().str(wide_text()));
      std::string src = std::string(counted ? "n = len(s)\n" : "") + make;
      std::string error;
      ASSERT_TRUE(ev.parse(src, "expression", syntax::Dialect::kit(), &error)) << error;
      Value v;
      ASSERT_TRUE(ev.run(&v, &error)) << src << "\n" << error;
      const StringObj* t = as_str(v);
      if (counted || t->s.size() <= kShortBytes)
        EXPECT_EQ(t->cps_, static_cast<int64_t>(cp_count(t->s))) << src;
      else
        EXPECT_EQ(t->cps_, -1) << src;
    }
  }
}

TEST(StringPositions, APercentFormatWithAReprIsNotCountedInPassing) {
  // The count of s is known, but not that of a repr holding text: no scan
  // counts it for a count that may never be asked for.
  const char* makes[] = {"'%r' % s", "'%s|%r' % (s, 'é')", "'%s|%s' % (s, [1])"};
  for (const char* make : makes) {
    Evaluation ev(test_globals());
    ev.define("s", ev.heap().str(wide_text()));
    std::string src = std::string("n = len(s)\n") + make;
    std::string error;
    ASSERT_TRUE(ev.parse(src, "expression", syntax::Dialect::kit(), &error)) << error;
    Value v;
    ASSERT_TRUE(ev.run(&v, &error)) << src << "\n" << error;
    EXPECT_EQ(as_str(v)->cps_, -1) << src;
  }
}

TEST(StringPositions, ALiteralIsCountedAndIndexedOnceForEveryEvaluationOfIt) {
  Evaluation ev(test_globals());
  std::string error;
  std::string src = "def f():\n  return '" + wide_text() + "'\nn = len(f())\nf()[1000]\nf()";
  ASSERT_TRUE(ev.parse(src, "expression", syntax::Dialect::kit(), &error)) << error;
  Value v;
  ASSERT_TRUE(ev.run(&v, &error)) << error;
  ASSERT_EQ(v.tag, Tag::String);
  EXPECT_EQ(as_str(v)->cps_, 2500);
  EXPECT_NE(as_str(v)->marks_, nullptr);
}

TEST(Robustness, CyclicValuesPrintAndFailToCompare) {
  EXPECT_EQ(eval_repr("x = [1]\nx.append(x)\nstr(x)"), "\"[1, [...]]\"");
  EXPECT_EQ(eval_repr("d = {}\nd['k'] = d\nstr(d)"), "\"{\\\"k\\\": {...}}\"");
  EXPECT_NE(eval_repr("x = [1]\nx.append(x)\nx == x").find("maximum recursion"), std::string::npos);
}

TEST(Robustness, DeeplyNestedValuesFailInsteadOfOverflowing) {
  std::string src = "x = []\nfor i in range(100000):\n  x = [x]\n";
  EXPECT_NE(eval_repr(src + "str(x)").find("nested too deeply"), std::string::npos);
  EXPECT_NE(eval_repr(src + "x == x").find("maximum recursion"), std::string::npos);
  EXPECT_NE(
      eval_repr("t = ()\nfor i in range(100000):\n  t = (t,)\n{t: 1}").find("nested too deeply"),
      std::string::npos);
}

// The value of a module, run to completion, for the walks below.
struct Result {
  Evaluation ev{test_globals()};
  Value v;
  explicit Result(const std::string& src) {
    std::string error;
    EXPECT_TRUE(ev.parse(src, "expression", syntax::Dialect::kit(), &error)) << error;
    EXPECT_TRUE(ev.run(&v, &error)) << error;
  }
};

// What each public walk says of v: its text, or "error: " and the message.
std::vector<std::string> walk_all(Value v) {
  std::string text, error;
  bool same = false;
  int order = 0;
  uint64_t h = 0;
  std::vector<std::string> out;
  auto show = [&](bool ok, auto shown) { out.push_back(ok ? shown() : "error: " + error); };
  show(repr(v, &text, &error), [&] { return text; });
  show(str(v, &text, &error), [&] { return text; });
  show(equal(v, v, &same, &error), [&] { return std::string(same ? "equal" : "unequal"); });
  show(compare(v, v, &order, &error), [&] { return std::to_string(order); });
  show(hash(v, &h, &error), [&] { return std::string("hashed"); });
  return out;
}

TEST(PublicWalks, DeepOrSelfContainingResultsAreErrors) {
  const std::string deep_list = "x = []\nfor i in range(2000):\n  x = [x]\nx";
  const std::string deep_tuple = "t = ()\nfor i in range(2000):\n  t = (t,)\nt";
  const std::string deep_dict = "d = {}\nfor i in range(2000):\n  d = {'k': d}\nd";
  const std::string nested = "too deeply";
  const std::string recursion = "maximum recursion depth";
  struct Case {
    std::string src;
    std::vector<std::string> want;  // repr, str, equal, compare, hash
  } cases[] = {
      {deep_list, {nested, nested, recursion, recursion, "unhashable type: list"}},
      {deep_tuple, {nested, nested, recursion, recursion, nested}},
      {deep_dict, {nested, nested, recursion, "dict < dict not implemented", "unhashable"}},
      {"x = [1]\nx.append(x)\nx",
       {"[1, [...]]", "[1, [...]]", recursion, recursion, "unhashable type: list"}},
      {"(1, [2, 'a'])", {"(1, [2, \"a\"])", "(1, [2, \"a\"])", "equal", "0", "unhashable"}},
  };
  for (auto& c : cases) {
    Result r(c.src);
    std::vector<std::string> got = walk_all(r.v);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); i++)
      EXPECT_NE(got[i].find(c.want[i]), std::string::npos)
          << c.src << "\nwalk " << i << ": " << got[i] << "\nwant " << c.want[i];
  }
}

TEST(PublicWalks, ASmallThreadStackEndsADeepWalkWithAnError) {
  static Result* r;
  Result deep("x = []\nfor i in range(990):\n  x = [x]\nx");
  r = &deep;
  static std::vector<std::string> got;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 << 10);
  pthread_t th;
  ASSERT_EQ(pthread_create(
                &th, &attr,
                [](void*) -> void* {
                  got = walk_all(r->v);
                  return nullptr;
                },
                nullptr),
            0);
  pthread_join(th, nullptr);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(got.size(), 5u);
  for (size_t i = 0; i < 4; i++)
    EXPECT_TRUE(got[i].rfind("error: ", 0) == std::string::npos ||
                got[i].find("nested too deeply") != std::string::npos ||
                got[i].find("maximum recursion") != std::string::npos)
        << got[i];
}

}  // namespace
}  // namespace starlark
