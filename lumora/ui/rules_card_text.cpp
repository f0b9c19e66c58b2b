#include "rules_card_text.h"

QString RulesCardText::batteryFloorLabel(int percent) {
    return percent == 0 ? QStringLiteral("Never") : QStringLiteral("%1 %").arg(percent);
}

QString RulesCardText::programEntry(const QString &name, bool keepDisplayOn) {
    return keepDisplayOn ? name + QStringLiteral(" (screen on too)") : name;
}
