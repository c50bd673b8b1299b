#pragma once

// A factory preset's document as the source tree holds it; the including test defines
// ORV_PRESETS_DIR, the presets' folder. Empty when there is no such file.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace orvtest
{
inline std::string factoryPreset (const std::string& relativePath)
{
    std::ifstream file (std::filesystem::path (ORV_PRESETS_DIR) / relativePath, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (file), {});
}
} // namespace orvtest
