/*
 * Packs the input three bytes at a time into 24-bit groups and writes four characters for each,
 * counting characters as it goes to place the line feeds.
 */
#include "bioframework/cryptobridge/base64.h"

namespace torven::cryptobridge {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineLength = 72;

}  // namespace

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
  std::string text;
  std::size_t line = 0;
  auto put = [&](char c) {
    text.push_back(c);
    if (++line == kLineLength) {
      text.push_back('\n');
      line = 0;
    }
  };
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = bytes.size() - at;
    const std::uint32_t group = (std::uint32_t{bytes[at]} << 16) | (left > 1 ? std::uint32_t{bytes[at + 1]} << 8 : 0) |
                                (left > 2 ? std::uint32_t{bytes[at + 2]} : 0);
    put(kAlphabet[(group >> 18) & 0x3F]);
    put(kAlphabet[(group >> 12) & 0x3F]);
    // With one byte left both last characters are padding, with two just the final one.
    put(left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=');
    put(left > 2 ? kAlphabet[group & 0x3F] : '=');
  }
  // A count of zero means empty input or a line just ended by put, so 54 bytes (72 characters) get
  // one line feed, not two.
  if (line != 0) text.push_back('\n');
  return text;
}

}  // namespace torven::cryptobridge
