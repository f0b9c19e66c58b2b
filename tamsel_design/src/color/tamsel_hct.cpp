/*
 * Both factories end in the constructor, which measures the finished ARGB colour. A request beyond
 * sRGB therefore reports the chroma reached, not the one asked for.
 */
#include "tamsel_hct.h"

#include "tamsel_cam16.h"
#include "tamsel_color_space.h"
#include "tamsel_hct_solver.h"

TamselHct::TamselHct(std::uint32_t argb) : m_argb(argb) {
    const TamselCam16 cam = TamselCam16::fromArgb(argb);
    m_hue = cam.hue();
    m_chroma = cam.chroma();
    m_tone = TamselColorSpace::lstarFromArgb(argb);
}

TamselHct TamselHct::from(double hue, double chroma, double tone) {
    return TamselHct(TamselHctSolver::solveToArgb(hue, chroma, tone));
}

TamselHct TamselHct::fromArgb(std::uint32_t argb) {
    return TamselHct(argb);
}
