#include "engine/registration/pairerrors.h"

#include <algorithm>
#include <cmath>

namespace Engine {

namespace {

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

double PairErrors::Pair::median() const
{
    return medianOf(lengths);
}

int PairErrors::matches() const
{
    size_t total = 0;
    for (const Pair &pair : pairs)
        total += pair.lengths.size();
    return int(total);
}

double PairErrors::median() const
{
    std::vector<double> all;
    for (const Pair &pair : pairs)
        all.insert(all.end(), pair.lengths.begin(), pair.lengths.end());
    return medianOf(std::move(all));
}

double PairErrors::rms() const
{
    double squares = 0;
    for (const Pair &pair : pairs) {
        for (const double length : pair.lengths)
            squares += length * length;
    }
    const int total = matches();
    return total > 0 ? std::sqrt(squares / total) : 0;
}

} // namespace Engine
