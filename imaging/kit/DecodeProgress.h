#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// How far a decode on one thread has gone, for another thread that waits for the picture: the
// decoder counts its work in rows of the output picture (a file of several scans counts reading
// its scans as part of the same rows) and wakes the waiter after each band of rows and when it
// ends. Decoders find the counter of their thread through kit::SetDecodeProgress.
//
// A load is made of steps (reading the file, decoding it, converting it to 24 bits, turning it by
// its Exif orientation, which moves the share no further): the loader
// starts each with BeginStep and the span of the whole it covers, and the rows counted next count
// within that span. Without steps the rows are the whole.
class CDecodeProgress {
public:
    static constexpr int kBandRows = 256;

    enum class Step { Read, Decode, Convert, Turn };

    struct State {
        int done = 0;  // rows of the current step done, at most total
        int total = 0; // rows of the current step, 0 until its worker knows them
        bool finished = false;
        Step step = Step::Decode;
        double share = 0.0; // of the whole work: the steps before this one and this one's rows
        int wakes = 0;      // times the waiter was woken so far
    };

    // The shares of a load's whole that its steps take: the file's read the first, a conversion
    // to 24 bits the last, the decode the rest.
    static constexpr double kReadShare = 0.2;
    static constexpr double kConvertShare = 0.1;

    // Loader side, on the decoding thread: the rows counted from now on cover [from, to] of the
    // whole (0..1); the count of rows starts again. Wakes the waiter.
    void BeginStep(Step step, double from, double to);
    // The same on this thread's counter, when it has one (kit::SetDecodeProgress).
    static void BeginStepHere(Step step, double from, double to);
    // Decoder side: `done` of `total` rows; a smaller `done` than before is ignored.
    void SetRows(int done, int total);
    // The file's read: `done` of `total` blocks, each published (the band hook hears only rows).
    void SetBlocks(int done, int total);
    // The decode ended, whatever its outcome; wakes the waiter for good.
    void Finish();

    // Waiter side: the state as soon as the decode has gone a band past `seen` (or a step further)
    // or ended, or after `limit` at the latest.
    State WaitPast(const State& seen, std::chrono::milliseconds limit);
    State Get() const;

    // Tests: called on the decoding thread after each band (and each new step) is published, with
    // the state then (a test can hold the decode there). Set it only while no decode runs.
    static void SetBandHook(std::function<void(int done, int total)> hook);
    static void SetStepHook(std::function<void(const State& state)> hook);

private:
    // Counts `done` of `total` in the current step; whether `done` rose.
    bool Count(int done, int total);
    void Publish();

    std::atomic<int> m_done{0};
    std::atomic<int> m_total{0};
    std::atomic<bool> m_finished{false};
    std::atomic<Step> m_step{Step::Decode};
    std::atomic<double> m_share{0.0};
    std::atomic<int> m_wakes{0};
    // Decoding thread only: the span of the current step and the band last published.
    double m_from = 0.0;
    double m_to = 1.0;
    int m_band = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
};
