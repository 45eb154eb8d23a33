#pragma once

#include <ceres/ceres.h>

namespace Engine {

class JobProgress;

// How the sparse adjusters (SparseRayAdjuster, SparseFlatAdjuster) hand their problem to Ceres.
namespace SparseSolve {

// Sparse Cholesky on Eigen's sparse matrices, one thread (so that the cameras are the same on
// any number of threads), silent, at most maxIterations steps (at least one); the tolerances
// are the adjuster's to set.
ceres::Solver::Options options(int maxIterations);

// Solves the problem. A stop asked for through progress ends the solve after the step in
// progress and throws JobCancelled; the parameters are then not to be used. iterations receives
// the steps taken. Whether the solution is usable.
bool run(ceres::Problem &problem, ceres::Solver::Options options, const JobProgress *progress, int &iterations);

} // namespace SparseSolve

} // namespace Engine
