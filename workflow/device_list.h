// What the device list dialog decides, free of windows: the identity read and catalogue walk
// that run when a device is selected, and the checks of an image chosen by hand.
//
// The dialog (app/device_list/device_list_dlg.h) shows the results and quorvel-cli's `match` and
// `upgrade` print them, so both pair a device with an image by the same rules. The walk
// reads "Bin.id" and the images it names relative to the working directory unless a folder
// is given. The caller's thread; each call works on the session it is given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "image/identity_record.h"
#include "workflow/target_device.h"

namespace qv {

// How a selection or a hand-picked image ended.
enum class PairingResult {
  kMatch,              // an image that suits the device: OK is enabled
  kAccessTargetError,  // the device did not give its identity record
  kNoImage,            // the catalogue named no image that suits ("None")
  kCatalogueNotFound,  // "Bin.id" could not be opened, or could not be written
  kImageUnreadable,    // the chosen file has no header (no message: the info dialog said so)
  kMismatch,           // the chosen image does not suit the device
  kLocked,             // another program holds the device: nothing was sent to it
};

struct CatalogueWalk {
  PairingResult result = PairingResult::kNoImage;
  std::string imagePath;  // the matching entry (folder + "/" + name when a folder was given)
  IdentityRecord image;   // its identity record, on a match
};

// Walks the catalogue of `dir` ("" for the working directory; its "Bin.id", or the copy in
// the user's cache when the folder cannot take one: CatalogueFilePath) from its first
// entry and stops at the first image whose record suits `device`. An entry whose header
// cannot be read is skipped. kMatch, kNoImage, or kCatalogueNotFound when the file does not open or
// when `catalogueWritten` is false (a catalogue that could not be rewritten is never trusted);
// imagePath is empty unless kMatch.
CatalogueWalk WalkCatalogue(TargetDevice& target, const IdentityRecord& device,
                            const std::string& dir = "", bool catalogueWritten = true);

// Every image of the same catalogue whose record suits `device`, in catalogue order, for
// a caller that chooses among them itself. `result` is kMatch when there is one, kNoImage
// or kCatalogueNotFound as for WalkCatalogue.
struct CatalogueFits {
  PairingResult result = PairingResult::kNoImage;
  std::vector<CatalogueWalk> fits;
  // Entries whose file is there but does not open (no permission), in catalogue order: the
  // walk passes over them, as over a file without a header, but a person should be told.
  std::vector<std::string> unreadable;
};
CatalogueFits WalkCatalogueAll(TargetDevice& target, const IdentityRecord& device,
                               const std::string& dir = "", bool catalogueWritten = true);

struct DevicePairing {
  PairingResult result = PairingResult::kAccessTargetError;
  std::string currentVersion;  // four hex digits once the identity was read
  std::string upgradeVersion;  // four hex digits on a match, "None" for kNoImage, else empty
  std::string imagePath;       // the chosen image on a match, else empty
  std::string refusal;         // kLocked: who holds the device, in the user's language
};

// What selecting `deviceName` gives: the device's identity read (a silent device takes
// about a minute), its version, then WalkCatalogue. The read is made under the device's
// lock (workflow/upgrade_lock.h): a device another program holds is refused with kLocked
// before any frame.
DevicePairing PairDevice(TargetDevice& target, std::string_view deviceName,
                         const std::string& dir = "", bool catalogueWritten = true);

// The checks of an image chosen by hand for `deviceName`: kLocked as PairDevice,
// kAccessTargetError, then kImageUnreadable, then kMismatch, else kMatch with upgradeVersion set.
// An empty name is refused with kAccessTargetError at once (no minute of queries to a made-up
// address). currentVersion is left empty: the dialog keeps that of the last selection.
DevicePairing CheckChosenImage(TargetDevice& target, std::string_view deviceName,
                               const std::string& imagePath);

// The version text of a record: FormatHex of its two version bytes.
std::string VersionText(const IdentityRecord& rec);

// The message the dialog shows for `result`, or nullptr for none.
const char* PairingMessage(PairingResult result);

}  // namespace qv
