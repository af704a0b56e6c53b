/*
 * Builds the canned texts and JSON for tracing tasks. Every result depends on the arguments alone,
 * so repeated calls agree and no call order is needed. The report, its layers and the history line
 * describe one fixed finding, whatever the image.
 */
#include "local_server/tracing_report.h"

#include <algorithm>
#include <iterator>

namespace tessivo::local_server {

using Json = nlohmann::ordered_json;

namespace {

const char* const PROGRESS_LINES[] = {
    "任务已进入分析队列",
    "正在读取图片底层数据与 EXIF 信息",
    "正在进行盲水印检测",
    "正在进行 ELA 篡改分析",
    "正在检索全域公网图源",
    "正在汇总分析结果",
};

// The count of 2 matches the two search_clues entries and recurs in the report text and
// history_summary; change them together.
Json sample_layers()
{
    return {
        {"exif", {{"camera", "未知设备"}, {"software", ""}, {"summary", "未发现拍摄设备信息"}}},
        {"watermark", {{"detected", false}, {"summary", "未检测到盲水印"}}},
        {"ela", "未发现明显的篡改痕迹"},
        {"public_search", "在公网检索到 2 条相似图源"},
        {"search_clues",
         Json::array({{{"title", "示例商品页"}, {"url", "https://shop.example.com/item/1"}},
                      {{"title", "示例图库"}, {"url", "https://images.example.com/p/2"}}})},
    };
}

}  // namespace

Json tracing_report(const std::string& task_id, const std::string& file_name, TracingReport shape)
{
    // The double braces make an object; a single pair would give a two-element array.
    Json report = {{"task_id", task_id}};
    switch (shape) {
    case TracingReport::Complete: {
        const std::string name = file_name.empty() ? "upload.jpg" : file_name;
        report["report_markdown"] = "# 图片溯源诊断报告\n\n- 文件：" + name + "\n- 任务号：" + task_id +
                                    "\n\n## 结论\n\n未检测到盲水印，公网存在 2 条相似图源。\n";
        report["layers"] = sample_layers();
        break;
    }
    case TracingReport::LayersOnly:
        report["layers"] = sample_layers();
        break;
    case TracingReport::Empty:
        // Both keys are present but blank here, whereas LayersOnly omits report_markdown
        // altogether.
        report["report_markdown"] = "";
        report["layers"] = Json::object();
        break;
    }
    return report;
}

std::string progress_message(int polls)
{
    std::string message;
    const int count = static_cast<int>(std::size(PROGRESS_LINES));
    for (int i = 0; i < std::min(polls, count); ++i) {
        if (!message.empty())
            message += "\n";
        message += PROGRESS_LINES[i];
    }
    // Runs only once all fixed lines are in, so the leading newline is safe: 8 polls give six
    // lines, then numbers 7 and 8.
    for (int i = count; i < polls; ++i)
        message += "\n分析仍在进行（第 " + std::to_string(i + 1) + " 次查询）";
    return message;
}

std::string history_summary(const std::string& status, TracingReport shape)
{
    if (status == "failed")
        return "云端分析失败：图片无法解析";
    if (status == "pending")
        return "任务排队中";
    if (status == "processing")
        return "分析进行中";
    // Any other status counts as finished, and only then does the shape matter.
    if (shape == TracingReport::Empty)
        return "报告正文缺失";
    return "未检测到盲水印，公网存在 2 条相似图源";
}

}  // namespace tessivo::local_server
