/*
 * Pairs a device with the newest suitable image of the current folder's catalogue. MatchDevice
 * runs the full sequence of catalogue write, search, identity read and walk; WalkForDevice starts
 * from an identity already read and adds warnings and failure reports to WalkCatalogueFor, which
 * does the choosing silently. MatchResult carries the state between the steps: deviceRec must be
 * filled before a walk, and the walk fills the rest. Finding no image is a success with an empty
 * file, so callers must test out.file as well as the status.
 */
#include "cli/wire/match_walk.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "cli/cli_common.h"
#include "cli/wire/device_ops.h"
#include "image/image_catalog.h"
#include "platform/terminal_text.h"
#include "workflow/device_list.h"
#include "workflow/messages.h"
#include "workflow/target_device.h"
#include "workflow/upgrade_plan.h"

namespace qv::cli {

size_t NewestIndex(const std::vector<std::string>& versions) {
  size_t best = 0;
  for (size_t i = 1; i < versions.size(); ++i) {
    // The question is asked with the candidate as the installed version. If entries 0 and 2 are
    // equal and entry 1 is older, neither replaces entry 0, so the result is 0.
    if (NeedsOlderVersionQuestion(versions[i], versions[best])) best = i;
  }
  return best;
}

PairingResult WalkCatalogueFor(PacketPort& port, Clock& clock, const Keyword& keyword, bool written,
                               MatchResult& out) {
  SessionSettings settings;
  settings.keyword = keyword;
  TargetDevice target(port, clock, settings);
  const CatalogueFits all = WalkCatalogueAll(target, out.deviceRec, "", written);
  // Cleared before the walk's result is looked at, so a reused MatchResult cannot keep the file of
  // an earlier device when nothing suits.
  out.file.reset();
  out.passedOver.clear();
  // Copied before the early return, so unreadable entries can be warned of even when no image
  // matched.
  out.unreadable = all.unreadable;
  if (all.result != PairingResult::kMatch) return all.result;
  std::vector<std::string> versions;
  // Kept parallel to all.fits: one index serves both the version text and the image.
  for (const CatalogueWalk& w : all.fits) versions.push_back(VersionText(w.image));
  const size_t chosen = NewestIndex(versions);
  out.file = all.fits[chosen].imagePath;
  out.imageRec = all.fits[chosen].image;
  for (size_t i = 0; i < all.fits.size(); ++i) {
    if (i != chosen) out.passedOver.push_back({all.fits[i].imagePath, versions[i]});
  }
  return all.result;
}

std::optional<ImageChoice> NewerImageInFolder(PacketPort& port, Clock& clock,
                                              const Keyword& keyword, const IdentityRecord& device,
                                              const std::string& version) {
  MatchResult m;
  m.deviceRec = device;
  // No suitable image and a failed catalogue both end here as none; the caller cannot tell them
  // apart.
  if (WalkCatalogueFor(port, clock, keyword, WriteCatalogue("."), m) != PairingResult::kMatch)
    return std::nullopt;
  const std::string newest = VersionText(m.imageRec);
  // Named only when it is newer than the refused image and no older than the device's.
  if (!NeedsOlderVersionQuestion(newest, version)) return std::nullopt;
  // An image equal to the device's version passes this test; only a device newer than the image
  // rules it out.
  if (NeedsOlderVersionQuestion(VersionText(device), newest)) return std::nullopt;
  return ImageChoice{*m.file, newest};
}

void TellChoice(const Invocation& inv, const std::string& device, const MatchResult& m) {
  if (inv.options.quiet || inv.options.progress == ProgressMode::kJson || !m.file) return;
  const std::string head = std::string(kToolName) + ": " + device + ": ";
  const std::string file = TerminalText(*m.file), version = TerminalText(VersionText(m.imageRec));
  if (m.passedOver.empty()) {
    WriteLines(inv.err, head + FillIn(_("chose %s (%s)"), {file, version}));
  } else {
    // The chosen image is not in passedOver, so one is added: two passed over are told as 3
    // images.
    const unsigned long n = m.passedOver.size() + 1;
    WriteLines(inv.err, head + FillIn(TranslatePlural("chose %s (%s), the newest of the %s image "
                                                      "that suit it",
                                                      "chose %s (%s), the newest of the %s images "
                                                      "that suit it",
                                                      n),
                                      {file, version, std::to_string(n)}));
  }
  if (!inv.options.verbose) return;
  for (const ImageChoice& c : m.passedOver) {
    WriteLines(inv.err, head + FillIn(_("passed over %s (%s)"),
                                      {TerminalText(c.file), TerminalText(c.version)}));
  }
}

void WarnUnreadable(const Invocation& inv, const MatchResult& m) {
  for (const std::string& file : m.unreadable) {
    // The set lives in the run's record, so a command that walks the catalogue for several devices
    // warns once per file.
    if (!inv.record.unreadableTold.insert(file).second) continue;
    IdentityRecord ignored;
    Text why;
    // The walk kept only the file's name, so the image is read again to get the reason; the record
    // itself is thrown away.
    if (ReadImageFile(file, inv.keyword, ignored, why)) continue;  // readable by now
    WriteLines(inv.err, ToolLine(Tr("warning: %s; the walk passed over it", {why})).shown);
  }
}

Text CatalogueFailureText(const std::string& device) {
  return Prefixed(
      kCatalogueFileName,
      Tr("the catalogue of the folder's images could not be written or read (for %s)", {device}));
}

Text NoImageText(const std::string& device) {
  return Tr("no image in the folder suits %s", {device});
}

int WalkForDevice(const Invocation& inv, PacketPort& port, const std::string& device, bool written,
                  MatchResult& out) {
  const PairingResult result = WalkCatalogueFor(port, inv.clock, inv.keyword, written, out);
  WarnUnreadable(inv, out);
  if (result == PairingResult::kMatch || result == PairingResult::kNoImage) return kExitOk;
  return Failure(inv, kExitDeviceFailed, Tr(kMsgCatalogNotFound), CatalogueFailureText(device));
}

int MatchDevice(const Invocation& inv, PacketPort& port, LanSettings& lan,
                const std::string& device, MatchResult& out) {
  // A catalogue that cannot be written ends the walk as one that cannot be opened.
  const bool written = WriteCatalogue(".");
  std::vector<std::string> names;
  // A failed catalogue write has not been reported yet: it travels in `written` to the walk, so a
  // search or identity failure is reported first and ends the run instead.
  if (SearchDevices(inv, port, lan, names) < 0) return kExitDeviceFailed;
  // A plain string comparison, so `device` must be spelled as ParseDevice returns it.
  if (std::find(names.begin(), names.end(), device) == names.end()) {
    return Failure(inv, kExitDeviceFailed, Tr(kMsgAccessTargetError), NotInSearchText(device));
  }
  if (!ReadDeviceIdentity(inv, port, lan, device, out.deviceRec)) return kExitDeviceFailed;
  return WalkForDevice(inv, port, device, written, out);
}

}  // namespace qv::cli
