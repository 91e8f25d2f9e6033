// order_graph.cpp: the paint-before graph over list positions and the topological
// sort that turns it into a painting order.
#include <algorithm>
#include <new>

#include "hidden/hidden.h"
#include "voxira/voxira2.h"

namespace voxira::hidden {
namespace {

// The six tables, zero at load. Separate objects, so that a run past the end of
// one is a fault of its own and never lands in its neighbour.
int16_t firstEdgeFixed[kNodeCapacity];
int16_t waitCountFixed[kNodeCapacity];
int16_t sortedListFixed[kNodeCapacity];
int16_t edgeTargetFixed[kEdgeCapacity];
int16_t edgeNextFixed[kEdgeCapacity];
int16_t readyStackFixed[kNodeCapacity];

// The tables in use. Loading the library runs no code: this starts out naming the
// fixed tables, and only a pass that needs more replaces them with grown copies,
// kept for later passes so that a steady run of large lists allocates once.
constinit GraphTables tables{firstEdgeFixed, waitCountFixed, sortedListFixed,
                             edgeTargetFixed, edgeNextFixed, readyStackFixed,
                             kNodeCapacity,   kEdgeCapacity};
constinit bool growthRefused = false;

constexpr int16_t kReady = -1;
constexpr int16_t kEmitted = -2;
constexpr int16_t kEndOfChain = -1;

int16_t *allocateTable(int32_t entries) {
    if (growthRefused) return nullptr;
    return new (std::nothrow) int16_t[static_cast<std::size_t>(entries)];
}

void releaseTable(int16_t *table, const int16_t *fixed) {
    if (table != fixed) delete[] table;
}

// Moves a table into a larger one, keeping its entries.
int16_t *moved(int16_t *fresh, int16_t *old, int32_t oldEntries, const int16_t *fixed) {
    std::copy(old, old + oldEntries, fresh);
    releaseTable(old, fixed);
    return fresh;
}

bool growNodes(int32_t entries) {
    int16_t *fresh[4] = {allocateTable(entries), allocateTable(entries), allocateTable(entries),
                         allocateTable(entries)};
    if (!fresh[0] || !fresh[1] || !fresh[2] || !fresh[3]) {
        for (int16_t *t : fresh) delete[] t;
        return false;
    }
    const int32_t old = tables.nodeCapacity;
    tables.firstEdge = moved(fresh[0], tables.firstEdge, old, firstEdgeFixed);
    tables.waitCount = moved(fresh[1], tables.waitCount, old, waitCountFixed);
    tables.sortedList = moved(fresh[2], tables.sortedList, old, sortedListFixed);
    tables.readyStack = moved(fresh[3], tables.readyStack, old, readyStackFixed);
    tables.nodeCapacity = entries;
    return true;
}

bool growEdges() {
    if (tables.edgeCapacity >= kMaxEdges) return false;
    const int32_t entries = std::min(kMaxEdges, tables.edgeCapacity * 2);
    int16_t *target = allocateTable(entries);
    int16_t *next = allocateTable(entries);
    if (!target || !next) {
        delete[] target;
        delete[] next;
        return false;
    }
    const int32_t old = tables.edgeCapacity;
    tables.edgeTarget = moved(target, tables.edgeTarget, old, edgeTargetFixed);
    tables.edgeNext = moved(next, tables.edgeNext, old, edgeNextFixed);
    tables.edgeCapacity = entries;
    return true;
}

}  // namespace

GraphTables graphTables() { return tables; }

bool reserveNodes(int32_t last) {
    if (last < tables.nodeCapacity) return true;
    if (last >= kMaxNodes) return false;
    return growNodes(std::min(kMaxNodes, std::max(last + 1, tables.nodeCapacity * 2)));
}

void resetNodes(int32_t last) {
    std::fill(tables.firstEdge, tables.firstEdge + last + 1, kEndOfChain);
    std::fill(tables.waitCount, tables.waitCount + last + 1, kReady);
}

bool addEdge(int32_t owner, int32_t target, int32_t &edges) {
    if (edges >= tables.edgeCapacity && !growEdges()) return false;
    tables.edgeNext[edges] = tables.firstEdge[owner];
    tables.edgeTarget[edges] = wrap16(target);
    tables.firstEdge[owner] = wrap16(edges);
    tables.waitCount[target] = add16(tables.waitCount[target], 1);
    ++edges;
    return true;
}

void releaseGrownTablesForTesting() {
    releaseSweepRoomForTesting();
    releaseTable(tables.firstEdge, firstEdgeFixed);
    releaseTable(tables.waitCount, waitCountFixed);
    releaseTable(tables.sortedList, sortedListFixed);
    releaseTable(tables.edgeTarget, edgeTargetFixed);
    releaseTable(tables.edgeNext, edgeNextFixed);
    releaseTable(tables.readyStack, readyStackFixed);
    tables = GraphTables{firstEdgeFixed, waitCountFixed, sortedListFixed, edgeTargetFixed,
                         edgeNextFixed,  readyStackFixed, kNodeCapacity,  kEdgeCapacity};
}

void refuseGrowthForTesting(bool refuse) { growthRefused = refuse; }

bool growthAllowed() { return !growthRefused; }

}  // namespace voxira::hidden

using namespace voxira;
using namespace voxira::hidden;

extern "C" {

// Pops ready nodes until the stack is empty, depth first: a node's releases are
// pushed in the order of its chain (decreasing list position), so they come off,
// and are emitted, in increasing list position, each before its elder siblings'
// remaining releases. The range checks never fire inside a pass; they keep a
// direct call with a stray top or stale chains inside the tables.
void CSORTEDENTRY(const int16_t *list, int16_t *top, int16_t *emitted) {
    const GraphTables g = tables;
    int32_t stackTop = *top;
    int32_t written = *emitted;
    while (stackTop >= 0 && stackTop < g.nodeCapacity) {
        const int32_t node = g.readyStack[stackTop--];
        if (node < 0 || node >= g.nodeCapacity) continue;
        g.waitCount[node] = kEmitted;
        // No chain is longer than the edge table: a stale cycle cannot hold us.
        int32_t budget = g.edgeCapacity;
        for (int32_t e = g.firstEdge[node]; e >= 0 && e < g.edgeCapacity && budget-- > 0;
             e = g.edgeNext[e]) {
            const int32_t t = g.edgeTarget[e];
            if (t < 0 || t >= g.nodeCapacity) continue;
            const int16_t waiting = sub16(g.waitCount[t], 1);
            g.waitCount[t] = waiting;
            if (waiting == kReady && stackTop + 1 < g.nodeCapacity) g.readyStack[++stackTop] = wrap16(t);
        }
        ++written;
        if (written >= 0 && written < g.nodeCapacity) g.sortedList[written] = list[node];
    }
    *top = -1;
    *emitted = wrap16(written);
}

// Scans the nodes in list order and drains the stack from each one found ready;
// a node still waiting is left for the drain that emits its last predecessor.
void CSORTANDSAVE(const int16_t *list, int16_t listLast) {
    int16_t top = -1;
    int16_t emitted = -1;
    const int32_t last = std::min<int32_t>(listLast, tables.nodeCapacity - 1);
    for (int32_t i = 0; i <= last; ++i) {
        if (tables.waitCount[i] != kReady) continue;
        top = 0;
        tables.readyStack[0] = wrap16(i);
        CSORTEDENTRY(list, &top, &emitted);
    }
}

}  // extern "C"
