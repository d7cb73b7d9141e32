#pragma once

#include "imaging/Dib32.h"

#include <cstddef>
#include <cstdint>

// Picture files with a mask: a JPEG stream (the picture) and a PNG stream (the mask, in its red
// channel) behind a small header of 32-bit little-endian integers:
//   0 signature 0x89 'H' 'P' 'I', 4 unused, 8 version (read only from 100 on),
//   12 JPEG offset, 16 JPEG length (used when 1 to 3,999,999),
//   20 PNG offset, 24 PNG length (used when 1 to 1,999,999).
namespace hpi {

// What ReadHpi and ProbeHpi return for a file whose picture stream or mask stream is said to lie
// before the start of the file: a damaged file, which the program reports (a picture stream that
// runs past the end is only a picture that cannot be read, a mask stream that does is no mask).
constexpr int kErrStreamBeforeStart = 201;

// Reads the file's bytes into the destination: the picture, alpha 0, with the mask in the alpha
// when the PNG has the picture's width and height. Returns the kit's last error (0 on success);
// the destination is valid only when the picture was read. Offsets and lengths are checked
// against the data: a picture stream that reaches past its end fails the whole file, a mask
// stream that does leaves the picture without a mask; either said to start before the file's start
// fails it with kErrStreamBeforeStart.
int ReadHpi(const std::uint8_t* data, std::size_t size, CDib32& destination);

// The size of the file's picture from its JPEG stream's header (nothing decoded): the kit's
// error code, 0 when the size was read.
int ProbeHpi(const std::uint8_t* data, std::size_t size, int& width, int& height);

} // namespace hpi
