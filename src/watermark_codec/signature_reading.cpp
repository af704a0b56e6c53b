#include "watermark_codec/signature_reading.h"

#include "utils/errors.h"
#include "watermark_codec/payload_codec.h"
#include "watermark_engine/one_dim_kmeans.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace tessivo::watermark_codec {

namespace {

constexpr int BITS = WM_PAYLOAD_BITS;
constexpr int BITS_PER_CHARACTER = 8;
constexpr char PAYLOAD_CHARACTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int CHARACTER_CHOICES = sizeof(PAYLOAD_CHARACTERS) - 1;
// Rounds of fitting the levels to the payload and the payload to the levels;
// the fit settles within a few.
constexpr int AVERAGED_ROUNDS = 4;
constexpr int PLANE_ROUNDS = 5;

using Values = std::vector<double>;
using Bits = std::array<bool, BITS>;

// Each plane's per-bit averages, in payload order.
std::vector<Values> plane_averages(const cv::Mat& estimates, const BitUnscatter& unscatter)
{
    std::vector<Values> planes;
    for (int c = 0; c < estimates.rows; ++c) {
        Values sum(BITS, 0.0);
        std::vector<int> count(BITS, 0);
        const double* row = estimates.ptr<double>(c);
        for (int k = 0; k < estimates.cols; ++k) {
            sum[static_cast<std::size_t>(k % BITS)] += row[k];
            ++count[static_cast<std::size_t>(k % BITS)];
        }
        for (int k = 0; k < BITS; ++k)
            sum[static_cast<std::size_t>(k)] /= count[static_cast<std::size_t>(k)];
        unscatter(sum);
        planes.push_back(std::move(sum));
    }
    return planes;
}

// How much more likely each bit is a one than a zero (a log ratio), given
// the bits believed so far: each plane's two levels and spread are taken
// from those bits, and a plane counts by how far apart its levels stand
// against its spread. Zero throughout when no plane shows two levels.
Values bit_evidence(const std::vector<Values>& planes, const Bits& believed)
{
    Values evidence(BITS, 0.0);
    for (const Values& plane : planes) {
        double sums[2] = {0, 0};
        int counts[2] = {0, 0};
        for (int k = 0; k < BITS; ++k) {
            sums[believed[k]] += plane[static_cast<std::size_t>(k)];
            ++counts[believed[k]];
        }
        if (counts[0] == 0 || counts[1] == 0)
            continue;
        const double level[2] = {sums[0] / counts[0], sums[1] / counts[1]};
        const double gap = level[1] - level[0];
        if (!(gap > 0))
            continue;
        double squares = 0;
        for (int k = 0; k < BITS; ++k) {
            const double d = plane[static_cast<std::size_t>(k)] - level[believed[k]];
            squares += d * d;
        }
        // A spread of zero would weigh the plane without bound; the smallest
        // spread a plane is taken to have keeps every weight finite.
        const double variance = std::max(squares / (BITS - 2), 1e-12);
        const double middle = (level[0] + level[1]) / 2;
        for (int k = 0; k < BITS; ++k)
            evidence[static_cast<std::size_t>(k)] += gap / variance * (plane[static_cast<std::size_t>(k)] - middle);
    }
    return evidence;
}

struct Decoded {
    QString text;
    Bits bits{};
    double log_sure = 0;  // log of the chance that every character is right
};

// Each character the payload character whose bits the evidence favours
// most; its chance of being right is its share among all of them.
Decoded decode_characters(const Values& evidence)
{
    Decoded decoded;
    for (int ch = 0; ch < WM_PAYLOAD_CHAR_LEN; ++ch) {
        std::array<double, CHARACTER_CHOICES> score{};
        int best = 0;
        for (int v = 0; v < CHARACTER_CHOICES; ++v) {
            const auto byte = static_cast<unsigned char>(PAYLOAD_CHARACTERS[v]);
            double s = 0;
            for (int b = 0; b < BITS_PER_CHARACTER; ++b) {
                const bool one = (byte >> (BITS_PER_CHARACTER - 1 - b)) & 1;
                const double e = evidence[static_cast<std::size_t>(ch * BITS_PER_CHARACTER + b)];
                s += one ? e / 2 : -e / 2;
            }
            score[static_cast<std::size_t>(v)] = s;
            if (s > score[static_cast<std::size_t>(best)])
                best = v;
        }
        double total = 0;
        for (const double s : score)
            total += std::exp(s - score[static_cast<std::size_t>(best)]);
        decoded.log_sure -= std::log(total);
        const auto byte = static_cast<unsigned char>(PAYLOAD_CHARACTERS[best]);
        decoded.text.append(QChar(byte));
        for (int b = 0; b < BITS_PER_CHARACTER; ++b)
            decoded.bits[static_cast<std::size_t>(ch * BITS_PER_CHARACTER + b)] =
                (byte >> (BITS_PER_CHARACTER - 1 - b)) & 1;
    }
    return decoded;
}

bool no_evidence(const Values& evidence)
{
    return std::all_of(evidence.begin(), evidence.end(), [](double e) { return e == 0.0; });
}

// Fits levels and payload to each other from `believed`; no value when the
// planes show no two levels.
std::optional<Decoded> fit(const std::vector<Values>& planes, Bits believed, int rounds)
{
    std::optional<Decoded> decoded;
    for (int round = 0; round < rounds; ++round) {
        const Values evidence = bit_evidence(planes, believed);
        if (no_evidence(evidence))
            return decoded;
        decoded = decode_characters(evidence);
        if (decoded->bits == believed)
            break;
        believed = decoded->bits;
    }
    return decoded;
}

}  // namespace

bool is_sure(const SignatureReading& reading)
{
    return !reading.signature.isEmpty() && reading.misread_risk <= SURE_MISREAD_RISK;
}

bool is_uncertain(const SignatureReading& reading)
{
    if (is_sure(reading))
        return false;
    return has_payload_form(reading.text) ||
           (!reading.signature.isEmpty() && reading.misread_risk < UNCERTAIN_MISREAD_RISK);
}

SignatureReading read_signature(const cv::Mat& block_estimates, const BitUnscatter& unscatter)
{
    CV_Assert(block_estimates.type() == CV_64F);
    if (block_estimates.rows < 1 || block_estimates.cols < BITS)
        throw ValueError("fewer watermark blocks than bits to extract");
    const std::vector<Values> planes = plane_averages(block_estimates, unscatter);

    // The engine's reading: all planes averaged and split in two.
    Values averaged(BITS, 0.0);
    for (const Values& plane : planes)
        for (int k = 0; k < BITS; ++k)
            averaged[static_cast<std::size_t>(k)] += plane[static_cast<std::size_t>(k)] / planes.size();
    const std::vector<bool> split = watermark_engine::one_dim_kmeans(averaged);
    SignatureReading reading;
    reading.text = fixed_bits_to_text(split);

    // From that split, fitted first on the average, then plane by plane;
    // and from each plane's own split, for a plane that the others drown in
    // the average. The likeliest payload of these is the reading.
    Bits believed{};
    std::copy(split.begin(), split.end(), believed.begin());
    std::optional<Decoded> decoded;
    const auto consider = [&decoded](std::optional<Decoded> candidate) {
        if (candidate && (!decoded || candidate->log_sure > decoded->log_sure))
            decoded = std::move(candidate);
    };
    if (const std::optional<Decoded> on_average = fit({averaged}, believed, AVERAGED_ROUNDS))
        consider(fit(planes, on_average->bits, PLANE_ROUNDS));
    for (const Values& plane : planes) {
        const std::vector<bool> own = watermark_engine::one_dim_kmeans(plane);
        std::copy(own.begin(), own.end(), believed.begin());
        consider(fit(planes, believed, PLANE_ROUNDS));
    }
    if (!decoded)
        return reading;
    reading.signature = decoded->text;
    reading.misread_risk = std::clamp(-std::expm1(decoded->log_sure), 0.0, 1.0);
    return reading;
}

}  // namespace tessivo::watermark_codec
