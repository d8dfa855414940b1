/*
 * Moves a settings image between memory and a raw file of exactly the image's size, with no header
 * or checksum added. Both functions report failure by exception.
 */
#include "image_file.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace tl7r::sim {

SettingsImage loadImageFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open image " + path);
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    SettingsImage image{};
    if (bytes.size() != image.size()) {
        throw std::runtime_error("image " + path + " has " + std::to_string(bytes.size()) +
                                 " bytes, not " + std::to_string(image.size()));
    }
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

void saveImageFile(const std::string& path, const SettingsImage& image) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
        // Closing first flushes the buffer, so a full disk shows in the stream state before the
        // rename; a failed open ends up in the same check.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            throw std::runtime_error("cannot write image " + temporary);
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // The old image at the path has not been replaced here, so only the temporary is removed.
        std::remove(temporary.c_str());
        throw std::runtime_error("cannot replace image " + path);
    }
}

} // namespace tl7r::sim
