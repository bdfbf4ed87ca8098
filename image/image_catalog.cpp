#include "image/image_catalog.h"

#include <climits>

#include "image/byte_source.h"
#include "image/compatibility.h"
#include "platform/directory.h"
#include "platform/low_file.h"
#include "platform/replace_file.h"
#include "platform/user_cache.h"

namespace qv {
namespace {

// Reads on up to and including the next line feed; returns whether one was found and
// leaves the bytes before it in `text`.
bool ReadToLineFeed(FileSource& src, std::string& text) {
  while (true) {
    size_t got = 0;
    const uint8_t* p = src.Peek(FileSource::kBufferSize, &got);
    if (got == 0) return false;
    for (size_t i = 0; i < got; ++i) {
      if (p[i] == '\n') {
        text.append(reinterpret_cast<const char*>(p), i);
        // The rest of the piece stays unread; the file is closed after this entry anyway.
        return true;
      }
    }
    text.append(reinterpret_cast<const char*>(p), got);
  }
}

// Skips to just behind the colon numbered `n` (from 1); false when the file ends first.
bool SkipToColon(FileSource& src, int n) {
  int seen = 0;
  while (true) {
    size_t got = 0;
    const uint8_t* p = src.Peek(1, &got);
    if (got == 0) return false;
    if (*p == ':' && ++seen == n) return true;
  }
}

}  // namespace

int CImageCatalog::NextEntry(std::string& out) {
  int h = LowOpen(m_strFileName, kLowReadOnly);
  if (h < 0) return kCatalogueNotFound;
  std::string entry;
  bool found;
  {
    FileSource src(h);
    found = m_nNext < INT_MAX && SkipToColon(src, m_nNext);
    if (found && ReadToLineFeed(src, entry)) {
      // The character in front of the line feed is taken for the carriage return.
      if (!entry.empty()) entry.pop_back();
    }
  }
  LowClose(h);
  if (!found) return kNoSuchEntry;
  // A name is a zero-terminated text to everyone who uses it.
  size_t zero = entry.find('\0');
  if (zero != std::string::npos) entry.resize(zero);
  out = std::move(entry);
  ++m_nNext;
  return kEntryRead;
}

int CImageCatalog::CheckCompatibility(const IdentityRecord& image,
                                      const IdentityRecord& device) const {
  return qv::CheckCompatibility(image, device);
}

std::string BuildCatalogueText(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    // A colon would open a second entry inside this one (the walk would then offer the
    // tail of the name as a file of its own); a line end would end it early.
    if (name.find_first_of(":\r\n") != std::string::npos) continue;
    text += ":";
    text += name;
    text += "\r\n";
  }
  return text.empty() ? std::string(kEmptyCatalogueText) : text;
}

std::string CatalogueTextForDirectory(const std::string& dir) {
  return BuildCatalogueText(FindFilesWithExtension(dir.empty() ? "." : dir, ".bin"));
}

namespace {

constexpr char kCacheSubdir[] = "/quorvel";

// FNV-1a, 64 bits: a short, stable, file-name-safe stand-in for a folder's path.
std::string PathHash(const std::string& path) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : path) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) text[i] = kHex[h & 0xf];
  return text;
}

}  // namespace

std::string CatalogueFilePath(const std::string& dir) {
  const std::string inFolder =
      dir.empty() ? kCatalogueFileName : (dir.back() == '/' ? dir : dir + "/") + kCatalogueFileName;
  if (CanReplaceFile(inFolder)) return inFolder;
  const std::string folder = CanonicalPath(dir);
  const std::string cache = UserCacheDir();
  if (folder.empty() || cache.empty()) return "";
  return cache + kCacheSubdir + "/Bin-" + PathHash(folder) + ".id";
}

bool WriteCatalogue(const std::string& dir) {
  const std::string text = CatalogueTextForDirectory(dir);
  const std::string path = CatalogueFilePath(dir);
  if (path.empty()) return false;
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(path.substr(0, slash))) {
    return false;
  }
  std::string error;
  return ReplaceWholeFile(path, text, FileAccess::kShared, error);
}

}  // namespace qv
