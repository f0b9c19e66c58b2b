#include "tamsel_theme.h"

TamselTheme::TamselTheme(TamselThemeMode::Value mode, QObject *parent)
    : QObject(parent), m_dark(mode == TamselThemeMode::dark) {}
