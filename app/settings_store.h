// Where the window keeps its settings (the recent files' list): the toolkit's store for this
// system, made once at start-up and handed to wxConfigBase::Set, which owns it from then on.
//
// On Linux it is the file ~/.APPNAME that wxFileConfig reads, but written as every file of
// ours is (ReplaceWholeFile): the owner's alone (0600), a link planted there replaced, never
// followed, and never half-written. On Windows it is the registry, under the vendor's key.
// Main thread.
#pragma once

#include <wx/config.h>

#include <memory>
#include <string>

namespace qv {

// The store of the application `appName` of `vendorName`. `file` names the settings file
// where the system keeps one (a test's own; "" for the toolkit's usual one) and means
// nothing on Windows. A file that cannot be read gives an empty store; one that cannot be
// written is left as it was (the toolkit says why in its log).
std::unique_ptr<wxConfigBase> MakeSettingsStore(const wxString& appName, const wxString& vendorName,
                                                const std::string& file = "");

}  // namespace qv
