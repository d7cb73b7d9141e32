#pragma once

#include "masking/BlockPool.h"

#include <cstdint>

// Minimum s-t cut of a graph with two terminals by augmenting paths found with two search trees
// (Boykov-Kolmogorov): one tree grows from the source, one from the sink; where they meet the
// path is augmented, and the nodes cut off by saturated arcs are adopted again or freed.
// Capacities are single-precision floats; the flow is summed in double precision and returned
// as a float.
//
// Built once, solved once, then asked on which side of the cut each node lies. Nodes and arcs
// live in block pools and are addressed by 32-bit index: a node costs 28 bytes, an edge (a pair
// of arcs) 24 bytes.
class CMaxFlowGraph {
public:
    using NodeId = std::uint32_t;
    using ErrorFn = void (*)(const char* message);
    // Called while MaxFlow runs, after at most kPollWork node visits, with a rough fraction of
    // the work done (0 to 1, never decreasing); returning false cancels the run.
    using ProgressFn = bool (*)(void* context, float fraction);
    // The most node visits (along a path, in an orphan's search) between two progress calls,
    // but for one augmenting path, which is walked whole.
    static constexpr std::uint64_t kPollWork = std::uint64_t(1) << 16;

    // `error`, when set, is told "Not enough memory!" before CMemoryException is thrown.
    explicit CMaxFlowGraph(ErrorFn error = nullptr);
    ~CMaxFlowGraph();
    CMaxFlowGraph(const CMaxFlowGraph&) = delete;
    CMaxFlowGraph& operator=(const CMaxFlowGraph&) = delete;

    // What a graph of `nodes` nodes and `edges` edges (arc pairs) takes, in whole blocks: their
    // memory, and the address space they map.
    static kit::MemoryNeed GraphNeed(std::uint64_t nodes, std::uint64_t edges);

    // A node with no arcs and no terminal capacity; ids count up from 0.
    NodeId AddNode();
    // An arc i -> j with capacity capIJ and its reverse j -> i with capacity capJI (both >= 0).
    void AddEdge(NodeId i, NodeId j, float capIJ, float capJI);
    // Adds capacity from the source to the node and from the node to the sink. The part both
    // links share is flow at once; only the difference is kept. Calls add up.
    void SetTerminalWeights(NodeId node, float source, float sink);

    // Computes the maximum flow; returns it (the capacity of the minimum cut). After a
    // cancelled run the value is the flow found so far and the sides are not a minimum cut.
    float MaxFlow();
    // 0 when the node is on the source side of the cut, 1 on the sink side (free nodes too).
    int WhatSegment(NodeId node) const;

    void SetProgressCallback(ProgressFn fn, void* context);
    bool WasCancelled() const { return m_cancelled; }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;     // no arc, no node
    static constexpr std::uint32_t kTerminal = 0xFFFFFFFEu; // parent mark: hangs on its terminal
    static constexpr std::uint32_t kOrphan = 0xFFFFFFFDu;   // parent mark: being re-attached
    static constexpr std::uint32_t kIndexLimit = 0xFFFFFFF0u;

    struct Node {
        std::uint32_t first;  // first arc leaving the node
        std::uint32_t parent; // arc to the parent, kTerminal, kOrphan, or kNone when free
        std::uint32_t parentNode; // head of the parent arc, so that paths are walked node to node
        std::uint32_t next;   // active-queue link; itself when last; kNone when not queued
        std::int32_t ts;      // timestamp of dist
        std::uint32_t dist : 31; // distance to the terminal along parent arcs
        std::uint32_t isSink : 1; // 0 source tree, 1 sink tree
        float trCap;          // > 0 capacity from the source, < 0 minus the capacity to the sink
    };
    // Arcs come in pairs at indices 2k, 2k + 1: the sister of arc a is a ^ 1.
    struct Arc {
        std::uint32_t head; // node the arc points to
        std::uint32_t next; // next arc leaving the same node
        float rCap;         // residual capacity
    };
    struct OrphanRecord {
        std::uint32_t node;
        std::uint32_t next;
    };

    template <bool Polled> void Solve();
    template <bool Polled> void SetActive(std::uint32_t i);
    template <bool Polled> std::uint32_t NextActive();
    template <bool Polled> void ProcessOrphans();
    template <bool Polled> void ProcessOrphan(std::uint32_t i);
    template <bool Polled, bool Sink> std::uint32_t Grow(std::uint32_t i);
    void Augment(std::uint32_t middle);
    template <bool Sink> float Bottleneck(std::uint32_t i, float bottleneck);
    template <bool Sink> void Push(std::uint32_t i, float bottleneck);
    void InitSearch();
    std::uint32_t NewOrphanRecord(std::uint32_t i);
    void SetOrphanFront(std::uint32_t i);
    void SetOrphanRear(std::uint32_t i);
    void NextTime();
    bool Poll();
    // Polls when the work since the last poll reached kPollWork; false when the run is cancelled.
    bool PollDue() { return m_work < m_nextPoll || Poll(); }

    // Blocks of a few megabytes, which the buffer pool keeps between graphs.
    CBlockPool<Node, (1u << 18)> m_nodes;
    CBlockPool<Arc, (1u << 19)> m_arcs;
    CBlockPool<OrphanRecord, 128> m_orphanPool;
    double m_flow = 0.0;

    std::uint32_t m_queueFirst[2] = {kNone, kNone}; // [0] current queue, [1] next queue
    std::uint32_t m_queueLast[2] = {kNone, kNone};
    std::uint32_t m_orphanFirst = kNone;
    std::uint32_t m_orphanLast = kNone;
    std::uint32_t m_orphanFree = kNone; // records ready for reuse
    std::int32_t m_time = 0;

    ProgressFn m_progress = nullptr;
    void* m_progressContext = nullptr;
    bool m_cancelled = false;
    std::uint64_t m_steps = 0;     // nodes taken from the queues and orphans handled
    std::uint64_t m_queued = 0;    // nodes waiting in the active queues (polled runs only)
    std::uint64_t m_work = 0;      // nodes visited, what the progress calls are spaced by
    std::uint64_t m_nextPoll = 0;
    float m_reported = 0.0f;
};
