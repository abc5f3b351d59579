/*
 * Reads the keys as whitespace-separated hex words, two digits to a byte, and returns nothing at
 * the first word that is missing, of the wrong length or not hex.
 */
#include "sim/tools/firmware_keys.h"

#include <charconv>
#include <fstream>

namespace torven::sim::tools {

std::optional<SensorKeys> ReadFirmwareKeys(const std::string& file_name) {
  std::ifstream file(file_name);
  SensorKeys keys{};
  for (auto& key : keys) {
    std::string line;
    if (!(file >> line) || line.size() != 2 * key.size()) return std::nullopt;
    for (std::size_t i = 0; i < key.size(); ++i) {
      const char* digits = line.data() + 2 * i;
      // from_chars stops quietly at the first character that is no digit, so the end is tested
      // too: "4g" would otherwise pass as 4.
      const auto [end, error] = std::from_chars(digits, digits + 2, key[i], 16);
      if (error != std::errc() || end != digits + 2) return std::nullopt;
    }
  }
  return keys;
}

}  // namespace torven::sim::tools
