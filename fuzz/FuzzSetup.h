#pragma once

#include "imaging/kit/BufferPool.h"
#include "imaging/kit/WorkerPool.h"

// What every fuzz target sets up before its first input:
// - one thread: the passes run inline, so an input's time and coverage do not depend on the
//   machine's load, and libFuzzer sees every branch on the thread it watches;
// - no kept blocks: the buffer pool frees what it is given back at once, so the fuzzer's memory
//   limit sees only what an input holds, and AddressSanitizer catches a block used after release.
inline void FuzzSetUp()
{
    CWorkerPool::Instance().Start(1);
    CBufferPool::Instance().SetKeepLimit(0);
}
