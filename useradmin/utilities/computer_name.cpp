/*
 * Reads the computer's name into a string for comparing and listing.
 */
#include "useradmin/utilities/computer_name.h"

#include <cstdint>

#include "platform/accounts.h"

namespace torven::useradmin {

platform::Win32Error GetComputerNameText(std::u16string& name) {
  name.clear();
  char16_t buffer[platform::kMaxComputerNameLength + 1] = {};
  // Goes in as the capacity with the terminator and comes back as the length without it.
  std::uint32_t size = platform::kMaxComputerNameLength + 1;
  const platform::Win32Error error = platform::GetComputerNameW(buffer, &size);
  if (error == 0) name.assign(buffer, size);
  return error;
}

}  // namespace torven::useradmin
