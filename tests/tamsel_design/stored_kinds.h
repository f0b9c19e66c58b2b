#pragma once

#include "tamsel_preference_store.h"

#include <QTest>
#include <QVariant>

// What a new store reads of the value under "key": a boolean, text, both or neither, as
// `expectedBool` and `expectedText` say (an invalid QVariant: nothing of that kind).
inline void compareStoredKinds(const QVariant &expectedBool, const QVariant &expectedText) {
    TamselPreferenceStore store;
    const auto flag = store.readBool(QStringLiteral("key"));
    QCOMPARE(flag.has_value(), expectedBool.isValid());
    if (flag)
        QCOMPARE(*flag, expectedBool.toBool());
    const auto text = store.readText(QStringLiteral("key"));
    QCOMPARE(text.has_value(), expectedText.isValid());
    if (text)
        QCOMPARE(*text, expectedText.toString());
}
