/*
 * Times code with a steady clock, reads and resets the kernel's memory figures for the process
 * through /proc, and runs the selected benchmarks. To measure a peak, restart the mark, do the
 * work, then read VmHWM; without the restart an earlier, higher peak would be reported.
 */
#include "bench_support.h"

#include "platform/memory_allocator.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>

namespace tessivo::bench {

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double status_bytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon makes the whole name match. The kernel gives kB: "VmRSS: 2048 kB" parses as
        // 2048, the unit being ignored, and returns 2097152.
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) * 1024.0;
    }
    return 0;
}

void reset_peak_resident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double restart_peak()
{
    malloc_trim(0);
    reset_peak_resident();
    return status_bytes("VmRSS");
}

QByteArray read_all(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

int run_benchmarks(int argc, char** argv)
{
    // The allocator as the application sets it up, so that the figures are the application's.
    platform::configure_memory_allocator();
    // Takes the flags it knows out of argv, so what remains afterwards is unknown.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace tessivo::bench
