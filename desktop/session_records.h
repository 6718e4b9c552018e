// The records the desktop program builds for the session stream, and what it reads from the device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/records.h"

// The EventRecord a window message becomes: code and key cut to their low 16 and 8 bits, scan taken
// from bits 16 to 23 of key data shaped like a key message's lParam.
EventRecord MakeEventRecord(uint32_t code, uint32_t key, uint32_t keyData);

// Replaces only the code of an encoded EventRecord; key and scan keep whatever they hold.
void PutRecordCode(uint8_t record[sizeof(EventRecord)], uint16_t code);

// The 106-key translation stays possible only for devices whose platform type begins with "P"
// (palm-size PCs); handheld PCs read their own keyboards' layout.
bool DeviceAllowsJp106Translation(const DeviceInfo& info);

// Lays out the UTF-16 units of a text as a TextBlock: the units up to the first zero unit, at most
// TEXT_MAX_UNITS of them, then zero units to the end, so the block always holds a terminated text.
void BuildTextBlock(const uint16_t* units, size_t count, uint8_t out[sizeof(TextBlock)]);
