#pragma once
// Memory figures of the benchmark process (Linux).

#include <fstream>
#include <string>

namespace corvanite::bench {

// A size from /proc/self/status in kilobytes: "VmRSS:" resident now,
// "VmHWM:" its peak; 0 when the line is missing.
inline double StatusKb(const char* AField) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string field = AField;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size()));
  return 0;
}

// Starts a new peak: the high-water mark falls back to the current size.
inline void ResetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

}  // namespace corvanite::bench
