// Assembling the shell: the document manager with its one template, the main frame, and
// the first document (which makes the view and so binds the adapter).
//
// The application's start does this, and so do the GUI tests, with their own registry,
// packet driver and prompt installed first. GUI thread only.
#pragma once

#include <string>

#include "app/upgrade_view.h"

namespace qv {

class CMainFrame;
class CUpgradeDocManager;

struct ShellParts {
  CUpgradeDocManager* docManager = nullptr;  // owned by the caller (delete after the frame)
  CMainFrame* frame = nullptr;               // a top-level window; nullptr when not made
};

// Makes the shell, opening `path` as the first document, or a new one when it is empty; the
// view is made with `setup` (its frame is set here). The frame is not shown. On failure
// frame is nullptr and whatever was made is destroyed.
ShellParts CreateShell(const std::string& path, ViewSetup setup = {});

}  // namespace qv
