/*
 * Joins emulated devices to the virtual wire: the constructor attaches the station, the destructor
 * detaches it, and each frame from the port goes through the devices in turn before their
 * collected replies are sent back to the wire. One mutex guards the device lists, so adding,
 * finding and frame handling do not overlap.
 */
#include "sim/wire_station.h"

namespace qv {

EmulatorStation::EmulatorStation(VirtualWire& wire) : wire_(wire) { wire_.Attach(this); }

EmulatorStation::~EmulatorStation() { wire_.Detach(this); }

EmulatedDevice& EmulatorStation::Add(const DeviceConfig& config) {
  std::lock_guard<std::mutex> lock(mu_);
  owned_.push_back(std::make_unique<EmulatedDevice>(config, wire_.WireClock()));
  // The pointer stays good when owned_ grows: the vector moves its unique_ptrs, not the devices
  // they hold.
  devices_.push_back(owned_.back().get());
  return *devices_.back();
}

EmulatedDevice& EmulatorStation::Add(EmulatedDevice& device) {
  std::lock_guard<std::mutex> lock(mu_);
  devices_.push_back(&device);
  return device;
}

EmulatedDevice* EmulatorStation::Find(const MacAddress& mac) {
  std::lock_guard<std::mutex> lock(mu_);
  for (EmulatedDevice* d : devices_)
    if (d->mac() == mac) return d;
  return nullptr;
}

void EmulatorStation::OnFrame(const uint8_t* frame, size_t length, VirtualWire& wire) {
  std::vector<Reply> replies;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (EmulatedDevice* d : devices_) {
      std::vector<Reply> r = d->HandleFrame(frame, length);
      replies.insert(replies.end(), r.begin(), r.end());
    }
  }
  // Transmit outside the lock: a reply without delay is delivered on this thread.
  for (const Reply& r : replies) wire.Transmit(r.bytes.data(), r.bytes.size(), r.delayMs);
}

}  // namespace qv
