#pragma once
// The engine's version and the console banner shown when the first engine
// of a process is built.
#include <atomic>
#include <ostream>
#include <string_view>

namespace tessivo::watermark_engine {

// Marks embedded by one version must be read back by the same version.
inline constexpr std::string_view VERSION = "0.4.4";

class Notes {
public:
    Notes() = default;

    // Prints the banner to `out` (standard output by default) the first time
    // it is called while `show` is true, then closes; later calls print nothing.
    void print_notes();
    void print_notes(std::ostream& out);
    // No banner from now on.
    void close() noexcept;
    bool show() const noexcept { return show_.load(); }

    static std::string banner_text();

private:
    std::atomic<bool> show_{true};
};

// The one banner object of the process.
extern Notes engine_notes;

}  // namespace tessivo::watermark_engine
