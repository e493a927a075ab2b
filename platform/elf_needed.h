#pragma once
// The shared libraries an ELF file asks for (its DT_NEEDED entries).
#include <filesystem>
#include <string>
#include <vector>

namespace tavro::platform {

// The DT_NEEDED names of a 64-bit little-endian ELF file, in file order.
// Anything that cannot be read as such (not ELF, truncated, another class)
// gives an empty list: the dynamic loader then reports the problem itself.
std::vector<std::string> elf_needed_libraries(const std::filesystem::path& file);

}  // namespace tavro::platform
