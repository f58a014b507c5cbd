#pragma once
// The CRC library: one call gives the 8-bit CRC of a whole block.
//
// CRC-8 with polynomial 0x1D, initial value 0xFF, no reflection, final XOR 0xFF
// (0x4B for the nine bytes "123456789").

extern "C" {

// The CRC of count bytes from data, in the low byte of the result. A null block or a
// count below 1 is the empty block.
int CRC8GetCRCByte(const unsigned char* data, int count);

}  // extern "C"
