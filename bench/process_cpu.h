#pragma once
// The CPU time of the whole process (every thread, user and system) per iteration, reported as
// the counter "process_cpu" in seconds beside Google Benchmark's own columns (printed with a
// unit prefix: 1.64m is 1.64 ms, 980u is 0.98 ms). Its CPU
// column counts the calling thread only, which understates work that Qt hands to its thread
// pool (image conversion, smooth scaling, large fills).
//
// Make one right before the timed loop: it counts from there until it goes out of scope, when it
// sets the counter. Pause and Resume bracket what the loop does besides the measured work,
// together with state.PauseTiming/ResumeTiming.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace benchcpu {

class ProcessCpu {
public:
    explicit ProcessCpu(benchmark::State& state) : state_(state), started_(Now()) { }
    // Sets the counter: the process's CPU seconds divided by the iterations.
    ~ProcessCpu()
    {
        Pause();
        state_.counters["process_cpu"] = benchmark::Counter(spent_, benchmark::Counter::kAvgIterations);
    }
    ProcessCpu(const ProcessCpu&) = delete;
    ProcessCpu& operator=(const ProcessCpu&) = delete;

    void Pause() { spent_ += Now() - started_; }
    void Resume() { started_ = Now(); }

    // CPU seconds of every thread of the process so far.
    static double Now()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }

private:
    benchmark::State& state_;
    double started_;
    double spent_ = 0.0;
};

} // namespace benchcpu
