// A plot data file as plain values, its bytes, and its readable text form
// (the form bladerun-plot encodes and decodes). Needs no platform: tools and
// tests use it directly.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/header_block.h"

namespace plottext {

struct PointImage {
  uint8_t kind = 'Z';
  int32_t x[3] = {-1, -1, -1};
  int32_t y[3] = {-1, -1, -1};
};

struct PathImage {
  int16_t value = 0;  // the path's number minus one
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::array<uint8_t, 4> reserved{};
  std::vector<PointImage> points;
};

struct ChunkImage {
  std::array<uint8_t, 4> tag{};
  std::vector<uint8_t> data;
};

struct PlotImage {
  HeaderBlock header{};           // zero-filled
  int32_t headerLength = 4387;    // bytes of the header chunk
  std::vector<ChunkImage> chunks;  // between the header chunk and "DATA"
  std::vector<PathImage> paths;
  // The length written after "DATA"; none: the records' total. Lets tests
  // make files that promise more than they hold.
  std::optional<int32_t> dataLength;
};

// The file's bytes. False (with a message) when a path has more than 65535
// points or the header length is negative.
bool EncodePlotBytes(const PlotImage& image, std::vector<uint8_t>* out, std::string* error);

// Parses a file's bytes strictly: every length must lie within the file.
// Bytes that the image cannot hold (a longer header chunk's padding, bytes
// after the records, a data length that differs from the records' total) are
// dropped with a warning. False with a message when the file is not whole.
bool DecodePlotBytes(const uint8_t* data, size_t size, PlotImage* out,
                     std::vector<std::string>* warnings, std::string* error);

// The text form. Bytes that the text cannot carry (text fields with bytes
// after their terminator, non-zero reserved bytes, panel selection bytes other
// than 0 and 1) are reported in warnings.
std::string FormatPlotText(const PlotImage& image, std::vector<std::string>* warnings);

// Parses the text form. False with "line N: message" in error.
bool ParsePlotText(std::string_view text, PlotImage* out, std::string* error);

}  // namespace plottext
