// Remote paths read from JSON text (the buffered rules), written back as compact
// JSON, and their lookup keys.
#include "remote.h"

#include <gtest/gtest.h>

#include "serde/arbitrary.h"
#include "serde/codec.h"
#include "serde/json_parse.h"

namespace kestrune::remote {
namespace {

// The path's key, or the reading error's text.
std::string read_key(std::string_view json) {
  // The tree must parse; a failure is recorded without returning.
  auto tree = serde::parse_json(json);
  EXPECT_TRUE(tree) << json;
  RemotePath path;
  serde::ReadState st;
  // A read failure yields its error text with an "error: " prefix instead of a key.
  if (!serde::read_value(*tree, path, st)) return "error: " + st.error;
  return path.key();
}

// Key order in the input does not matter. Keys unknown to the chosen kind, such as `owner` on a
// mock, are ignored, and empty fields still give three separators. A '/' inside a field is copied
// unescaped, so the mock named "a/b" keys as "mock/a/b". Tags match case-sensitively. An integer
// tag picks a kind by index. An array holds the tag and then the fields, and its length errors
// count only the fields.
TEST(RemotePath, ReadsEachKindOrFailsWithItsText) {
  struct Case {
    const char* json;
    const char* expected;
  } cases[] = {
      {R"({"remote":"github","owner":"team","repository":"agents","commit":"5f3e2a1"})",
       "github/team/agents/5f3e2a1"},
      {R"({"commit":"5f3e2a1","owner":"team","remote":"client","repository":"agents"})",
       "client/team/agents/5f3e2a1"},
      {R"({"remote":"mock","name":"echo","owner":"team"})", "mock/echo"},
      {R"({"remote":"github","owner":"","repository":"","commit":""})", "github///"},
      {R"({"remote":"mock","name":"a/b"})", "mock/a/b"},
      // By position: tag index, then the fields in order.
      {R"({"remote":2,"name":"echo"})", "mock/echo"},
      {R"(["client","o","r","c"])", "client/o/r/c"},
      {R"(["mock","echo"])", "mock/echo"},
      {R"({"remote":"GitHub","owner":"team"})",
       "error: unknown variant `GitHub`, expected one of `github`, `client`, `mock`"},
      {R"({"owner":"team","repository":"agents","commit":"5f3e2a1"})",
       "error: missing field `remote`"},
      {R"({"remote":"github","commit":"5f3e2a1"})", "error: missing field `owner`"},
      {R"({"remote":"client","owner":"o","commit":"c"})", "error: missing field `repository`"},
      {R"({"remote":"github","owner":"o","repository":"r"})", "error: missing field `commit`"},
      {R"({"remote":"mock"})", "error: missing field `name`"},
      {R"({"remote":"mock","name":5})", "error: invalid type: integer `5`, expected a string"},
      {R"({"remote":3,"name":"x"})",
       "error: invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"({"remote":true,"name":"x"})",
       "error: invalid type: boolean `true`, expected variant identifier"},
      {R"("github")",
       "error: invalid type: string \"github\", expected internally tagged enum RemotePath"},
      {R"(["github","o","r"])",
       "error: invalid length 2, expected struct variant RemotePath::Github with 3 elements"},
      {R"(["client"])",
       "error: invalid length 0, expected struct variant RemotePath::Client with 3 elements"},
      {R"(["mock"])",
       "error: invalid length 0, expected struct variant RemotePath::Mock with 1 element"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_key(c.json), c.expected) << c.json;
}

// Writing emits `remote` first and then the fields in their declared order, whatever the input
// order. The ignored `owner` on a mock is not written back, a quote is escaped, "é" stays raw, and
// a newline is written as \n.
TEST(RemotePath, WritesTagFirstThenFieldsInOrder) {
  struct Case {
    const char* json;
    const char* written;
  } cases[] = {
      {R"({"commit":"5f3e2a1","repository":"agents","owner":"team","remote":"github"})",
       R"({"remote":"github","owner":"team","repository":"agents","commit":"5f3e2a1"})"},
      {R"({"name":"echo","remote":"mock","owner":"ignored"})",
       R"({"remote":"mock","name":"echo"})"},
      {R"({"remote":"client","owner":"a\"b","repository":"é","commit":"\n"})",
       R"({"remote":"client","owner":"a\"b","repository":"é","commit":"\n"})"},
  };
  for (const Case& c : cases) {
    RemotePath path;
    serde::ReadState st;
    ASSERT_TRUE(serde::read_value(*serde::parse_json(c.json), path, st)) << st.error;
    EXPECT_EQ(serde::to_json(path), c.written);
  }
}

TEST(RemotePath, RepeatedFieldFails) {
  using serde::Value;
  // The map is built as a value tree rather than parsed, so it holds `name` twice; the reader
  // rejects the repeat as a duplicate field.
  Value tree = Value::map({{Value::str("remote"), Value::str("mock")},
                           {Value::str("name"), Value::str("a")},
                           {Value::str("name"), Value::str("b")}});
  RemotePath path;
  serde::ReadState st;
  EXPECT_FALSE(serde::read_value(tree, path, st));
  EXPECT_EQ(st.error, "duplicate field `name`");
}

// A record that carries its path flat among its own keys.
struct Reference {
  std::string description;
  RemotePath path;
  static constexpr std::string_view kName = "Reference";
  // kFlatten reads the path from the outer object's own keys instead of from a nested `path`
  // object.
  static constexpr auto fields() {
    return std::tuple(serde::field<&Reference::description>("description"),
                      serde::field<&Reference::path>("path", serde::kFlatten));
  }
};

// Same, but the outer record claims `commit` for itself.
struct Claiming {
  // Because this field takes the `commit` key, the flattened path does not see it, and reading a
  // github object fails with `commit` missing.
  std::string commit;
  RemotePath path;
  static constexpr std::string_view kName = "Claiming";
  static constexpr auto fields() {
    return std::tuple(serde::field<&Claiming::commit>("commit"),
                      serde::field<&Claiming::path>("path", serde::kFlatten));
  }
};

// Keys left after the outer fields feed the flattened path, and keys neither side knows, like
// `extra`, are dropped. Writing puts the outer fields first and then the path, tag first. Errors
// from the path surface unchanged, and a missing `description` is reported even when the path
// reads.
TEST(RemotePath, FlattenedReadsLeftoverKeysAndWritesInPlace) {
  struct Case {
    const char* json;
    const char* expected;  // written back, or the error
  } cases[] = {
      {R"({"name":"echo","extra":1,"remote":"mock","description":"d"})",
       R"({"description":"d","remote":"mock","name":"echo"})"},
      {R"({"description":"d","remote":"client","owner":"o","repository":"r","commit":"c"})",
       R"({"description":"d","remote":"client","owner":"o","repository":"r","commit":"c"})"},
      {R"({"description":"d","name":"echo"})", "missing field `remote`"},
      {R"({"remote":"mock","name":"echo"})", "missing field `description`"},
      {R"({"description":"d","remote":"gitlab"})",
       "unknown variant `gitlab`, expected one of `github`, `client`, `mock`"},
  };
  for (const Case& c : cases) {
    Reference ref;
    serde::ReadState st;
    bool ok = serde::read_value(*serde::parse_json(c.json), ref, st);
    // Either the written JSON or the error text is compared, so one expected string covers both
    // outcomes.
    EXPECT_EQ(ok ? serde::to_json(ref) : st.error, c.expected) << c.json;
  }

  Claiming claiming;
  serde::ReadState st;
  EXPECT_FALSE(serde::read_value(
      *serde::parse_json(R"({"remote":"github","owner":"o","repository":"r","commit":"c"})"),
      claiming, st));
  EXPECT_EQ(st.error, "missing field `commit`");
}

TEST(RemotePath, OptionalReadsNullAsAbsent) {
  // Starts with a value, so the test shows that reading null clears it rather than merely leaving
  // it empty.
  std::optional<RemotePath> path = RemotePath{MockPath{"x"}};
  serde::ReadState st;
  ASSERT_TRUE(serde::read_value(serde::Value::null(), path, st));
  EXPECT_FALSE(path);
}

TEST(RemotePath, KindsDisplayAsTheirTags) {
  // display indexes union_info's tag list by the enum value, so the enum order and the tag order
  // must stay aligned.
  EXPECT_EQ(display(Remote::kGithub), "github");
  EXPECT_EQ(display(Remote::kClient), "client");
  EXPECT_EQ(display(Remote::kMock), "mock");
  // remote() casts the variant index, so ClientPath at index 1 maps to kClient.
  EXPECT_EQ((RemotePath{ClientPath{"o", "r", "c"}}.remote()), Remote::kClient);
}

TEST(RemotePath, EqualityNeedsTheSameKind) {
  const RemotePath github{GithubPath{"o", "r", "c"}};
  // The same fields in a different kind compare unequal because the variant indices differ.
  EXPECT_NE(github, (RemotePath{ClientPath{"o", "r", "c"}}));
  EXPECT_EQ(github, (RemotePath{GithubPath{"o", "r", "c"}}));
}

// Per the test name, the kind comes from a 32-bit draw split into thirds. The first two cases sit
// on either side of the github/client boundary and differ only in their first byte. Empty input
// yields github with empty fields, and strings come back empty once the given bytes run out.
TEST(RemotePath, RandomPicksAKindFromThirdsOfA32BitDraw) {
  using Bytes = std::vector<uint8_t>;
  struct Case {
    Bytes bytes;
    const char* json;
  } cases[] = {
      {{}, R"({"remote":"github","owner":"","repository":"","commit":""})"},
      {{0x55, 0x55, 0x55, 0x55, 'o', 0x01},
       R"({"remote":"github","owner":"o","repository":"","commit":""})"},
      {{0x56, 0x55, 0x55, 0x55}, R"({"remote":"client","owner":"","repository":"","commit":""})"},
      {{0xab, 0xaa, 0xaa, 0xaa, 'e', 'c', 'h', 'o', 0x04}, R"({"remote":"mock","name":"echo"})"},
      {{0xff, 0xff, 0xff, 0xff}, R"({"remote":"mock","name":""})"},
  };
  for (const Case& c : cases) {
    krandom::Builder b(c.bytes);
    EXPECT_EQ(serde::to_json(serde::arbitrary<RemotePath>(b)), c.json);
  }
}

}  // namespace
}  // namespace kestrune::remote
