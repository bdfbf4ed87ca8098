// The image catalogue "Bin.id": the names of the image files of the working directory, one
// entry after each colon, and the reader that walks it one entry at a time.
//
// A CImageCatalog lives on the stack of one handler; it keeps only the number of the next
// entry and opens, scans and closes the file at every call. Single-threaded.
#pragma once

#include <string>
#include <vector>

#include "image/identity_record.h"

namespace qv {

constexpr char kCatalogueFileName[] = "Bin.id";
// The catalogue's text when the directory holds no image: one entry naming no real file.
constexpr char kEmptyCatalogueText[] = ":Brannek.bin";

constexpr int kEntryRead = 0;
constexpr int kNoSuchEntry = 7;
constexpr int kCatalogueNotFound = 8;

class CImageCatalog {
 public:
  // Reads "Bin.id" of the current directory.
  CImageCatalog() : CImageCatalog(kCatalogueFileName) {}
  // Reads the catalogue file at `fileName`.
  explicit CImageCatalog(std::string fileName) : m_strFileName(std::move(fileName)) {}

  // Copies the entry numbered NextNumber() into `out` and moves on: the text behind its
  // colon up to the line feed less the one character in front of it, or up to the end of
  // the file when no line feed follows; whole, whatever its length, cut at a zero byte.
  // Returns kEntryRead; kNoSuchEntry when the file ends first and kCatalogueNotFound when it
  // does not open, both leaving `out` and the number unchanged.
  int NextEntry(std::string& out);

  // The number of the entry the next call reads, 1 at first.
  int NextNumber() const { return m_nNext; }

  // CheckCompatibility of the image's and the device's records; uses no catalogue data.
  int CheckCompatibility(const IdentityRecord& image, const IdentityRecord& device) const;

 private:
  std::string m_strFileName;
  int m_nNext = 1;
};

// The catalogue text for these file names: ":" + name + CR LF for each, in order; names
// holding a colon, CR or LF cannot be represented and are left out; kEmptyCatalogueText
// when no name is left.
std::string BuildCatalogueText(const std::vector<std::string>& names);

// The catalogue text for the "*.bin" files of `dir` (extension in any case), in the order
// the directory listing gives them.
std::string CatalogueTextForDirectory(const std::string& dir);

// Where the catalogue of the images folder `dir` ("" for the working directory) is kept:
// `dir`/Bin.id when the folder can take it (CanReplaceFile), as it always was; else, for a folder
// this process may not write (images installed by a package, a write-protected stick), a file in
// the user's cache folder, quorvel/Bin-HASH.id, HASH being 16 hex digits of the folder's absolute
// path. "" when neither is possible. The writer and the walk both ask here.
std::string CatalogueFilePath(const std::string& dir);

// Writes CatalogueTextForDirectory(dir) to CatalogueFilePath(dir) through ReplaceWholeFile, so
// that a link planted there is replaced, never followed (the cache folder is made when
// missing). Returns false when the file cannot be made or written whole; what was there
// stays then.
bool WriteCatalogue(const std::string& dir);

}  // namespace qv
