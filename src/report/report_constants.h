#pragma once
// Page geometry, sizes and fixed texts shared by the PDF reports. Lengths are
// in points (1/72 inch); the documents are laid out at 96 device units per
// inch, so a length in points becomes device units through to_device().
namespace tessivo::report {

inline constexpr double A4_WIDTH_PT = 595.28;
inline constexpr double A4_HEIGHT_PT = 841.89;
inline constexpr double MARGIN_LEFT_PT = 90;
inline constexpr double MARGIN_RIGHT_PT = 90;
inline constexpr double MARGIN_TOP_PT = 110;
inline constexpr double MARGIN_BOTTOM_PT = 90;
inline constexpr double FRAME_WIDTH_PT = A4_WIDTH_PT - MARGIN_LEFT_PT - MARGIN_RIGHT_PT;    // 415.28
inline constexpr double FRAME_HEIGHT_PT = A4_HEIGHT_PT - MARGIN_TOP_PT - MARGIN_BOTTOM_PT;  // 641.89

inline constexpr double COMPARE_IMAGE_PT = 170;
inline constexpr double TABLE_SAFE_WIDTH = 385;
inline constexpr double COMPARE_COL_W = TABLE_SAFE_WIDTH / 2;  // 192.5
inline constexpr double DATA_LABEL_COL_W = 112;
inline constexpr double DATA_VALUE_COL_W = TABLE_SAFE_WIDTH - DATA_LABEL_COL_W;  // 273

inline constexpr double CERT_DOWNLOAD_TIMEOUT = 90;  // seconds
inline constexpr double CERT_DOWNLOAD_MAX_SECONDS = 300;  // the whole download
inline constexpr long long CERT_DOWNLOAD_MAX_BYTES = 32LL * 1024 * 1024;
// A PDF certificate merged into a report is bounded: a chain certificate
// has a few pages and a few hundred objects. Past a bound it is left out.
inline constexpr int CERT_MAX_PAGES = 20;
// What the PDF library decodes to read a certificate (its cross-reference
// and object streams), in all; its other streams are copied as they are.
inline constexpr long long CERT_MAX_DECODED_BYTES = 64LL * 1024 * 1024;
// Entries of its cross-reference tables and streams, and object headers in
// it: what the library keeps an entry (and perhaps a warning) in memory for.
inline constexpr long long CERT_MAX_OBJECTS = 300000;
// Nodes of its page tree visited while counting the pages.
inline constexpr int CERT_MAX_PAGE_TREE_NODES = 1000;
// Cross-reference sections (one per incremental update).
inline constexpr int CERT_MAX_XREF_SECTIONS = 100;
inline constexpr double CERT_IMAGE_MAX_W = A4_WIDTH_PT - 180;   // 415.28
// Above the certificate image stand a 24 pt space, the title (38 pt line,
// 30 pt after it) and a 16 pt space: the image fits below them on its page.
inline constexpr double CERT_IMAGE_SPACE_H = FRAME_HEIGHT_PT - 24 - 38 - 30 - 16;  // 533.89

// Photographs are embedded at no more than this resolution of their drawn size.
inline constexpr double MAX_IMAGE_DPI = 300;
// Images the reports decode are bounded by their pixel count.
inline constexpr long long MAX_IMAGE_PIXELS = 200LL * 1000 * 1000;

inline constexpr double DEVICE_DPI = 96;
inline constexpr double to_device(double pt)
{
    return pt * DEVICE_DPI / 72.0;
}

inline constexpr const char* LEGAL_TEXT =
    "免责声明：本报告由「Tessivo」客户端依据用户提交的检材自动生成，仅供电商维权申诉、平台投诉及内部取证参考，"
    "不构成司法机关或仲裁机构的正式法律认定意见。报告中的隐藏水印提取结果受检材完整性、压缩与裁剪程度影响；"
    "最终侵权认定须结合平台规则、合同及法定程序综合判断。存证与链上信息以腾讯至信链节点核验结果为准。";

}  // namespace tessivo::report
