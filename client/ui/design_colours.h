#pragma once

#include <cstdint>

// The colours the client's windows were designed with, as $00BBGGRR values
// (convert with vl::colourFromBgr or vl::cssColour).
namespace vl::design {

constexpr std::uint32_t Navy = 0x800000;   // enabled buttons, texts
constexpr std::uint32_t Grey = 0x808080;   // disabled buttons
constexpr std::uint32_t Red = 0x0000FF;    // status panel while working or failed
constexpr std::uint32_t Yellow = 0x00FFFF; // status and warning texts
constexpr std::uint32_t White = 0xFFFFFF;
constexpr std::uint32_t MintRed = 0x0B00C5;        // "Mint/Send Message" when enabled
constexpr std::uint32_t WorkBackground = 0xCEFFFF; // grid and work area without "color="
constexpr std::uint32_t GridTitle = 0xADDFE7;
constexpr std::uint32_t UnusedField = 0xD2DAD9;
constexpr std::uint32_t RecordWindow = 0xADDFE7; // the Sent and Received Messages windows

} // namespace vl::design
