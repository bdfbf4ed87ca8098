/*
 * Holds the shell's shortcuts and menus as two tables, each built on its first call and returned
 * by reference, so a caller may keep the reference while the program runs.
 */
#include "app/command_ids.h"

#include <wx/accel.h>

namespace qv {

// Several keys may share one command: Ctrl+C and Ctrl+Insert both give kIdCopy.
const std::vector<AccelSpec>& AcceleratorSpecs() {
  static const std::vector<AccelSpec> specs = {
      {wxACCEL_CTRL, 'A', wxID_ABOUT},
      {wxACCEL_CTRL, 'B', kIdFindDevices},
      {wxACCEL_CTRL, 'T', kIdFindDevices},
      {wxACCEL_CTRL | wxACCEL_SHIFT, 'B', kIdLan},
      {wxACCEL_CTRL | wxACCEL_SHIFT, 'N', kIdKeyWord},
      {wxACCEL_CTRL, 'N', wxID_NEW},
      {wxACCEL_CTRL, 'O', wxID_OPEN},
      {wxACCEL_CTRL, 'S', kIdSaveUnused},
      {wxACCEL_CTRL, 'C', kIdCopy},
      {wxACCEL_CTRL, WXK_INSERT, kIdCopy},
      {wxACCEL_CTRL, 'V', kIdPaste},
      {wxACCEL_SHIFT, WXK_INSERT, kIdPaste},
      {wxACCEL_CTRL, 'X', kIdCut},
      {wxACCEL_SHIFT, WXK_DELETE, kIdCut},
      {wxACCEL_CTRL, 'Z', kIdUndo},
      {wxACCEL_ALT, WXK_BACK, kIdUndo},
      {wxACCEL_NORMAL, WXK_F6, kIdNextPane},
      {wxACCEL_SHIFT, WXK_F6, kIdPrevPane},
  };
  return specs;
}

// The separator row has command 0 and a null label and prompt, so the command must be tested
// before the texts are used.
const std::vector<MenuSpec>& MenuSpecs() {
  static const std::vector<MenuSpec> menus = {
      {kMenuFind,
       {{kIdFindDevices, kMenuFindDevices, kPromptFindDevices},
        {kIdLan, kMenuLan, kPromptLan},
        {kIdHistory, kMenuHistory, kPromptHistory},
        {0, nullptr, nullptr},
        {wxID_EXIT, kMenuExit, kPromptExit}}},
      {kMenuAbout, {{wxID_ABOUT, kMenuAboutItem, kPromptAbout}}},
  };
  return menus;
}

}  // namespace qv
