/*
 * Checks the way from signature text to a ten-character payload, to its 80 bits and back, and then
 * the judgements made on text that was read. normalize_wm_payload fixes the form,
 * text_to_fixed_bit_array spells it out as bits, and fixed_bits_to_text decodes bits that may come
 * from a damaged mark. The last tables separate text that merely looks like a signature
 * (is_meaningful_signature) from the strict form that recognised_signature asks for. Expected bits
 * are built here by small helpers of their own, so an error in the codec's bit order cannot cancel
 * itself out.
 */
#include "watermark_codec/payload_codec.h"

#include "utils/errors.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tessivo::watermark_codec {
namespace {

// Each byte is written out from bit 7 down to bit 0. Bytes are held as ints so that tables can
// name values above 127 such as 0xE9 without a sign problem.
std::vector<int> bits_of_bytes(const std::vector<int>& bytes)
{
    std::vector<int> bits;
    for (int b : bytes) {
        for (int k = 7; k >= 0; --k)
            bits.push_back((b >> k) & 1);
    }
    return bits;
}

std::vector<int> bits_of_text(const std::string& ascii)
{
    // Each char becomes one int and so eight bits: the text "AB" gives 16 bits. Nothing is padded
    // or cut here, so a caller who wants a full payload must write out all ten characters.
    return bits_of_bytes(std::vector<int>(ascii.begin(), ascii.end()));
}

// One character takes one byte, so ten characters give 10 x 8 = 80 bits. Tests below write 80 as a
// plain number and have to follow if the character length changes.
TEST(PayloadConstants, SizesFollowFromTheCharacterLength)
{
    EXPECT_EQ(WM_PAYLOAD_CHAR_LEN, 10);
    EXPECT_EQ(WM_PAYLOAD_BYTES, 10);
    EXPECT_EQ(WM_PAYLOAD_BITS, 80);
}

struct NormalizeCase {
    QString input;
    QString expected;
};

class NormalizePayload : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizePayload, GivesTenLettersAndDigits)
{
    EXPECT_EQ(normalize_wm_payload(GetParam().input), GetParam().expected)
        << GetParam().input.toStdString();
}

// Null, empty and blank input all fall back to WM, which is then filled with zeros like any short
// text. Filtering comes before cutting: "Hello, World 2026!" first becomes HELLOWORLD2026 and then
// loses its last four characters. Cutting first would have kept the comma and the blank among the
// ten and left a shorter word.
INSTANTIATE_TEST_SUITE_P(
    Table, NormalizePayload,
    ::testing::Values(
        NormalizeCase{"AB", "AB00000000"}, NormalizeCase{"x", "X000000000"},
        NormalizeCase{"ab12", "AB12000000"}, NormalizeCase{"", "WM00000000"},
        NormalizeCase{QString(), "WM00000000"}, NormalizeCase{"   ", "WM00000000"},
        NormalizeCase{"Hello, World 2026!", "HELLOWORLD"},
        NormalizeCase{"ABCDEFGHIJKLMN", "ABCDEFGHIJ"},
        NormalizeCase{QString::fromUtf8("中文AB1"), "AB10000000"},
        // Full upper-case mapping before the filter: sharp s becomes SS,
        // the fi ligature FI, the dotless i I.
        NormalizeCase{QString::fromUtf8("straße"), "STRASSE000"},
        NormalizeCase{QString::fromUtf8("\uFB01x"), "FIX0000000"},
        NormalizeCase{QString::fromUtf8("\u0131d"), "ID00000000"},
        // Arabic-Indic digits and other scripts' letters are removed.
        NormalizeCase{QString::fromUtf8("\u0661\u0662AB"), "AB00000000"},
        NormalizeCase{QString::fromUtf8("\u00E9t\u00E9"), "T000000000"},
        // Only the white-space set is trimmed; inner blanks are filtered out.
        NormalizeCase{QString::fromUtf8("\u3000\u001Cab cd\u2029"), "ABCD000000"}));

TEST(NormalizePayloadLength, OtherLengthsCutAndFill)
{
    EXPECT_EQ(normalize_wm_payload("abcdef", 4), "ABCD");
    EXPECT_EQ(normalize_wm_payload("a", 3), "A00");
    // The default text is cut like any other, so one character of WM remains.
    EXPECT_EQ(normalize_wm_payload("", 1), "W");
}

TEST(TextToFixedBits, GivesTheBitsOfTheNormalisedPayload)
{
    EXPECT_EQ(text_to_fixed_bit_array("AB"), bits_of_text("AB00000000"));
    EXPECT_EQ(text_to_fixed_bit_array(""), bits_of_text("WM00000000"));
    EXPECT_EQ(text_to_fixed_bit_array(QString()), bits_of_text("WM00000000"));
    // Both short and overlong input must end at 80 bits; the 200 letters check that nothing past
    // the tenth character gets through.
    for (const QString& text : {QString("x"), QString("Hello, World 2026!"),
                                QString::fromUtf8("中文"), QString(200, QChar('z'))}) {
        const auto bits = text_to_fixed_bit_array(text);
        ASSERT_EQ(bits.size(), 80u);
        for (int b : bits)
            EXPECT_TRUE(b == 0 || b == 1);
    }
}

TEST(TextToFixedBits, FirstBitIsMostSignificant)
{
    const auto bits = text_to_fixed_bit_array("AB");
    // 'A' = 65 = 0100 0001
    EXPECT_EQ(std::vector<int>(bits.begin(), bits.begin() + 8),
              (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 1}));
}

struct DecodeCase {
    const char* name;
    std::vector<int> bits;
    QString expected;
};

class FixedBitsToText : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(FixedBitsToText, Decodes)
{
    EXPECT_EQ(fixed_bits_to_text(GetParam().bits), GetParam().expected) << GetParam().name;
}

// Both vectors are taken by value, so the tail is appended to a copy and the caller's bits stay as
// they are.
std::vector<int> with_extra(std::vector<int> bits, std::vector<int> extra)
{
    bits.insert(bits.end(), extra.begin(), extra.end());
    return bits;
}

// Bits are read in groups of eight and an incomplete group is dropped: 24 + 3 bits give three
// characters, seven bits give none. Bytes above 127 vanish, so 0xE9 (233) leaves ABCD without a
// gap. Trailing NULs go first and blanks after them, in that order only: "AB", blank, NUL shrinks
// to AB, but with NUL before the blank the NUL is no longer last when NULs are stripped, and it
// stays.
INSTANTIATE_TEST_SUITE_P(
    Table, FixedBitsToText,
    ::testing::Values(
        DecodeCase{"padded payload", bits_of_text("AB00000000"), "AB00000000"},
        DecodeCase{"all zero", std::vector<int>(80, 0), ""},
        DecodeCase{"all one", std::vector<int>(80, 1), ""},
        DecodeCase{"short tail ignored", with_extra(bits_of_text("AAA"), {1, 0, 1}), "AAA"},
        DecodeCase{"high byte dropped", bits_of_bytes({'A', 'B', 0xE9, 'C', 'D'}), "ABCD"},
        DecodeCase{"cut to ten", bits_of_text("ABCDEFGHIJKL"), "ABCDEFGHIJ"},
        DecodeCase{"nul after space", bits_of_bytes({'A', 'B', ' ', 0}), "AB"},
        DecodeCase{"nul before space", bits_of_bytes({'A', 'B', 0, ' '}),
                   QString("AB") + QChar(u'\0')},
        DecodeCase{"inner nul and control kept", bits_of_bytes({'A', 0, 1, 'B'}),
                   QString("A") + QChar(u'\0') + QChar(u'\x01') + "B"},
        DecodeCase{"byte 170", {1, 0, 1, 0, 1, 0, 1, 0}, ""},
        DecodeCase{"empty", {}, ""},
        DecodeCase{"seven bits", {0, 1, 0, 0, 0, 0, 0}, ""},
        DecodeCase{"leading blanks trimmed", bits_of_bytes({' ', '\t', 'Q', 0x1F}), "Q"}),
    [](const auto& info) {
        // Blanks are replaced because gtest accepts only letters, digits and underscores in the
        // name of a parameterised test.
        std::string n = info.param.name;
        for (char& c : n)
            if (c == ' ')
                c = '_';
        return n;
    });

TEST(FixedBitsToTextTypes, BooleansAndTruncatedNumbers)
{
    std::vector<bool> as_bool;
    for (int b : bits_of_text("AB00000000"))
        as_bool.push_back(b != 0);
    EXPECT_EQ(fixed_bits_to_text(as_bool), "AB00000000");

    // Numbers are truncated toward zero, not rounded: 0.9 becomes 0, so the eight values form a
    // NUL byte, which is stripped.
    EXPECT_EQ(fixed_bits_to_text(std::vector<double>(8, 0.9)), "");
    std::vector<double> near_one;
    // 1.7 truncates to 1 and 0.4 to 0, so the text survives. Rounding would turn 1.7 into 2, which
    // is refused.
    for (int b : bits_of_text("AZ"))
        near_one.push_back(b ? 1.7 : 0.4);
    EXPECT_EQ(fixed_bits_to_text(near_one), "AZ");
    // Truncation takes -0.5 to 0 as well, so a slightly negative value is still a zero bit.
    EXPECT_EQ(fixed_bits_to_text(std::vector<double>(8, -0.5)), "");
}

// The check applies after truncation: 2.0 and -1.0 stay outside 0 and 1. One such value anywhere
// fails the whole call instead of costing a single character.
TEST(FixedBitsToTextTypes, ValuesOtherThanZeroOrOneFail)
{
    std::vector<int> two = bits_of_text("AB");
    two[3] = 2;
    EXPECT_THROW(fixed_bits_to_text(two), ValueError);
    std::vector<int> minus = bits_of_text("AB");
    minus[9] = -1;
    EXPECT_THROW(fixed_bits_to_text(minus), ValueError);
    EXPECT_THROW(fixed_bits_to_text(std::vector<double>(8, 2.0)), ValueError);
    EXPECT_THROW(fixed_bits_to_text(std::vector<double>(8, -1.0)), ValueError);
}

TEST(PayloadRoundTrip, EveryNormalisedPayloadReadsBack)
{
    // The null string is compared with its normalised form, so it has to read back as the default
    // payload and not as empty text.
    for (const QString& text : {QString("AB"), QString("zz9"), QString("ABCDEFGHIJ"), QString()}) {
        EXPECT_EQ(fixed_bits_to_text(text_to_fixed_bit_array(text)), normalize_wm_payload(text));
    }
}

struct MeaningCase {
    QString text;
    bool meaningful;
};

class MeaningfulSignature : public ::testing::TestWithParam<MeaningCase> {};

TEST_P(MeaningfulSignature, Judges)
{
    const QString& t = GetParam().text;
    EXPECT_EQ(is_meaningful_signature(t), GetParam().meaningful)
        << t.toStdString() << " (" << t.size() << " units)";
}

// The cases fit two conditions together: at least four ASCII letters or digits after upper-casing,
// and at least half of the trimmed length. ABCD with four control characters is 4 of 8 and passes,
// with five it is 4 of 9 and fails. Two sharp s count as SSSS and reach four, while a single one
// gives only two.
INSTANTIATE_TEST_SUITE_P(
    Table, MeaningfulSignature,
    ::testing::Values(
        MeaningCase{"AB00000000", true}, MeaningCase{"AB12", true}, MeaningCase{"  AB12  ", true},
        MeaningCase{"ABC", false}, MeaningCase{"ab", false}, MeaningCase{"", false},
        MeaningCase{"ab12", true}, MeaningCase{"A B 1 2", true}, MeaningCase{"A--B--C--D", false},
        MeaningCase{QString("ABCD") + QChar(1) + QChar(2) + QChar(3) + QChar(4), true},
        MeaningCase{QString("ABCD") + QChar(1) + QChar(2) + QChar(3) + QChar(4) + QChar(5), false},
        MeaningCase{QString(QChar(u'\0')) + QChar(u'\0') + "AB12", true},
        MeaningCase{QString("AB12") + QChar(u'\0') + QChar(u'\0'), true},
        MeaningCase{QString::fromUtf8("ßß"), true}, MeaningCase{QString::fromUtf8("ß"), false},
        MeaningCase{QString::fromUtf8("中文中文中AB12"), false},
        MeaningCase{QString::fromUtf8("中文AB12"), true}, MeaningCase{"\t\n  ", false},
        // Only the white-space set is trimmed before the ratio: U+001F and
        // U+0085 are, the zero-width space U+200B and U+180E are not.
        MeaningCase{QString("AB12") + QString(5, QChar(0x1F)), true},
        MeaningCase{QString(5, QChar(0x85)) + "AB12", true},
        MeaningCase{QString("AB12") + QString(5, QChar(0x200B)), false},
        MeaningCase{QString("AB12") + QString(5, QChar(0x180E)), false},
        // Lengths are counted in code points: four emoji are four characters.
        MeaningCase{QString("AB12") + QString::fromUtf8("😀😀😀😀"), true},
        MeaningCase{QString("AB12") + QString::fromUtf8("😀😀😀😀😀"), false}));

// The form is tested on the text as it stands, with no trimming or upper-casing. The last case is
// ten units long, so only its NUL rules it out.
TEST(PayloadForm, OnlyTenUpperCaseLettersAndDigits)
{
    EXPECT_TRUE(has_payload_form("AB00000000"));
    EXPECT_TRUE(has_payload_form("0123456789"));
    for (const QString& t : {QString("AB0000000"), QString("AB000000000"), QString("ab00000000"),
                             QString("AB 0000000"), QString("AB12"), QString(),
                             QString("AB0000000") + QChar(u'\0')})
        EXPECT_FALSE(has_payload_form(t)) << t.toStdString();
}

// Upper-casing comes first, so sharp s scores 2 as SS; the Chinese character beside it adds
// nothing.
TEST(SignatureScore, CountsAsciiLettersAndDigitsAfterUpperCasing)
{
    EXPECT_EQ(signature_score(""), 0);
    EXPECT_EQ(signature_score("a-b c"), 3);
    EXPECT_EQ(signature_score(QString::fromUtf8("ß中")), 2);
}

struct SignatureCase {
    // Serves as the gtest test name unchanged, so it may hold only letters, digits and
    // underscores.
    const char* name;
    QString extracted;
    // No value means that nothing was recognised, which is kept apart from an empty string.
    std::optional<QString> signature;
};

// gtest finds this overload by argument type and prints the case by its name.
void PrintTo(const SignatureCase& c, std::ostream* os) { *os << c.name; }

class RecognisedSignature : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(RecognisedSignature, OnlyThePayloadFormCounts)
{
    EXPECT_EQ(recognised_signature(GetParam().extracted), GetParam().signature);
}

// Trailing NULs and surrounding blanks are removed before the form is judged, so SELLER0100
// passes. Nothing else is repaired: lower case is not raised, and eleven characters are not cut to
// ten.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecognisedSignature,
    ::testing::Values(
        SignatureCase{"payload", "AB12000000", QString("AB12000000")},
        SignatureCase{"trailing_nuls_and_blanks", QString("  SELLER0100") + QChar(0) + QChar(0),
                      QString("SELLER0100")},
        // What was read of a short signature always has its padding: a bare
        // AB12 is noise, not the signature AB12.
        SignatureCase{"short_text_with_nuls", QString("AB12") + QChar(0) + QChar(0), std::nullopt},
        SignatureCase{"two_letters", "ab", std::nullopt},
        SignatureCase{"lower_case", "ab12000000", std::nullopt},
        SignatureCase{"punctuation", "AB12-00000", std::nullopt},
        SignatureCase{"eleven_characters", "AB120000000", std::nullopt},
        SignatureCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessivo::watermark_codec
