#pragma once
// The benchmark programs' reporter: the usual console table, then one line per goal (a pair's
// ratio, or a time against its bound), all figures from the same run. With repetitions the
// medians are used.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class BenchGoalReporter : public benchmark::ConsoleReporter {
public:
    BenchGoalReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.iterations > 0)
                seconds_[run.benchmark_name()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        PrintGoals();
    }

protected:
    virtual void PrintGoals() = 0;

    // Seconds per iteration of a benchmark (its median when repeated); 0 when it did not run.
    double Seconds(const std::string& name) const
    {
        auto it = seconds_.find(name + "_median");
        if (it == seconds_.end())
            it = seconds_.find(name);
        return it == seconds_.end() ? 0.0 : it->second;
    }

    // The names of the benchmarks that ran (without aggregate suffixes) starting with prefix.
    std::vector<std::string> NamesStartingWith(const std::string& prefix) const
    {
        const std::string median = "_median";
        std::vector<std::string> names;
        for (const auto& entry : seconds_) {
            std::string name = entry.first;
            if (name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const size_t cut = name.find('_', prefix.size());
            if (cut != std::string::npos) {
                if (name.compare(cut, std::string::npos, median) != 0)
                    continue;  // the other aggregates
                name.erase(cut);
            }
            if (names.empty() || names.back() != name)
                names.push_back(name);
        }
        return names;
    }

    // reference / ours, at least goal.
    void PrintSpeed(const std::string& ours, const std::string& reference, double goal) const
    {
        const double a = Seconds(ours), b = Seconds(reference);
        if (a <= 0 || b <= 0)
            return;
        std::printf("speed %-28s / %-26s = %6.2f (goal >= %.2f) %s\n", ours.c_str(), reference.c_str(), b / a,
                    goal, b / a >= goal ? "ok" : "BELOW GOAL");
    }

    // ours / (reference / parts), at most goal: a cost counted in a part of the reference.
    void PrintCost(const std::string& ours, const std::string& reference, double parts, const char* unit,
                   double goal) const
    {
        const double a = Seconds(ours), b = Seconds(reference) / parts;
        if (a <= 0 || b <= 0)
            return;
        std::printf("cost  %-28s / %-26s = %6.3f (goal <= %.2f) %s\n", ours.c_str(), unit, a / b, goal,
                    a / b <= goal ? "ok" : "ABOVE GOAL");
    }

private:
    std::map<std::string, double> seconds_;
};

// benchmark's main with the given reporter.
inline int RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
