#include "workflow/upgrade_plan.h"

#include "workflow/upgrade_run.h"

namespace qv {

const char* PlanStepName(PlanStep step) {
  switch (step) {
    case PlanStep::kWrite:
      return "write";
    case PlanStep::kCurrent:
      return "current";
    case PlanStep::kOlder:
      return "older";
    case PlanStep::kNotSuited:
      return "not-suited";
    case PlanStep::kNotFound:
      return "not-found";
    case PlanStep::kLocked:
      return "locked";
  }
  return "not-found";
}

PlanStep DecideUpgrade(const PlanFacts& f) {
  if (!f.halfWrittenBefore && f.deviceVersion == f.imageVersion && !f.reinstall) {
    return PlanStep::kCurrent;
  }
  if (NeedsOlderVersionQuestion(f.deviceVersion, f.imageVersion) && !f.olderAllowed) {
    return PlanStep::kOlder;
  }
  return PlanStep::kWrite;
}

}  // namespace qv
