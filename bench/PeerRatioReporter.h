/*
 * Gathers the time of each benchmark run as the library reports it, then prints how our kernels
 * compare with their peers once the runs are over. ReportRuns fills a table keyed by case and
 * implementation, and Finalize reads it, so the two sides of a pair may run in any order. The
 * macro at the end supplies a main that installs this reporter.
 */
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>

// Console output plus, at the end, the ratio ours / peer for every pair of benchmarks named
// "<kernel>/ours/<args>" and "<kernel>/<peer>/<args>" (real time per iteration).
class PeerRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregate rows (mean, median) would otherwise overwrite the measured times.
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.benchmark_name();
            const auto first = name.find('/');
            if (first == std::string::npos)
                continue;
            const auto second = name.find('/', first + 1);
            const std::string impl = name.substr(first + 1, second == std::string::npos ? second : second - first - 1);
            // The case is the name without its implementation part: "Blur/ours/1920" gives "ours"
            // and "Blur/1920", "Blur/ours" gives "ours" and "Blur".
            const std::string kase =
                name.substr(0, first) + (second == std::string::npos ? std::string() : name.substr(second));
            // With repetitions the last one stays. The time is in the benchmark's own unit, so
            // both sides of a pair must use the same unit.
            m_times[kase][impl] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratio ours / peer (real time):\n");
        for (const auto& [kase, entries] : m_times) {
            const auto ours = entries.find("ours");
            if (ours == entries.end())
                continue;
            // A ratio below 1 means ours is faster: 2.0 against 4.0 prints 0.50.
            for (const auto& [peer, time] : entries)
                if (peer != "ours")
                    std::printf("  %-55s ours %10.3f  %-8s %10.3f  ratio %.2f\n", kase.c_str(), ours->second,
                                peer.c_str(), time, ours->second / time);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> m_times;
};

#define CORVALA_BENCHMARK_MAIN_WITH_RATIOS()                                                             \
    int main(int argc, char** argv)                                                                      \
    {                                                                                                    \
        benchmark::Initialize(&argc, argv);                                                              \
        PeerRatioReporter reporter;                                                                      \
        benchmark::RunSpecifiedBenchmarks(&reporter);                                                    \
        benchmark::Shutdown();                                                                           \
        return 0;                                                                                        \
    }
