// Draws the text rows of the page's glyph atlas (heading-atlas.png): white, anti-aliased glyphs of
// a condensed display face on a transparent ground, one printable ASCII character per 32 x 26
// cell, in the three cell rows that start at atlas y 836. Pixels outside those rows belong to
// other art; an existing atlas keeps them.
//
//   glyph-atlas --font FONT.ttf --out heading-atlas.png    draw (into the file if it exists)
//   glyph-atlas --font FONT.ttf --check heading-atlas.png  exit 1 unless its rows are ours
//
// The output depends only on the font file: no hinting, no time stamps, fixed compression.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kAtlasSizePx = 1024;
constexpr int kCropTopPx = 836;
constexpr int kCellWidthPx = 32;
constexpr int kCellHeightPx = 26;
constexpr int kColumns = 32;
constexpr int kTextRows = 3;  // 0x20 to 0x7F
constexpr int kHalfCellPx = 16;
// Glyph design: the baseline and the em size in pixels; ink keeps this margin from every cell
// edge so that the renderer's filtering, which samples a quarter pixel inside, never reaches a
// neighbour.
constexpr int kBaselinePx = 19;
constexpr int kEmPx = 24;
constexpr int kMarginPx = 1;
// The face is widened a little: the cells are monospaced and a wider letter fills them evenly.
constexpr double kWidening = 1.4;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  std::uint8_t* at(int x, int y) { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

using Status = std::expected<void, std::string>;

bool is_half_width(char c) {
  return std::string_view(" !',.ijl").find(c) != std::string_view::npos;
}

// Horizontal room for a glyph's ink within its cell, [left, right) in cell pixels. The
// parentheses lean to the side where the caption font cuts them narrower.
std::pair<int, int> ink_span(char c) {
  if (c == '(') return {8 + kMarginPx, kCellWidthPx - kMarginPx};
  if (c == ')') return {kMarginPx, 26 - kMarginPx};
  if (is_half_width(c)) return {kMarginPx, kHalfCellPx - kMarginPx};
  return {kMarginPx, kCellWidthPx - kMarginPx};
}

Status draw_glyphs(FT_Face face, Image& atlas) {
  for (int y = kCropTopPx; y < kCropTopPx + kTextRows * kCellHeightPx; ++y) {
    std::memset(atlas.at(0, y), 0, static_cast<std::size_t>(atlas.width) * 4);
  }
  FT_Matrix widen{static_cast<FT_Fixed>(std::lround(kWidening * 65536)), 0, 0, 0x10000};
  FT_Set_Transform(face, &widen, nullptr);
  for (int code = 0x21; code <= 0x7E; ++code) {
    const char c = static_cast<char>(code);
    if (c == '`') continue;  // the clock's blank separator: an empty cell
    if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_TARGET_NORMAL)) {
      return std::unexpected("no glyph for character " + std::to_string(code));
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int index = code - 0x20;
    const int cell_x = (index % kColumns) * kCellWidthPx;
    const int cell_y = kCropTopPx + (index / kColumns) * kCellHeightPx;
    const auto [span_left, span_right] = ink_span(c);
    const int width = static_cast<int>(bitmap.width);
    const int rows = static_cast<int>(bitmap.rows);
    if (width > span_right - span_left) {
      return std::unexpected("glyph of character " + std::to_string(code) + " is too wide");
    }
    // Centre the ink in its span; keep the common baseline, clipped to the cell's margins.
    const int left = cell_x + span_left + (span_right - span_left - width) / 2;
    const int top = cell_y + kBaselinePx - slot->bitmap_top;
    for (int row = 0; row < rows; ++row) {
      const int y = top + row;
      if (y < cell_y + kMarginPx || y >= cell_y + kCellHeightPx - kMarginPx) continue;
      for (int column = 0; column < width; ++column) {
        const std::uint8_t coverage = bitmap.buffer[row * bitmap.pitch + column];
        std::uint8_t* pixel = atlas.at(left + column, y);
        pixel[0] = pixel[1] = pixel[2] = 255;
        pixel[3] = coverage;
      }
    }
  }
  return {};
}

std::expected<Image, std::string> read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    return std::unexpected(path + ": " + image.message);
  }
  image.format = PNG_FORMAT_RGBA;
  Image out{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    return std::unexpected(path + ": " + image.message);
  }
  return out;
}

Status write_png(const std::string& path, const Image& atlas) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return std::unexpected(path + ": cannot open for writing");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return std::unexpected("libpng: out of memory");
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::unexpected(path + ": write failed");
  }
  png_init_io(png, file.get());
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, atlas.width, atlas.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < atlas.height; ++y) {
    png_write_row(png, atlas.rgba.data() + static_cast<std::size_t>(y) * atlas.width * 4);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return {};
}

Status run(const std::string& font_path, const std::string& path, bool check) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library)) return std::unexpected("FreeType did not start");
  std::unique_ptr<FT_LibraryRec_, FT_Error (*)(FT_Library)> library_owner(library,
                                                                          &FT_Done_FreeType);
  FT_Face face = nullptr;
  if (FT_New_Face(library, font_path.c_str(), 0, &face)) {
    return std::unexpected(font_path + ": not a font FreeType can read");
  }
  std::unique_ptr<FT_FaceRec_, FT_Error (*)(FT_Face)> face_owner(face, &FT_Done_Face);
  if (FT_Set_Pixel_Sizes(face, 0, kEmPx)) return std::unexpected(font_path + ": cannot scale");

  Image atlas{kAtlasSizePx, kAtlasSizePx,
              std::vector<std::uint8_t>(static_cast<std::size_t>(kAtlasSizePx) * kAtlasSizePx * 4)};
  auto existing = read_png(path);
  const bool reusable =
      existing && existing->width == kAtlasSizePx && existing->height == kAtlasSizePx;
  if (check && !reusable) return std::unexpected(path + ": no 1024 x 1024 atlas to check");
  if (reusable) atlas = *existing;
  if (auto drawn = draw_glyphs(face, atlas); !drawn) return drawn;
  if (!check) return write_png(path, atlas);

  const std::size_t first = static_cast<std::size_t>(kCropTopPx) * kAtlasSizePx * 4;
  const std::size_t length = static_cast<std::size_t>(kTextRows * kCellHeightPx) * kAtlasSizePx * 4;
  if (!std::equal(atlas.rgba.begin() + first, atlas.rgba.begin() + first + length,
                  existing->rgba.begin() + first)) {
    return std::unexpected(path + ": glyph rows differ from what glyph-atlas draws; regenerate it");
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  std::string font;
  std::string path;
  bool check = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--font")
      font = argv[i + 1];
    else if (flag == "--out")
      path = argv[i + 1];
    else if (flag == "--check")
      path = argv[i + 1], check = true;
  }
  if (font.empty() || path.empty()) {
    std::fprintf(stderr, "usage: glyph-atlas --font FONT --out PNG | --check PNG\n");
    return 2;
  }
  if (auto status = run(font, path, check); !status) {
    std::fprintf(stderr, "glyph-atlas: %s\n", status.error().c_str());
    return 1;
  }
  return 0;
}
