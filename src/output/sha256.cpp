/*
 * Computes SHA-256 digests of bytes in memory and of files. Input goes through add(), which has
 * block() fold each full 64-byte block into the eight state words and keeps the remainder in
 * m_buffer for the next call. finish() sends the padding through the same add() and writes the
 * state out as bytes, so it has to be the last call on an object. The hex helpers each start from
 * a fresh object, and the file helper reads in pieces, so its memory use does not grow with the
 * file.
 */
#include "output/sha256.h"

#include "run/regular_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace output {
namespace {

constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<std::uint32_t, 8> kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Built by shifts, so the result depends on neither the host's byte order nor the alignment of p:
// 01 02 03 04 gives 0x01020304.
std::uint32_t bigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

} // namespace

Sha256::Sha256() : m_state(kInitial) {}

// Reads exactly 64 bytes from data, so the caller must have that many. Leaves m_buffer and
// m_length alone.
void Sha256::block(const std::uint8_t* data) {
    std::array<std::uint32_t, 64> w{};
    for (std::size_t i = 0; i < 16; ++i)
        w[i] = bigEndian(data + 4 * i);
    // Each word needs those up to 16 places back, so the order is upwards. The unsigned sums wrap
    // modulo 2^32, as the algorithm requires.
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t s0 =
            std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 =
            std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    std::uint32_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const std::uint32_t choose = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choose + kRound[i] + w[i];
        const std::uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        // Moves the variables on by one place, from h back to a, so that each is read before it is
        // overwritten.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Added to the old state rather than replacing it, which chains each block to those before.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
    m_state[5] += f;
    m_state[6] += g;
    m_state[7] += h;
}

void Sha256::add(std::span<const std::uint8_t> bytes) {
    m_length += bytes.size();
    std::size_t at = 0;
    // A started block is filled first. With 10 bytes held and 100 arriving, 54 complete the block
    // and the other 46 end up in the buffer.
    if (m_buffered > 0) {
        const std::size_t take = std::min(bytes.size(), m_buffer.size() - m_buffered);
        std::memcpy(m_buffer.data() + m_buffered, bytes.data(), take);
        m_buffered += take;
        at = take;
        if (m_buffered < m_buffer.size())
            return;
        block(m_buffer.data());
        m_buffered = 0;
    }
    for (; bytes.size() - at >= 64; at += 64)
        block(bytes.data() + at);
    // Fewer than 64 bytes are left here, so the buffer is never full between calls; finish()
    // counts on that.
    std::memcpy(m_buffer.data(), bytes.data() + at, bytes.size() - at);
    m_buffered = bytes.size() - at;
}

void Sha256::add(std::string_view bytes) {
    add(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::array<std::uint8_t, 32> Sha256::finish() {
    // Taken before the padding goes in, because add() counts those bytes in m_length too.
    const std::uint64_t bits = m_length * 8;
    std::array<std::uint8_t, 72> padding{};
    padding[0] = 0x80;
    // Includes the 0x80 byte, and is the offset of the 8 length bytes. With 3 bytes held it is 53,
    // which ends one block (3 + 53 + 8 = 64); with 60 held the length no longer fits, so it is 60
    // and a second block is filled (128). The most is 64, with 56 held, hence the 72 bytes of
    // padding.
    const std::size_t zeros = (m_buffered < 56 ? 56 : 120) - m_buffered;
    for (std::size_t i = 0; i < 8; ++i)
        padding[zeros + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    add(std::span<const std::uint8_t>(padding.data(), zeros + 8));
    std::array<std::uint8_t, 32> digest{};
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(m_state[i] >> (24 - 8 * j));
    return digest;
}

std::string hexDigest(const std::array<std::uint8_t, 32>& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (std::uint8_t byte : digest) {
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0f];
    }
    return out;
}

std::string sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.add(bytes);
    return hexDigest(hash.finish());
}

std::string fileSha256Hex(const std::filesystem::path& file) {
    const run::FileDescriptor fd = run::openRegularFile(file.string());
    Sha256 hash;
    std::vector<std::uint8_t> chunk(1 << 20);
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
        if (got == 0)
            break;
        // A read interrupted by a signal before it got anything is simply repeated.
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("cannot read " + file.string() + ": " + std::strerror(errno));
        }
        // A read may return less than the chunk holds, so only the bytes got are hashed.
        hash.add(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(got)));
    }
    return hexDigest(hash.finish());
}

} // namespace output
