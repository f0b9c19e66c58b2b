#pragma once

#include <QString>

// Percent-encoding of one URI component, as JavaScript's encodeURIComponent does it: the text's
// UTF-8 bytes, with letters, digits and - _ . ! ~ * ' ( ) kept and every other byte written as
// % and two upper-case hexadecimal digits.
namespace UriComponent {

[[nodiscard]] QString encode(const QString &component);

} // namespace UriComponent
