#pragma once

// Qt spreads large picture conversions and smooth scaling over the threads of its global thread
// pool and waits for them. A thread it cannot create then (no address space left when memory has
// run out) leaves that wait without end, and a paint of the program with it. Started once at
// start-up, while memory is there, the pool's threads are kept for the program's life, so the
// toolkit never has to create one later.
void StartToolkitWorkers();
