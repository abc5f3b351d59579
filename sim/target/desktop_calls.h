// The names trvtarget uses that the window system is still gaining: the
// text messages and the declaration of a 32-bit process. Kept in this one
// place so their arrival changes one file.
#pragma once

#include <cstdint>

namespace torven::sim::target {

// The text messages (the system's numbers): kWmSetText's lParam is the new
// text, terminated; kWmGetText's wParam the buffer's size in characters and
// lParam the buffer; kWmGetTextLength answers the text's length.
inline constexpr std::uint32_t kWmSetText = 0x000C;
inline constexpr std::uint32_t kWmGetText = 0x000D;
inline constexpr std::uint32_t kWmGetTextLength = 0x000E;

// Declares the process `bits` (32 or 64) wide to the session, before its
// first window; false when the window system cannot take the declaration.
bool DeclareBitness(std::uint32_t bits);

}  // namespace torven::sim::target
