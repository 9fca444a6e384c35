#pragma once

#include <cstdint>

// Numbers that the chip interface, the simulated chip and the camera bridge
// must agree on: the control codes of command packets, the packet's size, and
// the firmware's mailbox registers.
namespace sensorbus::protocol {

inline constexpr uint32_t WritePacketCode = 0x220010;
inline constexpr uint32_t ReadPacketCode = 0x220014;
inline constexpr uint32_t ReadPacketAltCode = 0x220018;
inline constexpr uint32_t PacketSize = 72;
inline constexpr uint32_t DataAreaSize = 64;

// Registers of the camera firmware's mailbox.
inline constexpr uint16_t MailboxCommand = 0x9100;
inline constexpr uint16_t MailboxSubCommand = 0x9101;
inline constexpr uint16_t MailboxParam1 = 0x9102;
inline constexpr uint16_t MailboxParam2 = 0x9103;
inline constexpr uint16_t MailboxResult = 0x9108;
inline constexpr uint16_t MailboxBusy = 0x9128;
inline constexpr uint16_t SettingsBlockRegister = 0x9200;

// Firmware commands written to MailboxCommand.
inline constexpr uint16_t CameraFunction = 0xA5;
inline constexpr uint16_t SetCameraClock = 0xB5;

// Low byte of the first status word after a good file transfer.
inline constexpr uint8_t TransferDone = 11;

} // namespace sensorbus::protocol
