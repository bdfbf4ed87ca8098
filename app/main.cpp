// quorvel: the desktop application.
#include "app/upgrade_app.h"

wxIMPLEMENT_APP(qv::CUpgradeApp);
