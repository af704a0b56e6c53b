#pragma once
// What the benchmark programs share: wall-clock timing, the resident memory
// of the process (Linux), reading a whole file and the body of a benchmark
// program's main.
#include <QByteArray>
#include <QString>

#include <chrono>
#include <string>

namespace tessivo::bench {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start);

// A resident memory figure of this process in bytes: "VmRSS" (now) or
// "VmHWM" (the high-water mark); 0 when the system does not tell.
double status_bytes(const std::string& field);
// Restarts the high-water mark at the current resident size.
void reset_peak_resident();
// Returns freed memory to the system first, then restarts the high-water
// mark; returns the resident size it starts from.
double restart_peak();

// The bytes of a file; empty when it cannot be read.
QByteArray read_all(const QString& path);

// Runs the benchmarks the command line selects; 1 for an unknown argument.
int run_benchmarks(int argc, char** argv);

}  // namespace tessivo::bench
