#include "tamsel_tonal_palette.h"

#include "tamsel_hct_solver.h"

std::uint32_t TamselTonalPalette::tone(double tone) const {
    return TamselHctSolver::solveToArgb(m_hue, m_chroma, tone);
}
