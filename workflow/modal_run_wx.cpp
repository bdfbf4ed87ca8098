/*
 * Sends each workflow dialog through one replaceable runner, kept in a function-local static, or
 * through ShowModal when that is empty.
 */
#include <wx/dialog.h>

#include "workflow/modal_run.h"

namespace qv {
namespace {
WorkflowModalRunner& Runner() {
  static WorkflowModalRunner runner;
  return runner;
}
}  // namespace

int RunWorkflowModal(wxDialog& dialog) {
  if (Runner()) return Runner()(dialog);
  return dialog.ShowModal();
}

void SetWorkflowModalRunner(WorkflowModalRunner runner) { Runner() = std::move(runner); }

}  // namespace qv
