// SHA-256 against published vectors and sha256sum: the padding at the block boundaries, input
// in pieces, and starting again after a digest.
#include "Sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::span<const std::uint8_t> BytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Vector {
    const char* name;
    std::string message;
    const char* digest;
};

// FIPS 180-4's examples and one million 'a', then runs of 'a' around the lengths where the
// padding needs another block (55 fits one block, 56 does not; 119 and 120 likewise with two),
// as sha256sum gives them.
std::vector<Vector> Vectors()
{
    const auto a = [](std::size_t count) {
        return std::string(count, 'a');
    };
    return {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"a million a", a(1000000),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"55 a", a(55), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {"56 a", a(56), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {"63 a", a(63), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {"64 a", a(64), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {"65 a", a(65), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {"119 a", a(119), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {"120 a", a(120), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
    };
}

} // namespace

TEST(Sha256, matchesTheKnownDigestsInOneGo)
{
    for (const Vector& v : Vectors()) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(HexDigits(Sha256::Of(BytesOf(v.message))), v.digest);
    }
}

// Pieces that leave the buffer part-filled, fill it exactly, and span whole blocks beside it.
TEST(Sha256, matchesTheKnownDigestsInPiecesOfAnySize)
{
    for (std::size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 200u}) {
        for (const Vector& v : Vectors()) {
            SCOPED_TRACE(testing::Message() << v.name << " in pieces of " << piece);
            const auto bytes = BytesOf(v.message);
            Sha256 hash;
            for (std::size_t at = 0; at < bytes.size(); at += piece)
                hash.Update(bytes.subspan(at, std::min(piece, bytes.size() - at)));
            EXPECT_EQ(HexDigits(hash.Finish()), v.digest);
        }
    }
}

TEST(Sha256, startsAgainAfterADigest)
{
    Sha256 hash;
    hash.Update(BytesOf(std::string(70, 'a')));
    (void)hash.Finish();
    hash.Update(BytesOf("abc"));
    EXPECT_EQ(HexDigits(hash.Finish()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, hexDigitsAreLowercaseTwoAByte)
{
    const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(HexDigits(bytes), "000fa0ff");
}
