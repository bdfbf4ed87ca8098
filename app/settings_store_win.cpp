// The registry keeps the settings under HKEY_CURRENT_USER, which only the user writes.
#include "app/settings_store.h"

namespace qv {

std::unique_ptr<wxConfigBase> MakeSettingsStore(const wxString& appName, const wxString& vendorName,
                                                const std::string&) {
  return std::make_unique<wxConfig>(appName, vendorName);
}

}  // namespace qv
