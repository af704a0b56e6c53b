/*
 * Checks the text helpers against tables: white space and stripping, counting and cutting by code
 * points, shortening text for display, Python-style quoting, path suffix and stem, and local time.
 * QString stores UTF-16, so a character such as GRIN takes two units; it is mixed into the cases
 * to show that lengths are code points and that no pair is split. The display helpers put the mark
 * U+2026 where they leave something out, and the mark comes on top of the character limit.
 */
#include "utils/text_helpers.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using namespace tessivo::utils;

// U+1F600 as a surrogate pair.
const QString GRIN = QStringLiteral("\U0001F600");

TEST(WhiteSpace, SetMatchesTheCodecList)
{
    // U+001C to U+001F are white here, while U+200B and U+FEFF, which show nothing either, are
    // not; strip_text below leaves U+200B in place likewise.
    const char32_t white[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x85, 0xA0,
                              0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (const char32_t c : white)
        EXPECT_TRUE(is_white_space(c)) << std::hex << unsigned(c);
    const char32_t other[] = {0x00, 0x08, 0x0E, 0x1B, 0x21, 0x7F, 0x84, 0x200B, 0x2027, 0x202E,
                              0x205E, 0x2060, 0xFEFF, 0x3001, 0x1F600, 'a'};
    for (const char32_t c : other)
        EXPECT_FALSE(is_white_space(c)) << std::hex << unsigned(c);
}

TEST(StripText, Table)
{
    struct Case {
        QString input, expected;
    };
    const Case cases[] = {
        {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("   "), QStringLiteral("")},
        {QStringLiteral(" a b "), QStringLiteral("a b")},
        {QStringLiteral("\t\n\r\v\fx\f"), QStringLiteral("x")},
        {QStringLiteral("\u001c\u001d\u001e\u001fid\u001f"), QStringLiteral("id")},
        {QStringLiteral("\u3000任务\u00a0\u2028"), QStringLiteral("任务")},
        {QStringLiteral("\u200bzero-width\u200b"), QStringLiteral("\u200bzero-width\u200b")},
        {GRIN + QStringLiteral(" "), GRIN},
        {QStringLiteral("in  side"), QStringLiteral("in  side")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strip_text(c.input), c.expected) << c.input.toStdString();
}

TEST(CodePoints, CountAndCut)
{
    const QString mixed = QStringLiteral("a") + GRIN + QStringLiteral("中") + GRIN;  // 4 code points, 6 units
    EXPECT_EQ(code_point_count(QStringLiteral("")), 0);
    EXPECT_EQ(code_point_count(mixed), 4);
    EXPECT_EQ(code_point_count(QStringLiteral("\xd800x")), 2);  // a lone surrogate counts as one

    struct Case {
        qsizetype n;
        QString expected;
    };
    // A count below zero gives empty text and one past the end gives the whole text. The cut at 2
    // keeps three units: "a" and both halves of the pair.
    const Case cases[] = {
        {-1, QStringLiteral("")},
        {0, QStringLiteral("")},
        {1, QStringLiteral("a")},
        {2, QStringLiteral("a") + GRIN},
        {3, QStringLiteral("a") + GRIN + QStringLiteral("中")},
        {4, mixed},
        {99, mixed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(left_code_points(mixed, c.n), c.expected) << c.n;
}

TEST(ShownText, CutsByCodePointsAndLines)
{
    const QString mixed = QStringLiteral("a") + GRIN + QStringLiteral("中") + GRIN;  // 4 code points
    const QString cut = QStringLiteral("\u2026");
    struct Case {
        QString input;
        qsizetype chars, lines;
        QString expected;
    };
    // A line break counts as a character: "ab\ncd" cut at 3 keeps "ab" and the break. \r\n, U+2028
    // and U+2029 each end one line, and breaks that stay keep their form. When the line limit
    // cuts, the break before the dropped line goes too, so "one\ntwo\nthree" at 2 lines becomes
    // "one\ntwo" and the mark.
    const Case cases[] = {
        {QString(), 10, 2, QString()},
        {mixed, 4, 1, mixed},
        {mixed, 2, 1, QStringLiteral("a") + GRIN + cut},
        {mixed, 1, 1, QStringLiteral("a") + cut},
        {QStringLiteral("one\ntwo\nthree"), 99, 2, QStringLiteral("one\ntwo") + cut},
        {QStringLiteral("one\r\ntwo"), 99, 2, QStringLiteral("one\r\ntwo")},
        {QStringLiteral("one\r\ntwo"), 99, 1, QStringLiteral("one") + cut},
        {QStringLiteral("one\u2029two\u2028x\rz"), 99, 2, QStringLiteral("one\u2029two") + cut},
        {QStringLiteral("ab\ncd"), 3, 5, QStringLiteral("ab\n") + cut},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown_text(c.input, c.chars, c.lines), c.expected) << c.input.toStdString();
    EXPECT_EQ(shown_line(QStringLiteral("first\nsecond")), QStringLiteral("first") + cut);
}

TEST(ShownText, LinesAreCutEachAndCounted)
{
    const QString cut = QStringLiteral("\u2026");
    // shown_lines takes lines before characters, the reverse of shown_text, and the fields here
    // stand in its order.
    struct Case {
        QString input;
        qsizetype lines, chars;
        QString expected;
    };
    // The character limit applies to each line here, and a shortened line gets its own mark:
    // "abcdefg" at 5 becomes "abcde" and the mark. Breaks are rewritten as \n. If the last kept
    // line is empty, the mark for the dropped lines stands alone on it.
    const Case cases[] = {
        {QString(), 3, 5, QString()},
        {QStringLiteral("ab\ncd"), 3, 5, QStringLiteral("ab\ncd")},
        {QStringLiteral("abcdefg\nxy"), 3, 5, QStringLiteral("abcde") + cut + QStringLiteral("\nxy")},
        {QStringLiteral("a\r\nb\u2029c\nd"), 3, 5, QStringLiteral("a\nb\nc") + cut},
        {QStringLiteral("a\n\nb"), 2, 5, QStringLiteral("a\n") + cut},
        {GRIN.repeated(7) + QStringLiteral("\nz"), 2, 5, GRIN.repeated(5) + cut + QStringLiteral("\nz")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown_lines(c.input, c.lines, c.chars), c.expected) << c.input.toStdString();
}

TEST(ShownText, HostileSizesStayWithinTheBounds)
{
    struct Case {
        const char* name;
        QString input;
    };
    const Case cases[] = {
        {"6 MB on one line", QString(6 * 1024 * 1024, QLatin1Char('x'))},
        {"300,000 short lines", QStringLiteral("ab\n").repeated(300000)},
        {"1,000,000 surrogate pairs", GRIN.repeated(1000000)},
    };
    for (const Case& c : cases) {
        const QString box = shown_text(c.input);
        EXPECT_LE(code_point_count(box), SHOWN_BOX_CHARS + 1) << c.name;
        EXPECT_LE(box.count(QLatin1Char('\n')) + 1, SHOWN_BOX_LINES) << c.name;
        EXPECT_TRUE(box.endsWith(QChar(CUT_MARK))) << c.name;
        // The unit before the mark must not be the first half of a surrogate pair, which would
        // mean that the cut went through a character.
        EXPECT_FALSE(box.at(box.size() - 2).isHighSurrogate()) << c.name;
        const QString lines = shown_lines(c.input, 4);
        EXPECT_LE(lines.count(QLatin1Char('\n')), 3) << c.name;
        // Per line: the kept characters, a mark and a line break.
        EXPECT_LE(code_point_count(lines), 4 * (SHOWN_LINE_CHARS + 2)) << c.name;
        const QString line = shown_line(c.input);
        EXPECT_LE(code_point_count(line), SHOWN_LINE_CHARS + 1) << c.name;
        EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << c.name;
    }
}

TEST(ReprText, Table)
{
    struct Case {
        QString input;
        const char* expected;
    };
    const Case cases[] = {
        {QStringLiteral(""), "''"},
        {QStringLiteral("abc"), "'abc'"},
        {QStringLiteral("it's"), "\"it's\""},
        {QStringLiteral("say \"hi\""), "'say \"hi\"'"},
        {QStringLiteral("both ' and \""), "'both \\' and \"'"},
        {QStringLiteral("a\\b"), "'a\\\\b'"},
        {QStringLiteral("l1\nl2\r\t"), "'l1\\nl2\\r\\t'"},
        {QStringLiteral("\u0001\u007f\u0085"), "'\\x01\\x7f\\x85'"},
        {QStringLiteral("\u00a0x"), "'\\xa0x'"},
        {QStringLiteral("\u200b\u2028"), "'\\u200b\\u2028'"},
        {QStringLiteral("中文 é"), "'中文 é'"},
        {GRIN, "'\U0001F600'"},
        {QStringLiteral("\U000E0001"), "'\\U000e0001'"},
        {QStringLiteral("\xdc00"), "'\\udc00'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(repr_text(c.input), QString::fromUtf8(c.expected)) << c.input.toStdString();
}

TEST(PathParts, SuffixAndStem)
{
    struct Case {
        const char* path;
        const char* suffix;
        const char* stem;
    };
    // A dot starts a suffix only in the last part of the path and with something before and after
    // it: ".png" and "trailing." have none, "..png" has one. In each case stem and suffix put
    // together give the last name again.
    const Case cases[] = {
        {"photo.png", ".png", "photo"},
        {"/a/b/photo.final.JPG", ".JPG", "photo.final"},
        {".png", "", ".png"},
        {"/dir/.hidden", "", ".hidden"},
        {"noext", "", "noext"},
        {"trailing.", "", "trailing."},
        {"dir.d/file", "", "file"},
        {"dir/file.txt/", ".txt", "file"},
        {"dir/..", "", ".."},
        {"..png", ".png", "."},
        {"", "", ""},
        {"图片.webp", ".webp", "图片"},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(path_suffix(path), QString::fromUtf8(c.suffix)) << c.path;
        EXPECT_EQ(path_stem(path), QString::fromUtf8(c.stem)) << c.path;
    }
}

TEST(LocalTimeText, FormatsInLocalTime)
{
    // The 999 ms are dropped, not rounded up to the next second.
    const QDateTime local(QDate(2024, 3, 5), QTime(7, 8, 9, 999));
    EXPECT_EQ(local_time_text(local), QStringLiteral("2024-03-05 07:08:09"));

    const QDateTime utc(QDate(2024, 12, 31), QTime(23, 30, 0), QTimeZone::utc());
    // Worked out with toLocalTime so that the test holds in any time zone; at UTC+8 the text is
    // 2025-01-01 07:30:00.
    EXPECT_EQ(local_time_text(utc), utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));

    EXPECT_EQ(local_time_text().size(), 19);
}

}  // namespace
