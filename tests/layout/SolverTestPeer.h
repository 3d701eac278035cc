#pragma once

// The tests' way into one solver step; the solver keeps its steps and state private otherwise.

#include "layout/Solver.h"

namespace pelto {

class SolverTestPeer {
public:
    explicit SolverTestPeer(Solver& solver) : solver(solver) {}

    /// Counts every layer as dirty, as the whole-document pass does.
    void markAllDirty() { solver.allDirty = true; }
    double baselineLocal(NodeID id, Solver::Length w, Solver::Length h) {
        return solver.baselineLocal(id, w, h);
    }
    void forceSize(NodeID id, Solver::Length w, Solver::Length h) { solver.forceSize(id, w, h); }

private:
    Solver& solver;
};

} // namespace pelto
