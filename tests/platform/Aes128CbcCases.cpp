/*
 * Runs AES-128-CBC decryption over fixed vectors and returns the mismatches as text, leaving it to
 * the caller how to report them. Two tables feed one loop each: whole blocks go through
 * DecryptAes128CbcBlocks, which writes into a buffer sized beforehand, and segments through
 * DecryptAes128Cbc, which fills a vector and takes the padding off. Both loops turn the result
 * into an optional and compare it with the expected one, so a failure and an empty result stay
 * distinct. A mismatch doesn't stop the run.
 */
#include "Aes128CbcCases.h"

#include <cstdint>
#include <optional>

#include "platform/Aes128Cbc.h"

namespace vexacast::testing {
namespace {

// Takes two digits at a time, so "7f6a" gives the bytes 7f and 6a. An odd last digit is dropped
// without notice, and std::stoi throws on a pair that doesn't start with a hex digit.
std::vector<uint8_t> Hex(const char* text)
{
    std::vector<uint8_t> bytes;
    // p[0] is tested first, so p[1] is read only when p isn't already at the terminator.
    for (const char* p = text; p[0] != '\0' && p[1] != '\0'; p += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    }
    return bytes;
}

// The terminator is left out: "Single block msg" gives 16 bytes, exactly one block.
std::vector<uint8_t> Text(const char* text)
{
    return std::vector<uint8_t>(text, text + std::string(text).size());
}

// key, iv and cipher are hex digits that the loops decode, while plain already holds the raw
// bytes.
struct Case {
    const char* name;
    const char* key;
    const char* iv;
    const char* cipher;
    // What comes out; nullopt where the decryption must fail.
    std::optional<std::vector<uint8_t>> plain;
};

constexpr char kNistKey[] = "2b7e151628aed2a6abf7158809cf4f3c";
constexpr char kNistIv[] = "000102030405060708090a0b0c0d0e0f";

// The cipher and its chaining, whole blocks with nothing removed: RFC 3602 cases 1 and 2 and
// NIST SP 800-38A F.2.2.
std::vector<Case> BlockCases()
{
    // The cases with more than one block are the ones that test chaining, since each later block
    // is combined with the cipher block before it and not with the IV.
    return {
        {"RFC 3602 case 1", "06a9214036b8a15b512e03d534120006", "3dafba429d9eb430b422da802c9fac41",
         "e353779c1079aeb82708942dbe77181a", Text("Single block msg")},
        {"RFC 3602 case 2", "c286696d887c9aa0611bbb3e2025a45a", "562e17996d093d28ddb3ba695a2e6f58",
         "d296cd94c2cccf8a3a863028b5e1dc0a7586602d253cfff91b8266bea6d61ab1",
         Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")},
        {"SP 800-38A F.2.2", kNistKey, kNistIv,
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7",
         Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
             "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710")},
    };
}

// Whole segments as `openssl enc -aes-128-cbc` makes them (with -nopad for the wrong paddings),
// under the SP 800-38A key and IV.
std::vector<Case> SegmentCases()
{
    // The last byte gives the number of pad bytes, 1 to 16, and all of them must hold that number.
    // "thirteen byte" has 13 bytes and so takes three 03 bytes to fill its block. A block of
    // nothing but padding succeeds with no bytes, whereas a cipher of no bytes must fail.
    return {
        {"a whole block of padding after a full block", kNistKey, kNistIv,
         "7f6a6799424a4051e8038b8bf881a637fecd04073e5a783dbcd8b5a0398a16a7", Text("Single block msg")},
        {"nothing but padding", kNistKey, kNistIv, "c84af0b613435d5d9182801a9bd9320b", std::vector<uint8_t>{}},
        {"three pad bytes", kNistKey, kNistIv, "d31a4df5ff62633eb6c2e5132257f648", Text("thirteen byte")},
        {"three blocks, eleven pad bytes", kNistKey, kNistIv,
         "e203c849a0df8b804db69eb40ba0b9ee5b05b687f81b6a1cce9cbc991eb8cc74"
         "026e3c8306c969cb016b962232132904",
         Text("thirty-seven bytes, three blocks long")},
        {"last byte 0", kNistKey, kNistIv, "d2e3efd17dcdeb6a4cf10933f768c6d8", std::nullopt},
        {"last byte 17", kNistKey, kNistIv, "cd0c935d89b36de9375a15fc1e7cbc28", std::nullopt},
        {"02 03 03: a pad byte that differs from the last", kNistKey, kNistIv, "71bb78d3a077a7edaedc42699636fe03",
         std::nullopt},
        {"0f then fifteen 10: the first of sixteen pad bytes differs", kNistKey, kNistIv,
         "b638d39ad2c475dfe30cd171f8b9b538db5aea7895927399cbd5bd12a9717cbe", std::nullopt},
        {"empty", kNistKey, kNistIv, "", std::nullopt},
        {"15 bytes", kNistKey, kNistIv, "7649abac8119b246cee98e9b12e919", std::nullopt},
        {"17 bytes", kNistKey, kNistIv, "7f6a6799424a4051e8038b8bf881a637fe", std::nullopt},
    };
}

std::string Show(const std::optional<std::vector<uint8_t>>& bytes)
{
    if (!bytes) {
        return "a failure";
    }
    static const char digits[] = "0123456789abcdef";
    std::string text = std::to_string(bytes->size()) + " bytes ";
    for (uint8_t byte : *bytes) {
        // The high half comes first: 0x2b gives 2 from the shift, then 11, the digit b, from the
        // mask.
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

}  // namespace

std::vector<std::string> CheckAes128Cbc()
{
    std::vector<std::string> failures;
    auto compare = [&failures](const Case& c, const std::optional<std::vector<uint8_t>>& got) {
        // Optionals are equal when both are empty or both hold equal vectors, so a failure never
        // passes for an expected empty result.
        if (got != c.plain) {
            failures.push_back(std::string(c.name) + ": expected " + Show(c.plain) + ", got " + Show(got));
        }
    };
    for (const Case& c : BlockCases()) {
        const std::vector<uint8_t> key = Hex(c.key), iv = Hex(c.iv), cipher = Hex(c.cipher);
        // The call gets only a raw pointer, so the room must exist beforehand; with no padding
        // removed, the output is as long as the cipher.
        std::vector<uint8_t> plain(cipher.size());
        compare(c, platform::DecryptAes128CbcBlocks(key.data(), iv.data(), cipher.data(), cipher.size(),
                                                    plain.data())
                       ? std::optional(plain)
                       : std::nullopt);
    }
    for (const Case& c : SegmentCases()) {
        const std::vector<uint8_t> key = Hex(c.key), iv = Hex(c.iv), cipher = Hex(c.cipher);
        // Left over from an earlier segment: a failure must not leave it there.
        std::vector<uint8_t> plain = Text("stale");
        const bool decrypted = platform::DecryptAes128Cbc(key.data(), iv.data(), cipher.data(), cipher.size(), &plain);
        // This needs its own check, because compare is given nullopt after a failure and can't see
        // what is left in plain.
        if (!decrypted && !plain.empty()) {
            failures.push_back(std::string(c.name) + ": failed and left " + Show(plain));
        }
        compare(c, decrypted ? std::optional(plain) : std::nullopt);
    }
    return failures;
}

}  // namespace vexacast::testing
