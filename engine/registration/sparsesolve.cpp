#include "engine/registration/sparsesolve.h"

#include "engine/job/jobprogress.h"

#include <algorithm>

namespace Engine {

namespace {

class StopWhenCancelled : public ceres::IterationCallback
{
public:
    explicit StopWhenCancelled(const JobProgress *progress) : progress(progress) {}

    ceres::CallbackReturnType operator()(const ceres::IterationSummary &) override
    {
        return progress && progress->isCancelled() ? ceres::SOLVER_ABORT : ceres::SOLVER_CONTINUE;
    }

private:
    const JobProgress *progress;
};

} // namespace

namespace SparseSolve {

ceres::Solver::Options options(int maxIterations)
{
    ceres::Solver::Options options;
    options.linear_solver_type = ceres::SPARSE_NORMAL_CHOLESKY;
    options.sparse_linear_algebra_library_type = ceres::EIGEN_SPARSE;
    options.num_threads = 1;
    options.max_num_iterations = std::max(maxIterations, 1);
    options.logging_type = ceres::SILENT;
    options.minimizer_progress_to_stdout = false;
    return options;
}

bool run(ceres::Problem &problem, ceres::Solver::Options options, const JobProgress *progress, int &iterations)
{
    StopWhenCancelled stopping(progress);
    options.callbacks.push_back(&stopping);
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);
    checkCancelled(progress);
    iterations = int(summary.iterations.size());
    return summary.IsSolutionUsable();
}

} // namespace SparseSolve

} // namespace Engine
