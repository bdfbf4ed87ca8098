// One-line descriptions of protocol frames, for veltra-sim's --log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

// "0a:4d:71:00:00:01 <- 02:00:00:51:56:01 type 0000 WRITE seq 0101 1000:0000 len 512";
// a frame shorter than a header is described by its length alone.
std::string DescribeFrame(const uint8_t* frame, size_t length);

}  // namespace qv
