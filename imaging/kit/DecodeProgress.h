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
class CDecodeProgress {
public:
    static constexpr int kBandRows = 256;

    struct State {
        int done = 0;  // rows of work done, at most total
        int total = 0; // rows of the picture, 0 until the decoder knows them
        bool finished = false;
    };

    // Decoder side: `done` of `total` rows; a smaller `done` than before is ignored.
    void SetRows(int done, int total);
    // The decode ended, whatever its outcome; wakes the waiter for good.
    void Finish();

    // Waiter side: the state as soon as the decode has gone a band past `seen` rows or ended, or
    // after `limit` at the latest.
    State WaitPast(int seen, std::chrono::milliseconds limit);
    State Get() const;

    // Tests: called on the decoding thread after each band is published (a test can hold the
    // decode there). Set it only while no decode runs.
    static void SetBandHook(std::function<void(int done, int total)> hook);

private:
    std::atomic<int> m_done{0};
    std::atomic<int> m_total{0};
    std::atomic<bool> m_finished{false};
    int m_band = 0; // decoder thread only: the band last published
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
};
