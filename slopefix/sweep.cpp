#include "slopefix/sweep.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gridio/in_process.h"

namespace slopefix {

namespace {

bool by_column(const Correction& a, const Correction& b) {
    return a.i < b.i;
}

// Columns taken together in one strip: wide enough to read each row in whole cache
// lines, narrow enough that the corrections held back stay within the limit.
int strip_width(int rows, std::size_t limit) {
    return static_cast<int>(
        std::min<std::size_t>(128, 1 + limit / static_cast<std::size_t>(std::max(rows, 1))));
}

// Asks for columns first..last of row j to be brought into the cache: the rows of a strip
// lie far apart in memory, where the hardware does not foresee the next one.
void prefetch_segment(const gridio::Grid& g, int j, int first, int last) {
    const double* const from = g.row(j) + (first - 1);
    const int count = last - first + 1;
    constexpr int per_line = 64 / sizeof(double);
    for (int k = 0; k < count; k += per_line) __builtin_prefetch(from + k);
    __builtin_prefetch(from + count - 1);
}

std::size_t held_back(std::span<Pass* const> passes) {
    std::size_t count = 0;
    for (Pass* pass : passes)
        if (const CorrectionReports* r = pass->reports()) count += r->held.size();
    return count;
}

// Prints a pass's header and everything it holds, column by column.
void print_all(CorrectionReports& r) {
    r.print_header();
    std::stable_sort(r.held.begin(), r.held.end(), by_column);
    for (const Correction& c : r.held) r.print(c);
    r.held.clear();
}

// Finishes a reporting pass from row `from` on, strip by strip: after each strip its
// columns' corrections are printed, for each column those held from earlier rows first.
void finish_in_strips(const gridio::Grid& g, Pass& pass, CorrectionReports& r, int from,
                      std::size_t limit) {
    const NodeRange n = pass.nodes();
    const int first_row = std::max(from, n.j1);
    r.print_header();
    std::vector<Correction> earlier = std::move(r.held);
    r.held.clear();
    std::stable_sort(earlier.begin(), earlier.end(), by_column);
    auto next_earlier = earlier.begin();
    const int width = strip_width(n.j2 - first_row + 1, limit);
    for (int a = n.i1; a <= n.i2; a += width) {
        const int b = std::min(a + width - 1, n.i2);
        for (int j = first_row; j <= n.j2; ++j) {
            gridio::check_stop_request();
            if (j + 2 <= g.ny)
                prefetch_segment(g, j + 2, std::max(a - 1, 1), std::min(b + 1, g.nx));
            pass.visit_row(j, a, b);
        }
        std::stable_sort(r.held.begin(), r.held.end(), by_column);
        auto next_later = r.held.begin();
        for (;;) {
            const bool from_earlier = next_earlier != earlier.end() && next_earlier->i <= b;
            const bool from_later = next_later != r.held.end();
            if (!from_earlier && !from_later) break;
            if (from_earlier && (!from_later || next_earlier->i <= next_later->i))
                r.print(*next_earlier++);
            else
                r.print(*next_later++);
        }
        r.held.clear();
    }
}

// Finishes a pass from row `from` on: row by row, or in strips when it reports.
void finish(const gridio::Grid& g, Pass& pass, int from, std::size_t limit) {
    if (CorrectionReports* r = pass.reports()) {
        finish_in_strips(g, pass, *r, from, limit);
        return;
    }
    for (int j = from; j <= g.ny; ++j) {
        gridio::check_stop_request();
        visit_whole_row(pass, j);
    }
}

}  // namespace

void visit_whole_row(Pass& pass, int j) {
    const NodeRange n = pass.nodes();
    if (j >= n.j1 && j <= n.j2 && n.i1 <= n.i2) pass.visit_row(j, n.i1, n.i2);
}

// Pass s visits row r - lag[s] in step r. A pass may visit a row once the pass before it
// has visited the rows it reads (its reach ahead), and only after that pass no longer
// reads the row (the earlier pass's reach behind): so lag[s] = lag[s-1] + reach[s-1] +
// reach[s]. The rows between stay in the cache, and the matrix is read once.
void sweep(const gridio::Grid& g, std::span<Pass* const> passes, std::size_t limit) {
    std::vector<int> lag(passes.size(), 0);
    for (std::size_t s = 1; s < passes.size(); ++s)
        lag[s] = lag[s - 1] + passes[s - 1]->reach() + passes[s]->reach();
    std::vector<int> visited(passes.size(), 0);  // rows 1..visited[s] are done by pass s
    const int steps = g.ny + (passes.empty() ? 0 : lag.back());
    for (int r = 1; r <= steps; ++r) {
        gridio::check_stop_request();
        for (std::size_t s = 0; s < passes.size(); ++s) {
            const int j = r - lag[s];
            if (j < 1 || j > g.ny) continue;
            visit_whole_row(*passes[s], j);
            visited[s] = j;
        }
        if (held_back(passes) > limit) {
            for (std::size_t s = 0; s < passes.size(); ++s)
                finish(g, *passes[s], visited[s] + 1, limit);
            return;
        }
    }
    for (Pass* pass : passes)
        if (CorrectionReports* r = pass->reports()) print_all(*r);
}

}  // namespace slopefix
