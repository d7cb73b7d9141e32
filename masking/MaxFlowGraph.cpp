/*
 * Solves a minimum cut by growing two search trees over residual capacities. Callers add nodes,
 * then edges and terminal weights, then run MaxFlow and read the sides with WhatSegment. Solve
 * takes an active node and lets Grow extend its tree; when the trees touch, Augment pushes flow
 * along the path and marks cut-off nodes as orphans, and ProcessOrphans finds them new parents or
 * frees them before the next growth. These steps share the queue links, parent marks and
 * timestamps kept in the nodes. With a progress callback set, the same templates also count steps
 * and may stop early.
 */
#include "masking/MaxFlowGraph.h"

#include <cassert>
#include <limits>

namespace {

// Orphan searches longer than this count as not reaching the terminal.
constexpr std::int64_t kInfiniteDistance = 1000000000;

} // namespace

// The index limit lies below kOrphan, kTerminal and kNone, so an index under it cannot be mistaken
// for one of these marks.
CMaxFlowGraph::CMaxFlowGraph(ErrorFn error)
    : m_nodes(error, kIndexLimit), m_arcs(error, kIndexLimit), m_orphanPool(error, kIndexLimit)
{
}

CMaxFlowGraph::~CMaxFlowGraph() = default;

CMaxFlowGraph::NodeId CMaxFlowGraph::AddNode()
{
    const std::uint32_t id = m_nodes.Allocate();
    Node& n = m_nodes[id];
    n.first = kNone;
    n.parent = kNone;
    n.parentNode = kNone;
    n.next = kNone;
    n.ts = 0;
    n.dist = 0;
    n.isSink = 0;
    n.trCap = 0.0f;
    return id;
}

void CMaxFlowGraph::AddEdge(NodeId i, NodeId j, float capIJ, float capJI)
{
    assert(i < m_nodes.Count() && j < m_nodes.Count());
    assert(capIJ >= 0.0f && capJI >= 0.0f);
    // Arcs are only taken two at a time, so the first index is even and a ^ 1 finds the sister: 6
    // and 7 give each other. Each arc goes to the front of its node's list.
    const std::uint32_t a = m_arcs.Allocate(2);
    Node& ni = m_nodes[i];
    Arc& forward = m_arcs[a];
    forward.head = j;
    forward.next = ni.first;
    forward.rCap = capIJ;
    ni.first = a;
    Node& nj = m_nodes[j];
    Arc& backward = m_arcs[a + 1];
    backward.head = i;
    backward.next = nj.first;
    backward.rCap = capJI;
    nj.first = a + 1;
}

void CMaxFlowGraph::SetTerminalWeights(NodeId node, float source, float sink)
{
    assert(node < m_nodes.Count());
    Node& n = m_nodes[node];
    // What an earlier call left is added back to its side, so the shared part of the totals is
    // what has been counted as flow.
    if (n.trCap > 0.0f)
        source += n.trCap;
    else
        sink -= n.trCap;
    // Weights (5, 3) count 3 as flow and leave trCap at 2. A later (1, 4) becomes (3, 4), counts 3
    // more and leaves -1, the same as one call with (6, 7).
    m_flow += source < sink ? source : sink;
    n.trCap = source - sink;
}

int CMaxFlowGraph::WhatSegment(NodeId node) const
{
    assert(node < m_nodes.Count());
    const Node& n = m_nodes[node];
    // The parent is tested because a freed node keeps the isSink of its last tree; without the
    // test it could pass for a source node.
    return n.parent != kNone && !n.isSink ? 0 : 1;
}

kit::MemoryNeed CMaxFlowGraph::GraphNeed(std::uint64_t nodes, std::uint64_t edges)
{
    // Each block as the buffer pool takes it.
    const auto blocks = [](std::uint64_t elements, std::uint64_t perBlock, std::uint64_t elementBytes) {
        // Rounds up to whole blocks: 300000 nodes at 262144 a block take 2.
        return (elements + perBlock - 1) / perBlock * CBufferPool::Need(perBlock * elementBytes);
    };
    return blocks(nodes, decltype(m_nodes)::kBlockSize, sizeof(Node)) +
           blocks(2 * edges, decltype(m_arcs)::kBlockSize, sizeof(Arc));
}

void CMaxFlowGraph::SetProgressCallback(ProgressFn fn, void* context)
{
    m_progress = fn;
    m_progressContext = context;
}

float CMaxFlowGraph::MaxFlow()
{
    m_cancelled = false;
    InitSearch();
    if (m_progress) {
        m_steps = 0;
        m_work = 0;
        // Zero makes the first PollDue report at once, before a node is handled.
        m_nextPoll = 0;
        m_reported = 0.0f;
        Solve<true>();
        if (!m_cancelled)
            m_progress(m_progressContext, 1.0f);
    } else {
        Solve<false>();
    }
    // The free list holds indices into the pool, so the two are reset together.
    m_orphanPool.Clear();
    m_orphanFree = kNone;
    return static_cast<float>(m_flow);
}

template <bool Polled>
void CMaxFlowGraph::SetActive(std::uint32_t i)
{
    Node& n = m_nodes[i];
    // A set link means that the node is already queued or is the one Solve holds back; adding it
    // again would break the chain.
    if (n.next != kNone)
        return;
    if (m_queueLast[1] != kNone)
        m_nodes[m_queueLast[1]].next = i;
    else
        m_queueFirst[1] = i;
    m_queueLast[1] = i;
    // The last node links to itself, so its link differs from kNone and still marks the end.
    n.next = i;
    if constexpr (Polled)
        ++m_queued;
}

void CMaxFlowGraph::InitSearch()
{
    m_queueFirst[0] = m_queueFirst[1] = kNone;
    m_queueLast[0] = m_queueLast[1] = kNone;
    m_orphanFirst = m_orphanLast = kNone;
    m_orphanFree = kNone;
    m_orphanPool.Clear();
    m_time = 0;
    m_queued = 0;

    const std::uint32_t count = m_nodes.Count();
    for (std::uint32_t i = 0; i < count; ++i) {
        Node& n = m_nodes[i];
        n.next = kNone;
        n.ts = 0;
        // A node with terminal capacity left becomes a root at distance 1 of the tree its sign
        // names; one with exactly 0 starts free and can only be reached by growth.
        if (n.trCap == 0.0f) {
            n.parent = kNone;
            continue;
        }
        n.isSink = n.trCap < 0.0f;
        n.parent = kTerminal;
        n.dist = 1;
        SetActive<true>(i); // counted, for the progress estimate
    }
}

template <bool Polled>
std::uint32_t CMaxFlowGraph::NextActive()
{
    for (;;) {
        std::uint32_t i = m_queueFirst[0];
        // New nodes join queue 1 while queue 0 is drained, and queue 1 takes over once 0 is empty.
        // If both are empty the search is over.
        if (i == kNone) {
            i = m_queueFirst[0] = m_queueFirst[1];
            m_queueLast[0] = m_queueLast[1];
            m_queueFirst[1] = m_queueLast[1] = kNone;
            if (i == kNone)
                return kNone;
        }
        Node& n = m_nodes[i];
        if (n.next == i)
            m_queueFirst[0] = m_queueLast[0] = kNone;
        else
            m_queueFirst[0] = n.next;
        n.next = kNone;
        if constexpr (Polled)
            --m_queued;
        // A node freed while it waited is dropped here, which spares ProcessOrphan from unlinking
        // it in the middle of a queue.
        if (n.parent != kNone)
            return i;
    }
}

void CMaxFlowGraph::NextTime()
{
    if (++m_time < std::numeric_limits<std::int32_t>::max())
        return;
    // The clock ran out: forget every timestamp rather than let old ones pass for current.
    const std::uint32_t count = m_nodes.Count();
    for (std::uint32_t i = 0; i < count; ++i)
        m_nodes[i].ts = 0;
    // Restarts at 1, because 0 is the stamp of reset and freed nodes and must not match the
    // current time.
    m_time = 1;
}

bool CMaxFlowGraph::Poll()
{
    m_nextPoll = m_work + kPollWork;
    // With 300 steps done and 99 nodes waiting this gives 300 / 400 = 0.75. A burst of new nodes
    // can lower it, so the highest value so far is reported.
    const float fraction = static_cast<float>(static_cast<double>(m_steps) / static_cast<double>(m_steps + m_queued + 1));
    if (fraction > m_reported)
        m_reported = fraction;
    return m_progress(m_progressContext, m_reported);
}

template <bool Polled>
void CMaxFlowGraph::Solve()
{
    std::uint32_t current = kNone; // node kept from the previous step while its tree grows
    for (;;) {
        if constexpr (Polled) {
            if (!PollDue()) {
                m_cancelled = true;
                return;
            }
            ++m_steps;
            ++m_work;
        }
        // After an augmentation the same node goes on growing, as it may touch the other tree
        // again. Its self-link kept SetActive from queueing it during the orphan handling; the
        // link is cleared here, and the node is dropped if it lost its tree meanwhile.
        std::uint32_t i = current;
        if (i != kNone) {
            Node& n = m_nodes[i];
            n.next = kNone;
            if (n.parent == kNone)
                i = kNone;
        }
        if (i == kNone) {
            i = NextActive<Polled>();
            if (i == kNone)
                return;
        }

        Node& ni = m_nodes[i];
        const std::uint32_t meet = ni.isSink ? Grow<Polled, true>(i) : Grow<Polled, false>(i);
        // Each round of orphan handling gets its own time, so distances stamped before the flow
        // changed are not taken as current.
        NextTime();

        if (meet != kNone) {
            ni.next = i; // active, and kept for the next step
            current = i;
            Augment(meet);
            ProcessOrphans<Polled>();
            if (m_cancelled)
                return;
        } else {
            current = kNone;
        }
    }
}

template <bool Polled, bool Sink>
std::uint32_t CMaxFlowGraph::Grow(std::uint32_t i)
{
    Node& ni = m_nodes[i];
    for (std::uint32_t a = ni.first; a != kNone;) {
        const Arc& arc = m_arcs[a];
        // Trees grow along arcs with room in the direction of the flow: away from the source,
        // towards the sink.
        if ((Sink ? m_arcs[a ^ 1].rCap : arc.rCap) != 0.0f) {
            Node& nj = m_nodes[arc.head];
            if (nj.parent == kNone) {
                nj.isSink = Sink;
                // The sister arc leads from the neighbour back to i, the direction parent arcs
                // have in both trees.
                nj.parent = a ^ 1;
                nj.parentNode = i;
                nj.ts = ni.ts;
                nj.dist = ni.dist + 1;
                SetActive<Polled>(arc.head);
            } else if (nj.isSink != Sink) {
                return Sink ? a ^ 1 : a; // the meeting arc, pointing from the source side
            } else if (nj.ts <= ni.ts && nj.dist > ni.dist) {
                // Same tree, but shorter through i: with i at distance 3, a neighbour at 7 moves
                // to 4. Roots have distance 1 and so stay where they are. The stamp test keeps an
                // older distance from replacing a newer one.
                nj.parent = a ^ 1;
                nj.parentNode = i;
                nj.ts = ni.ts;
                nj.dist = ni.dist + 1;
            }
        }
        a = arc.next;
    }
    return kNone;
}

void CMaxFlowGraph::Augment(std::uint32_t middle)
{
    // Source -> ... -> tail(middle) -> head(middle) -> ... -> sink.
    const std::uint32_t tail = m_arcs[middle ^ 1].head, head = m_arcs[middle].head;
    // Both halves are measured before anything is pushed, since the amount must fit the whole
    // path: a middle arc with 5, a source root with 3 and a sink root with 4 allow 3.
    float bottleneck = m_arcs[middle].rCap;
    bottleneck = Bottleneck<false>(tail, bottleneck);
    bottleneck = Bottleneck<true>(head, bottleneck);
    // The middle arc joins the trees but is no node's parent arc, so using it up makes no orphan.
    m_arcs[middle ^ 1].rCap += bottleneck;
    m_arcs[middle].rCap -= bottleneck;
    Push<false>(tail, bottleneck);
    Push<true>(head, bottleneck);
    m_flow += bottleneck;
}

// The flow runs down the source tree (parent to child) and up the sink tree (child to parent):
// `Forward` is the index, relative to a node's parent arc, of the arc in the flow's direction.
template <bool Sink>
float CMaxFlowGraph::Bottleneck(std::uint32_t i, float bottleneck)
{
    constexpr std::uint32_t Forward = Sink ? 0 : 1;
    // Push walks the same path again: each node counts twice.
    for (;; m_work += 2) {
        const Node& n = m_nodes[i];
        const std::uint32_t p = n.parent;
        if (p == kTerminal) {
            const float root = Sink ? -n.trCap : n.trCap;
            return root < bottleneck ? root : bottleneck;
        }
        const float cap = m_arcs[p ^ Forward].rCap;
        if (cap < bottleneck)
            bottleneck = cap;
        i = n.parentNode;
    }
}

template <bool Sink>
void CMaxFlowGraph::Push(std::uint32_t i, float bottleneck)
{
    constexpr std::uint32_t Forward = Sink ? 0 : 1;
    for (;;) {
        Node& n = m_nodes[i];
        const std::uint32_t p = n.parent;
        if (p == kTerminal) {
            n.trCap += Sink ? bottleneck : -bottleneck;
            // The exact test against 0 works because the bottleneck is a copy of the smallest
            // capacity on the path, and a float minus itself is exactly 0. So each augmentation
            // uses up at least one arc or terminal link.
            if (n.trCap == 0.0f)
                SetOrphanFront(i);
            return;
        }
        m_arcs[p ^ Forward ^ 1].rCap += bottleneck;
        Arc& forward = m_arcs[p ^ Forward];
        forward.rCap -= bottleneck;
        const std::uint32_t parent = n.parentNode;
        // The walk goes towards the root and puts orphans in front, so within one tree those
        // nearer the terminal are handled first.
        if (forward.rCap == 0.0f)
            SetOrphanFront(i);
        i = parent;
    }
}

std::uint32_t CMaxFlowGraph::NewOrphanRecord(std::uint32_t i)
{
    std::uint32_t record = m_orphanFree;
    if (record != kNone)
        m_orphanFree = m_orphanPool[record].next;
    else
        record = m_orphanPool.Allocate();
    m_orphanPool[record].node = i;
    return record;
}

void CMaxFlowGraph::SetOrphanFront(std::uint32_t i)
{
    const std::uint32_t record = NewOrphanRecord(i);
    m_nodes[i].parent = kOrphan;
    m_orphanPool[record].next = m_orphanFirst;
    m_orphanFirst = record;
    if (m_orphanLast == kNone)
        m_orphanLast = record;
}

void CMaxFlowGraph::SetOrphanRear(std::uint32_t i)
{
    const std::uint32_t record = NewOrphanRecord(i);
    m_nodes[i].parent = kOrphan;
    m_orphanPool[record].next = kNone;
    if (m_orphanLast != kNone)
        m_orphanPool[m_orphanLast].next = record;
    else
        m_orphanFirst = record;
    m_orphanLast = record;
}

template <bool Polled>
void CMaxFlowGraph::ProcessOrphans()
{
    while (m_orphanFirst != kNone) {
        const std::uint32_t record = m_orphanFirst;
        OrphanRecord& r = m_orphanPool[record];
        const std::uint32_t i = r.node;
        m_orphanFirst = r.next;
        if (m_orphanFirst == kNone)
            m_orphanLast = kNone;
        // The record returns to the free list before its node is handled, so the node and the next
        // link had to be read first: ProcessOrphan may reuse this very record for a child.
        r.next = m_orphanFree;
        m_orphanFree = record;
        if constexpr (Polled) {
            ++m_steps;
            ++m_work;
        }
        ProcessOrphan<Polled>(i);
        // An orphan's search may walk far: the progress call comes between two orphans too.
        if constexpr (Polled) {
            if (!PollDue()) {
                m_cancelled = true;
                return;
            }
        }
    }
}

template <bool Polled>
void CMaxFlowGraph::ProcessOrphan(std::uint32_t i)
{
    Node& ni = m_nodes[i];
    const std::uint32_t sink = ni.isSink;

    // Look for a new parent in the same tree that still reaches the terminal, the nearest one.
    std::uint32_t best = kNone, bestNode = kNone;
    std::int64_t bestDistance = kInfiniteDistance;
    for (std::uint32_t a0 = ni.first; a0 != kNone; a0 = m_arcs[a0].next) {
        // The arc towards i must carry flow in the tree's direction.
        if ((sink ? m_arcs[a0].rCap : m_arcs[a0 ^ 1].rCap) == 0.0f)
            continue;
        const std::uint32_t j = m_arcs[a0].head;
        Node* nj = &m_nodes[j];
        if (nj->isSink != sink || nj->parent == kNone)
            continue;

        // Walks from j towards its root, counting nodes. As i itself is marked kOrphan, a walk
        // that leads through i ends as infinite, so a node below i cannot become its parent. A
        // node stamped with the current time ends the walk early with its known distance.
        std::int64_t d = 0;
        for (;; ++m_work) {
            if (nj->ts == m_time) {
                d += nj->dist;
                break;
            }
            const std::uint32_t a = nj->parent;
            ++d;
            if (a == kTerminal) {
                nj->ts = m_time;
                nj->dist = 1;
                break;
            }
            if (a == kOrphan) {
                d = kInfiniteDistance;
                break;
            }
            nj = &m_nodes[nj->parentNode];
        }
        if (d >= kInfiniteDistance)
            continue;
        if (d < bestDistance) {
            best = a0;
            bestNode = j;
            bestDistance = d;
        }
        // Stamp the path so later searches stop early.
        for (nj = &m_nodes[j]; nj->ts != m_time; nj = &m_nodes[nj->parentNode], ++m_work) {
            // For an unstamped path j, p, root the count is 3: j gets 3, p gets 2, and the loop
            // stops at the root, already stamped with 1. If j is chosen, i gets 4.
            nj->ts = m_time;
            nj->dist = static_cast<std::uint32_t>(d--);
        }
    }

    ni.parent = best;
    ni.parentNode = bestNode;
    if (best != kNone) {
        ni.ts = m_time;
        ni.dist = static_cast<std::uint32_t>(bestDistance + 1);
        return;
    }

    // No parent: i becomes free. Its tree neighbours that could feed it become active again, and
    // its children become orphans.
    ni.ts = 0;
    for (std::uint32_t a0 = ni.first; a0 != kNone; a0 = m_arcs[a0].next) {
        const std::uint32_t j = m_arcs[a0].head;
        const Node& nj = m_nodes[j];
        const std::uint32_t a = nj.parent;
        if (nj.isSink != sink || a == kNone)
            continue;
        // Such a neighbour failed as a parent because its own path is broken for now. It may be
        // adopted later and must then be able to grow into i again.
        if ((sink ? m_arcs[a0].rCap : m_arcs[a0 ^ 1].rCap) != 0.0f)
            SetActive<Polled>(j);
        // Roots and orphans can hold an old parentNode, so their marks are tested first; otherwise
        // an orphan could be listed twice. Children join the rear, behind the orphans already
        // waiting.
        if (a != kTerminal && a != kOrphan && nj.parentNode == i)
            SetOrphanRear(j);
    }
}
