// NvBioSPI_VerifyBSP through the wrapper's export: a provider registered in
// the component registry, found by its path or through PATH, its file's
// SHA-1 compared as base64 text with what the application expects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "bioapi/uuid_text.h"
#include "platform/registry.h"
#include "tests/bioframework/cryptobridge_fixture.h"

namespace torven::testing {
namespace {

namespace registry = platform::registry;

// SHA-1 of "abc" in base64 (python3: base64.b64encode(hashlib.sha1(b"abc").digest())).
constexpr char kAbcDigest[] = "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=";

// Register files this id under its text form, and the lookup has to arrive at that same key from
// the raw bytes.
constexpr BioAPI_UUID kProvider = {0x5a, 0x1e, 0x00, 0x01, 0x22, 0x33, 0x44, 0x55,
                                   0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd};
// The other fifteen bytes are zero. No test registers this id, so looking it up finds no key.
constexpr BioAPI_UUID kUnregistered = {0x01};

// Sets PATH while it lives.
class ScopedSearchPath {
 public:
  explicit ScopedSearchPath(const std::string& value) {
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer be valid afterwards.
    if (const char* old = std::getenv("PATH")) old_ = old;
    ::setenv("PATH", value.c_str(), 1);
  }
  // A PATH that was unset before is removed again rather than left behind as an empty string.
  ~ScopedSearchPath() {
    if (old_) {
      ::setenv("PATH", old_->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }

 private:
  std::optional<std::string> old_;
};

class WrapperProviderFileTest : public WrapperTest {
 protected:
  // Calling it again overwrites "Path" under the same key, which lets one test point the provider
  // at a second file. A failed assertion leaves only this helper, not the test that called it.
  void Register(const std::string& path) {
    auto key = registry::Key::Create(registry::Hive::kLocalMachine,
                                     "SOFTWARE\\Nortavi\\BioAPI\\BSP\\" + bioapi::UuidToText(kProvider),
                                     registry::Access::kAll);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->SetString(std::string_view("Path"), path));
  }
  std::filesystem::path WriteFile(const std::string& relative, const std::string& contents) {
    const std::filesystem::path path = root() / relative;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the contents are on disk
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }
  BioAPI_RETURN VerifyBsp(const BioAPI_UUID* uuid, const char* digest) {
    return TORVEN_WRAPPER_EXPORT(*wrapper().module, NvBioSPI_VerifyBSP)(uuid, digest);
  }
};

TEST_F(WrapperProviderFileTest, TheFilesDigestIsComparedWithTheExpectedText) {
  LoadAs("Checker");
  Register(WriteFile("bsp/provider.dll", "abc").string());
  const std::string with_line_feed = std::string(kAbcDigest) + "\n";
  std::string other(kAbcDigest);
  // Changing 'q' to 'r' keeps the text valid base64 of the same length: the six bits go from 42 to
  // 43, and the first digest byte from 0xA9 to 0xAD.
  other[0] = 'r';
  // When both arguments are missing the result is the digest's error, so the digest text is
  // checked ahead of the uuid.
  const struct {
    const char* name;
    const BioAPI_UUID* uuid;
    const char* digest;
    BioAPI_RETURN expected;
  } cases[] = {
      {"the file's digest", &kProvider, kAbcDigest, 0},
      {"with the encoder's line feed", &kProvider, with_line_feed.c_str(), 0x08000810},
      {"another digest", &kProvider, other.c_str(), 0x08000810},
      {"empty text", &kProvider, "", 0x08000810},
      {"missing text", &kProvider, nullptr, 0x08000810},
      {"missing text before missing uuid", nullptr, nullptr, 0x08000810},
      {"missing uuid", nullptr, kAbcDigest, 0x0800081E},
      {"unregistered uuid", &kUnregistered, kAbcDigest, 0x0800081E},
  };
  for (const auto& c : cases) EXPECT_EQ(VerifyBsp(c.uuid, c.digest), c.expected) << c.name;
  // Text far longer than the 28 characters of a digest is reported as an ordinary mismatch.
  EXPECT_EQ(VerifyBsp(&kProvider, std::string(256, 'a').c_str()), 0x08000810u);
}

TEST_F(WrapperProviderFileTest, ABareFileNameIsFoundInTheFirstFolderOfPathThatHoldsIt) {
  LoadAs("Checker");
  // The folder "first" is never created, so the search must step over a missing folder. "third"
  // holds other contents, so a match proves that "second" was used.
  WriteFile("second/provider.dll", "abc");
  WriteFile("third/provider.dll", "not abc");
  Register("provider.dll");
  {
    ScopedSearchPath path((root() / "first").string() + ":" + (root() / "second").string() + ":" +
                          (root() / "third").string());
    EXPECT_EQ(VerifyBsp(&kProvider, kAbcDigest), 0u);
  }
  {
    // The file still exists in "second", but PATH no longer names that folder. The result is the
    // same code as for an unregistered uuid.
    ScopedSearchPath path((root() / "first").string());
    EXPECT_EQ(VerifyBsp(&kProvider, kAbcDigest), 0x0800081Eu);
  }
}

TEST_F(WrapperProviderFileTest, AnEmptyOrMissingFileIsReported) {
  LoadAs("Checker");
  Register(WriteFile("bsp/empty.dll", "").string());
  EXPECT_EQ(VerifyBsp(&kProvider, kAbcDigest), 0x08000807u);
  // The folder "bsp" exists from the step above, so only the file is missing. That has its own
  // code, distinct from that of an empty file.
  Register((root() / "bsp" / "gone.dll").string());
  EXPECT_EQ(VerifyBsp(&kProvider, kAbcDigest), 0x0800081Eu);
}

}  // namespace
}  // namespace torven::testing
