#include "app/modal_run.h"

#include <wx/dialog.h>

namespace qv {
namespace {
ModalRunner& Runner() {
  static ModalRunner runner;
  return runner;
}
}  // namespace

int RunModal(wxDialog& dialog) {
  if (Runner()) return Runner()(dialog);
  return dialog.ShowModal();
}

void SetModalRunner(ModalRunner runner) { Runner() = std::move(runner); }

}  // namespace qv
