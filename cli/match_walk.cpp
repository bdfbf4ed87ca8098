/*
 * Pairs a device with the newest image of the folder that suits it. MatchDevice writes the
 * catalogue, searches the wire, reads the identity into out.deviceRec and then walks.
 * WalkForDevice does the walk with a report of failures and WalkCatalogueFor does it silently,
 * both needing out.deviceRec filled first. The other suitable images stay in out.passedOver, from
 * which TellChoice explains the choice.
 */
#include "cli/match_walk.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "cli/cli_common.h"
#include "cli/device_ops.h"
#include "image/image_catalog.h"
#include "workflow/device_list.h"
#include "workflow/messages.h"
#include "workflow/target_device.h"
#include "workflow/upgrade_run.h"

namespace qv::cli {

// A version replaces the best so far only when the best is older than it, so equal versions keep
// the earlier index: A, B, B with B the newer gives 1. An empty list gives 0, which the caller
// must not use as an index.
size_t NewestIndex(const std::vector<std::string>& versions) {
  size_t best = 0;
  for (size_t i = 1; i < versions.size(); ++i) {
    if (NeedsOlderVersionQuestion(versions[i], versions[best])) best = i;
  }
  return best;
}

PairingResult WalkCatalogueFor(PacketPort& port, bool written, MatchResult& out) {
  TargetDevice target(port);
  const CatalogueFits all = WalkCatalogueAll(target, out.deviceRec, "", written);
  // Cleared before the result is looked at, so a failed walk leaves no file of an earlier one.
  // out.imageRec is not cleared and counts only while out.file is set.
  out.file.reset();
  out.passedOver.clear();
  if (all.result != PairingResult::kMatch) return all.result;
  std::vector<std::string> versions;
  for (const CatalogueWalk& w : all.fits) versions.push_back(VersionText(w.image));
  const size_t chosen = NewestIndex(versions);
  out.file = all.fits[chosen].imagePath;
  out.imageRec = all.fits[chosen].image;
  for (size_t i = 0; i < all.fits.size(); ++i) {
    if (i != chosen) out.passedOver.push_back({all.fits[i].imagePath, versions[i]});
  }
  return all.result;
}

// Works on a MatchResult of its own, so the caller's pairing stays as it was, but the catalogue in
// the folder is written again.
std::optional<ImageChoice> NewerImageInFolder(PacketPort& port, const IdentityRecord& device,
                                              const std::string& version) {
  MatchResult m;
  m.deviceRec = device;
  if (WalkCatalogueFor(port, WriteCatalogue("."), m) != PairingResult::kMatch) return std::nullopt;
  const std::string newest = VersionText(m.imageRec);
  // Named only when it is newer than the refused image and no older than the device's.
  if (!NeedsOlderVersionQuestion(newest, version)) return std::nullopt;
  // With the device at 3 and the refused image at 1, a newest image of 2 is not named, while one
  // of 3 is, since equal is not older.
  if (NeedsOlderVersionQuestion(VersionText(device), newest)) return std::nullopt;
  return ImageChoice{*m.file, newest};
}

void TellChoice(const Invocation& inv, const std::string& device, const MatchResult& m) {
  if (inv.options.quiet || inv.options.progress == ProgressMode::kJson || !m.file) return;
  std::string line = std::string(kToolName) + ": " + device + ": chose " + *m.file + " (" +
                     VersionText(m.imageRec) + ")";
  if (!m.passedOver.empty()) {
    // passedOver leaves out the chosen image, hence the 1 added: two passed over read as "the
    // newest of the 3 images".
    line +=
        ", the newest of the " + std::to_string(m.passedOver.size() + 1) + " images that suit it";
  }
  WriteLines(inv.err, line);
  if (!inv.options.verbose) return;
  for (const ImageChoice& c : m.passedOver) {
    WriteLines(inv.err, std::string(kToolName) + ": " + device + ": passed over " + c.file + " (" +
                            c.version + ")");
  }
}

std::string CatalogueFailureText(const std::string& device) {
  return "Bin.id: the catalogue of the folder's images could not be written or read (for " +
         device + ")";
}

std::string NoImageText(const std::string& device) {
  return "no image in the folder suits " + device;
}

int WalkForDevice(const Invocation& inv, PacketPort& port, const std::string& device, bool written,
                  MatchResult& out) {
  const PairingResult result = WalkCatalogueFor(port, written, out);
  // No suitable image is no failure here: the caller tells it from a match by the empty out.file.
  if (result == PairingResult::kMatch || result == PairingResult::kNoImage) return kExitOk;
  return Failure(inv, kExitDeviceFailed, kMsgCatalogNotFound, CatalogueFailureText(device));
}

int MatchDevice(const Invocation& inv, PacketPort& port, SegmentSettings& segment,
                const std::string& device, MatchResult& out) {
  // A catalogue that cannot be written ends the walk as one that cannot be opened.
  const bool written = WriteCatalogue(".");
  std::vector<std::string> names;
  if (SearchDevices(inv, port, segment, names) < 0) return kExitDeviceFailed;
  // The name is compared letter for letter, so `device` must be spelled as the search spells it.
  if (std::find(names.begin(), names.end(), device) == names.end()) {
    return Failure(inv, kExitDeviceFailed, kMsgAccessTargetError, NotInSearchText(device));
  }
  if (!ReadDeviceIdentity(inv, port, segment, device, out.deviceRec)) return kExitDeviceFailed;
  return WalkForDevice(inv, port, device, written, out);
}

}  // namespace qv::cli
