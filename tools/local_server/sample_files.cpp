/*
 * Builds the sample documents in memory, so no files have to be shipped. The PDF is assembled by
 * hand, recording byte offsets as it grows because its cross-reference table needs them. Both
 * images are the same generated picture passed through different OpenCV encoders.
 */
#include "local_server/sample_files.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <vector>

namespace tessivo::local_server {
namespace {

// Keeps only characters that are safe inside a PDF literal string.
std::string pdf_safe_text(const std::string& text)
{
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && c != '(' && c != ')' && c != '\\')
            out += c;
        else
            out += '?';
    }
    return out;
}

cv::Mat sample_picture()
{
    // 48 rows by 64 columns. The factors keep the channels within a byte: 63 * 4 is 252 and 47 * 5
    // is 235.
    cv::Mat image(48, 64, CV_8UC3);
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x * 4),
                                                  static_cast<uchar>(y * 5), 160);
    return image;
}

std::string encode(const char* extension)
{
    std::vector<uchar> bytes;
    cv::imencode(extension, sample_picture(), bytes);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::string certificate_pdf(const std::string& ev_id)
{
    const std::string text = "Tessivo evidence certificate " + pdf_safe_text(ev_id);
    const std::string stream = "BT /F1 14 Tf 60 760 Td (" + text + ") Tj ET\n";
    // Position decides the object number: the first entry is object 1. References such as "5 0 R"
    // rely on this order.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
        "/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at its number. The first is 9, the
        // length of the header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes, which is why a space precedes the
        // newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::string certificate_png()
{
    return encode(".png");
}

std::string certificate_jpeg()
{
    return encode(".jpg");
}

std::string installer_file()
{
    return "MZ\n"
           "Tessivo installer placeholder served by tessivo-local-server.\n"
           "It stands in for the download of a new release and installs nothing.\n";
}

}  // namespace tessivo::local_server
