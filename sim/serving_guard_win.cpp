// On Windows there is no namespace to prove that an interface is a lab's: serving one is
// refused, and the emulator serves only on Linux, where the lab is.
#include "sim/serving_guard.h"

namespace qv {

bool MayServeInterface(const std::string& ifname, std::string& why) {
  why = "serving " + ifname +
        " is refused: only the Linux build can check that it is a lab's veth interface";
  return false;
}

}  // namespace qv
