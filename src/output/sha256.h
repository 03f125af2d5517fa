#pragma once
// SHA-256 (FIPS 180-4), so that a printed test report can be matched to the run log it was made
// from: `sha256sum Temp.dat` prints the same 64 hex digits. Plain C++.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace output {

class Sha256 {
public:
    Sha256();
    // Adds bytes to the message; any number of calls, of any sizes.
    void add(std::span<const std::uint8_t> bytes);
    void add(std::string_view bytes);
    // The digest of everything added; the object is spent after it.
    std::array<std::uint8_t, 32> finish();

private:
    void block(const std::uint8_t* data);

    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, 64> m_buffer{};
    std::size_t m_buffered = 0;
    std::uint64_t m_length = 0; // bytes added
};

// The digest as 64 lower-case hex digits.
std::string hexDigest(const std::array<std::uint8_t, 32>& digest);
std::string sha256Hex(std::string_view bytes);
// The digest of a regular file's bytes. Throws std::runtime_error naming the file and the
// system's reason when it cannot be read (and for anything but a regular file).
std::string fileSha256Hex(const std::filesystem::path& file);

} // namespace output
