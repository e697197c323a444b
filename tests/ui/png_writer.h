// A PNG file from 24-bit RGB pixels: uncompressed deflate blocks, so no
// compression library is needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace boxferry::test {

// rgb holds width * height pixels, three bytes each, rows top to bottom.
bool WritePng(const std::wstring& path, int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace boxferry::test
