// The SHA-256 of files against the standard's test vectors (one of them longer than the
// pieces the file is read in), and the parsing of a digest given on the command line.
#include "platform/file_digest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qv {
namespace {

// A scratch folder of the test's own.
class Scratch {
 public:
  Scratch() {
    char tmpl[] = "/tmp/qv_digest_XXXXXX";
    if (::mkdtemp(tmpl) != nullptr) path_ = tmpl;
  }
  ~Scratch() {
    std::error_code ignored;
    // The overload with an error code does not throw for file system errors, which matters in a
    // destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string WriteText(const std::string& name, const std::string& text) const {
    // The stream is a temporary, closed at the end of this statement, so the content is in the
    // file before its path is returned. Binary mode keeps the bytes as given.
    std::ofstream(File(name), std::ios::binary) << text;
    return File(name);
  }

 private:
  std::string path_;
};

TEST(FileDigestTest, KnownVectors) {
  Scratch dir;
  const struct {
    std::string content;
    const char* sha256;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // The same name each round: opening the stream truncates the file, so no content of the round
    // before is left to be digested.
    const std::string path = dir.WriteText("f.bin", c.content);
    std::string error;
    const std::optional<FileDigest> d = DigestFile(path, error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->size, c.content.size());
    EXPECT_EQ(d->sha256, c.sha256) << c.content.size() << " bytes";
  }
}

TEST(FileDigestTest, MissingFileAndDirectoryFailWithTheReason) {
  Scratch dir;
  std::string error;
  EXPECT_FALSE(DigestFile(dir.File("none.bin"), error));
  EXPECT_NE(error.find("none.bin: No such file"), std::string::npos) << error;
  // Emptied so that the check for a reason below cannot pass on the message of the missing file.
  error.clear();
  // On Linux a folder can be opened for reading and fails only when it is read, so this covers an
  // error after a successful open.
  EXPECT_FALSE(DigestFile(dir.path(), error));
  EXPECT_FALSE(error.empty());
}

TEST(FileDigestTest, ParseSha256TakesSixtyFourHexDigitsInAnyCase) {
  const std::string lower = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_EQ(ParseSha256(lower), lower);
  EXPECT_EQ(ParseSha256("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"), lower);
  // In turn: empty, 63 digits, 65 digits, then two of the right length, 64 characters, with a
  // leading space and with a last character that is no hex digit.
  for (const std::string& bad : {std::string(), lower.substr(1), lower + "0", " " + lower.substr(1),
                                 lower.substr(1) + "g"}) {
    EXPECT_FALSE(ParseSha256(bad)) << "'" << bad << "'";
  }
}

}  // namespace
}  // namespace qv
