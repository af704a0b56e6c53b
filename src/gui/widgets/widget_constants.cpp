/*
 * Holds the values and texts that widgets share, built once at program start. They are dynamically
 * initialised, so a static object in another source file must not read them in its own
 * constructor: the order across files is not fixed.
 */
#include "gui/widgets/widget_constants.h"

namespace tessivo::gui {

// Lower case and with the dot, since the comparison is made on lower-cased text: "Photo.JPG"
// matches ".jpg".
const QStringList IMAGE_SUFFIXES = {
    QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
    QStringLiteral(".bmp"), QStringLiteral(".webp"),
};

// Lists the same five formats as IMAGE_SUFFIXES; a format added to one has to be added to the
// other.
const QString IMAGE_FILTER = QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp)");

// The limit of 10 letters or digits stated here, and again in the signature help below, repeats
// SECRET_INPUT_VALIDATOR_RE; change them together.
const QString SECRET_INPUT_HINT = QStringLiteral(
    "【隐形版权签名】 请在此输入您要注入图片的专属标识。"
    "建议格式：品牌缩写+标识码 (限10位内英文/数字，如: TSVO2026)");

const QString SECRET_INPUT_PLACEHOLDER = QStringLiteral("请输入专属防伪序列号 (如: TSVO2026)...");

// The example in the hint, TSVO2026, has 8 characters and passes; an empty text does not.
const QRegularExpression SECRET_INPUT_VALIDATOR_RE(QStringLiteral("^[A-Za-z0-9]{1,10}$"));

// The adjacent u"" pieces join into one UTF-16 string, in which the emoji is a surrogate pair.
const QString COPYRIGHT_SIGNATURE_HELP_HTML = QString::fromUtf16(
    u"<div style=\"line-height: 1.6; font-size: 13px; color: #334155;\">\n"
    u"<p style=\"margin-top: 0;\"><b>💡 什么是隐形版权签名？</b></p>\n"
    u"<p>您在此处输入的文字，将通过“频域盲水印算法”被彻底打散，并以肉眼无法察觉的方式写入图片的底层数据之中。</p>\n"
    u"<ul style=\"margin-left: -20px;\">\n"
    u"<li style=\"margin-bottom: 8px;\"><b>绝对隐形：</b>签名对肉眼完全不可见，丝毫不影响图片原有的画面与视觉效果。</li>\n"
    u"<li style=\"margin-bottom: 8px;\"><b>抗破坏力强：</b>即使图片经过社交平台压缩、常规的等比例裁剪或添加滤镜，只要核心图像区块基本完整，签名依然可以被精准提取。</li>\n"
    u"<li><b>身份标识：</b>提取出的签名即可证明您是原创作者，因此请使用具有唯一识别性的名称，如品牌英文缩写或专属序列号（限10位以内的字母或数字）。</li>\n"
    u"</ul>\n"
    u"</div>");

const QString EXTRACT_EVIDENCE_HELP_HTML = QString::fromUtf16(
    u"<div style=\"line-height: 1.55; font-size: 13px; color: #334155;\">\n"
    u"<p style=\"margin-top: 0;\"><b>最佳举证姿势说明</b></p>\n"
    u"<p>本系统采用军工级频域盲水印技术，可强力抵抗微信压缩、原图盗用、格式转换等绝大多数图片盗用情形。</p>\n"
    u"<p><b>注意：</b>盲水印强依赖于图片完整的长宽比例，因此提取时请务必使用<b>对方发布的完整图片</b>。局部裁剪、带有手机边框或看图软件背景的截图会破坏图像矩阵，极易导致提取失败。</p>\n"
    u"</div>");

const QString BLOCKCHAIN_EVIDENCE_HELP_HTML = QString::fromUtf16(
    u"<div style=\"line-height: 1.6; font-size: 13px; color: #334155;\">\n"
    u"<p style=\"margin-top: 0;\"><b>🔗 为什么要附加至信链存证？</b></p>\n"
    u"<p>勾选此项后，系统在为图片注入水印的同时，会将图片防篡改的数字指纹（哈希值）同步锚定至<b>腾讯至信链</b>，形成不可篡改的存证记录。</p>\n"
    u"<ul style=\"margin-left: -20px;\">\n"
    u"<li style=\"margin-bottom: 8px;\"><b>法律效力：</b>图片将获得精确到秒的“可信时间戳”，在法律层面以“谁先上链谁原创”作为有力证明。</li>\n"
    u"<li style=\"margin-bottom: 8px;\"><b>法院认可：</b>至信链的电子证据已被多地互联网法院直接采信，作为认定事实的依据。</li>\n"
    u"<li><b>一键出证：</b>上链后可随时导出带有链上校验码的 PDF 技术分析报告，便于在电商平台投诉与内容社区维权时高效举证。</li>\n"
    u"</ul>\n"
    u"</div>");

}  // namespace tessivo::gui
