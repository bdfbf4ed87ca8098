#include "app/progress/progress_texts.h"

#include <cstdint>

namespace qv {

bool ApplyToWindow(const TransferProgress& p, ProgressWindowTexts& shown) {
  if (p.phase == TransferPhase::kFailed) return false;
  shown.status = TransferPhaseText(p);
  if (p.phase == TransferPhase::kStart) {
    shown.percent.clear();
    shown.bar = 0;
    return true;
  }
  // The first block of each phase leaves the figures as they stood.
  const bool counted = p.phase == TransferPhase::kWriting || p.phase == TransferPhase::kVerifying;
  if (!counted || p.blocksDone == 0) return true;
  const uint32_t share = PhasePercent(p);
  shown.bar = static_cast<int>(share > 100 ? 100 : share);
  // The verifies have always shown one more than their bar.
  const uint32_t text = p.phase == TransferPhase::kVerifying ? share + 1 : share;
  shown.percent = std::to_string(static_cast<int>(text));
  shown.percent += " %";
  return true;
}

}  // namespace qv
