// Emulated devices on the in-process virtual wire.
//
//   VirtualWire wire(clock);
//   EmulatorStation station(wire);
//   EmulatedDevice& dev = station.Add(config);   // or station.Add(existingDevice)
//
// The station attaches itself to the wire for its lifetime. Every frame the port sends is
// offered to each device in the order they were added; their replies are transmitted
// toward the port with the delays the devices ask for (so on a ManualClock a reply with a
// latency arrives only when the test advances the clock). Devices added by config are
// owned by the station; devices added by reference must outlive it. Thread-safe: frames
// are handled one at a time.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "sim/emulated_device.h"
#include "sim/virtual_wire.h"

namespace qv {

class EmulatorStation final : public WireStation {
 public:
  explicit EmulatorStation(VirtualWire& wire);
  ~EmulatorStation() override;
  EmulatorStation(const EmulatorStation&) = delete;
  EmulatorStation& operator=(const EmulatorStation&) = delete;

  // A new device owned by the station, on the wire's clock.
  EmulatedDevice& Add(const DeviceConfig& config);
  // A device owned by the caller.
  EmulatedDevice& Add(EmulatedDevice& device);
  // The device with this MAC, or nullptr.
  EmulatedDevice* Find(const MacAddress& mac);

  void OnFrame(const uint8_t* frame, size_t length, VirtualWire& wire) override;

 private:
  VirtualWire& wire_;
  std::mutex mu_;
  std::vector<std::unique_ptr<EmulatedDevice>> owned_;
  std::vector<EmulatedDevice*> devices_;
};

}  // namespace qv
