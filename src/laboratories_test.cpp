// Laboratory images read from JSON text (images are only read buffered),
// written back, and validated rule by rule.
#include "laboratories.h"

#include <gtest/gtest.h>

#include "serde/codec.h"
#include "serde/json_parse.h"

namespace kestrune::laboratories {
namespace {

// The compact JSON written back, or the reading error.
std::string round_trip(std::string_view json) {
  // The text must be valid JSON; EXPECT_TRUE records a failure but does not return.
  auto tree = serde::parse_json(json);
  EXPECT_TRUE(tree) << json;
  LaboratoryImage image;
  serde::ReadState st;
  // Reading failures come back as text prefixed with "error: ", so one expected string per case
  // covers both outcomes.
  if (!serde::read_value(*tree, image, st)) return "error: " + st.error;
  // Index 0 is the inline alternative by its place in the variant, so the prefix shows which form
  // the union chose before the written JSON.
  return (image.value.index() == 0 ? "inline " : "registry ") + serde::to_json(image);
}

// Inline is tried first, so a mapping with `containerfile` reads as inline and its registry keys
// are dropped. Registry values are not validated while reading, so "r" and "sha256:x" pass here. A
// null tag reads as absent and is left out when written. Arrays are read by position.
TEST(LaboratoryImage, ReadsInlineFirstThenRegistry) {
  // The union's own text, which replaces the registry form's specific reasons, such as both pin
  // keys or neither being set.
  constexpr const char* kNoMatch =
      "error: data did not match any variant of untagged enum LaboratoryImage";
  struct Case {
    const char* json;
    const char* expected;
  } cases[] = {
      {R"({"containerfile":"FROM x"})", R"(inline {"containerfile":"FROM x"})"},
      {R"({"registry":"r.io","name":"n","tag":"t","containerfile":"FROM x"})",
       R"(inline {"containerfile":"FROM x"})"},
      {R"({"tag":"stable","name":"team/lab","registry":"registry.local"})",
       R"(registry {"registry":"registry.local","name":"team/lab","tag":"stable"})"},
      {R"({"registry":"r","name":"n","tag":null,"digest":"sha256:x"})",
       R"(registry {"registry":"r","name":"n","digest":"sha256:x"})"},
      {R"(["FROM x"])", R"(inline {"containerfile":"FROM x"})"},
      {R"(["r","n",null,"d"])", R"(registry {"registry":"r","name":"n","digest":"d"})"},
      {R"({"registry":"r","name":"n","tag":"t","digest":"d"})", kNoMatch},
      {R"({"registry":"r","name":"n"})", kNoMatch},
      {R"({"registry":"r","name":"n","tag":null,"digest":null})", kNoMatch},
      {R"(["r","n","t","d"])", kNoMatch},
      {R"({"registry":"r","tag":"t"})", kNoMatch},
      {R"({"containerfile":5})", kNoMatch},
      {R"("FROM x")", kNoMatch},
  };
  for (const Case& c : cases) EXPECT_EQ(round_trip(c.json), c.expected) << c.json;
}

// The registry form's own texts, which the union hides.
TEST(LaboratoryImage, RegistryPinNeedsExactlyOneKey) {
  // Reading the registry form directly, not through the union, exposes the texts that read_check
  // and the field reader produce.
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"registry":"r","name":"n"})", "one of `tag` / `digest` is required"},
      {R"({"registry":"r","name":"n","tag":"t","digest":"d"})",
       "`tag` and `digest` are mutually exclusive"},
      {R"(["r","n","t","d"])", "`tag` and `digest` are mutually exclusive"},
      {R"({"name":"n","tag":"t"})", "missing field `registry`"},
  };
  for (const Case& c : cases) {
    RegistryLaboratoryImage image;
    serde::ReadState st;
    // Every case here is valid JSON, so the parsed tree is dereferenced directly.
    EXPECT_FALSE(serde::read_value(*serde::parse_json(c.json), image, st)) << c.json;
    EXPECT_EQ(st.error, c.error) << c.json;
  }
}

// Goes through LaboratoryImage so the variant dispatch is covered too. Limits are in bytes: the
// three Unicode blanks take 2, 3 and 3 bytes and are all White_Space, and 16384 bytes is the
// largest size accepted.
TEST(LaboratoryImage, InlineValidation) {
  struct Case {
    std::string containerfile;
    std::optional<std::string> error;
  } cases[] = {
      {"FROM debian", std::nullopt},
      {"", "containerfile must not be empty"},
      {" \t\r\n \n", "containerfile must not be empty"},
      {"\u00a0\u3000\u2028", "containerfile must not be empty"},  // Unicode blanks count too
      {"\u200b", std::nullopt},  // zero-width space is no white space
      {std::string(16384, 'x'), std::nullopt},
      {std::string(16385, 'x'),
       "containerfile is 16385 bytes; max 16384 (it rides the container label on podman's argv)"},
      {std::string(16385, ' '), "containerfile must not be empty"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LaboratoryImage{InlineLaboratoryImage{c.containerfile}}.validate(), c.error)
        << c.containerfile.substr(0, 20);
  }
}

TEST(LaboratoryImage, RegistryValidation) {
  // A 64-digit lowercase digest body; its substr(1) gives 63 digits and an appended 'a' gives 65,
  // and both of those fail.
  const std::string hex(64, 'a');
  // Upper-case hex digits are accepted after the algorithm, unlike an upper-case algorithm name.
  const std::string upper_hex(64, 'F');
  // These lambdas rebuild each message apart from the msg namespace, so any change to a message's
  // text must be repeated here.
  auto host = [](std::string r) {
    return "registry '" + r +
           "': host must be lowercase alphanumerics with interior '.', '_' or '-'";
  };
  auto port = [](std::string r) { return "registry '" + r + "': port must be digits after ':'"; };
  auto component = [](std::string n, std::string c) {
    return "name '" + n + "': component '" + c +
           "' must be lowercase alphanumerics with interior '.', '_' or '-'";
  };
  // The tag cases probe the 128-byte cap: "X" plus 127 dots is exactly 128 bytes and passes, while
  // 129 letters fail.
  auto tag = [](std::string t) {
    return "tag '" + t + "': expected [A-Za-z0-9_][A-Za-z0-9._-]{0,127}";
  };
  auto digest = [](std::string d) {
    return "digest '" + d + "': expected '<algorithm>:<64 hex>' (e.g. sha256:\u2026)";
  };
  using R = RegistryLaboratoryImage;
  // The last two cases check order. With a bad registry, name and tag, the expected text is
  // whatever another image with the same registry produces. With a good registry, the name's
  // component error wins over the bad tag.
  struct Case {
    R image;
    std::optional<std::string> error;
  } cases[] = {
      {R::with_tag("registry.local", "team/lab", "stable"), std::nullopt},
      {R::with_tag("localhost", "lab", "latest"), std::nullopt},
      {R::with_tag("localhost:5000", "lab", "latest"), std::nullopt},
      {R::with_tag("registry:5000", "lab", "latest"), std::nullopt},
      {R::with_tag("my-registry.example_1.io", "a.b/c_d/e-f", "release-1.2"), std::nullopt},
      {R::with_tag("registry", "lab", "latest"),
       "registry 'registry' is not a fully-qualified image host \u2014 expected a domain (e.g. "
       "docker.io), a "
       "host:port, or localhost"},
      {R::with_tag("Registry.local", "lab", "x"), host("Registry.local")},
      {R::with_tag("", "lab", "x"), host("")},
      {R::with_tag(":5000", "lab", "x"), host(":5000")},
      {R::with_tag("my..registry.local", "lab", "x"), host("my..registry.local")},
      {R::with_tag(".registry.local", "lab", "x"), host(".registry.local")},
      {R::with_tag("registry.local-", "lab", "x"), host("registry.local-")},
      {R::with_tag("régistry.local", "lab", "x"), host("régistry.local")},
      {R::with_tag("registry.local:", "lab", "x"), port("registry.local:")},
      {R::with_tag("registry.local:50a", "lab", "x"), port("registry.local:50a")},
      {R::with_tag("registry.local:50:1", "lab", "x"), port("registry.local:50:1")},
      {R::with_tag("Bad:50a", "lab", "x"), port("Bad:50a")},  // the port is checked before the host
      {R::with_tag("r.io", "", "x"), "name must not be empty"},
      {R::with_tag("r.io", "team//lab", "x"), component("team//lab", "")},
      {R::with_tag("r.io", "/team", "x"), component("/team", "")},
      {R::with_tag("r.io", "team/", "x"), component("team/", "")},
      {R::with_tag("r.io", "Team/lab", "x"), component("Team/lab", "Team")},
      {R::with_tag("r.io", "team/l__ab", "x"), component("team/l__ab", "l__ab")},
      {R::with_tag("r.io", "n", "_x"), std::nullopt},
      {R::with_tag("r.io", "n", "X" + std::string(127, '.')), std::nullopt},
      {R::with_tag("r.io", "n", std::string(129, 'a')), tag(std::string(129, 'a'))},
      {R::with_tag("r.io", "n", ".hidden"), tag(".hidden")},
      {R::with_tag("r.io", "n", "-x"), tag("-x")},
      {R::with_tag("r.io", "n", ""), tag("")},
      {R::with_tag("r.io", "n", "v1+build"), tag("v1+build")},
      {R::with_digest("r.io", "n", "sha256:" + hex), std::nullopt},
      {R::with_digest("r.io", "n", "sha256:" + upper_hex), std::nullopt},
      {R::with_digest("r.io", "n", "sha256:" + hex.substr(1)), digest("sha256:" + hex.substr(1))},
      {R::with_digest("r.io", "n", "sha256:" + hex + "a"), digest("sha256:" + hex + "a")},
      {R::with_digest("r.io", "n", ":" + hex), digest(":" + hex)},
      {R::with_digest("r.io", "n", "SHA256:" + hex), digest("SHA256:" + hex)},
      {R::with_digest("r.io", "n", "sha256" + hex), digest("sha256" + hex)},
      {R::with_digest("r.io", "n", "sha256:" + hex.substr(1) + "g"),
       digest("sha256:" + hex.substr(1) + "g")},
      // Rules run registry, name, pin: the first failure wins.
      {R::with_tag("registry", "Team", "+"), R::with_tag("registry", "lab", "x").validate()},
      {R::with_tag("r.io", "Team", "+"), component("Team", "Team")},
  };
  // Each image is wrapped in the union so validation passes through std::visit; the image's JSON
  // labels a failing case.
  for (const Case& c : cases) {
    EXPECT_EQ(LaboratoryImage{c.image}.validate(), c.error) << serde::to_json(c.image);
  }
}

// The defaulted comparisons look at the variant index first and then at the members. So the same
// string as a tag and as a digest differs, and an inline image differs from a registry image.
TEST(LaboratoryImage, EqualityComparesVariantAndPinKind) {
  using R = RegistryLaboratoryImage;
  EXPECT_EQ(LaboratoryImage{R::with_tag("r", "n", "x")},
            LaboratoryImage{R::with_tag("r", "n", "x")});
  EXPECT_NE(LaboratoryImage{R::with_tag("r", "n", "x")},
            LaboratoryImage{R::with_digest("r", "n", "x")});
  EXPECT_NE(LaboratoryImage{InlineLaboratoryImage{"x"}},
            LaboratoryImage{R::with_tag("r", "n", "x")});
}

}  // namespace
}  // namespace kestrune::laboratories
