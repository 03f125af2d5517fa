// SHA-256 against the published test vectors (FIPS 180-4 examples and the NIST byte-oriented
// vectors), the same digest whatever pieces the message is added in, and a file's digest.

#include "output/sha256.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <sys/stat.h>

namespace {

// A message and its digest in lower-case hex, the form sha256Hex and hexDigest are compared with.
struct Vector {
    std::string message;
    const char* digest;
};

// The messages around the padding's edges (55, 56, 63, 64 bytes) are where a length or a final
// block goes wrong.
std::vector<Vector> vectors() {
    // Padding adds one byte and an 8-byte length to blocks of 64. With 55 bytes that fits exactly,
    // 55 + 1 + 8 = 64; with 56 a second block is needed.
    return {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
}

TEST(Sha256, GivesThePublishedDigests) {
    for (const Vector& v : vectors())
        EXPECT_EQ(output::sha256Hex(v.message), v.digest) << v.message.size() << " bytes";
}

TEST(Sha256, GivesTheSameDigestWhateverPiecesTheMessageComesIn) {
    // The fixed seed repeats the same pieces on each run, so a failure can be reproduced.
    std::mt19937 random(20261225);
    for (const Vector& v : vectors()) {
        for (int round = 0; round < 20; ++round) {
            // Ten rounds use pieces of 0 to 3 bytes, which fill a block slowly, and ten use up to
            // 200, which can span several blocks. An empty piece must leave the digest unchanged.
            std::uniform_int_distribution<std::size_t> piece(0, round < 10 ? 3 : 200);
            output::Sha256 hash;
            std::vector<std::size_t> sizes;
            for (std::size_t at = 0; at < v.message.size();) {
                // The last piece is cut to what is left: at byte 54 of 55, a piece of 3 becomes 1.
                // The empty message skips the loop, so finish() is also tried with nothing added.
                const std::size_t size = std::min(piece(random), v.message.size() - at);
                hash.add(std::string_view(v.message).substr(at, size));
                sizes.push_back(size);
                at += size;
            }
            ASSERT_EQ(output::hexDigest(hash.finish()), v.digest)
                << v.message.size() << " bytes in pieces of "
                << testing::PrintToString(std::vector(
                       sizes.begin(), sizes.begin() + std::min<std::size_t>(sizes.size(), 40)));
        }
    }
}

TEST(Sha256, DigestsAWholeFileAndRefusesWhatIsNoRegularFile) {
    tx9test::TempFolder folder;
    // Larger than one read, and not a multiple of the block.
    std::string bytes;
    std::mt19937 random(7);
    // 3,000,000 is 46,875 blocks of 64, so 17 bytes remain for the last, partial block.
    for (int i = 0; i < 3'000'017; ++i)
        bytes += static_cast<char>(random() & 0xff);
    tx9test::writeFile(folder.file("Temp.dat"), bytes);
    EXPECT_EQ(output::fileSha256Hex(folder.file("Temp.dat")), output::sha256Hex(bytes));

    // Opening a fifo for reading normally waits for a writer, and there is none here, so a plain
    // open would hang the test.
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    for (const std::string& name : {folder.file("missing"), folder.file("fifo"), folder.str()}) {
        try {
            output::fileSha256Hex(name);
            ADD_FAILURE() << name << " was read";
        } catch (const std::exception& e) {
            // ADD_FAILURE does not throw by default, so what arrives here comes from
            // fileSha256Hex, and its message must name the file.
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
}

} // namespace
