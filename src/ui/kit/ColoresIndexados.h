#pragma once

#include <QColor>
#include <QString>

#include <array>

namespace travia {

// The kit's indexed colour sets and clocks. Any whole number is a valid
// index: negative ones wrap the same way as positive ones, so a caller
// counting down never falls off the set.
// Thread: any (the colours are plain values).
namespace Paleta {

// deckA, deckB, deckC, deckD, by index modulo 4.
QColor deck(int i);
// Nine cue colours by index modulo 9: a light blue, then cyan, grey, green,
// orange, pink, purple, red and yellow.
QColor cue(int i);

}  // namespace Paleta

// The deck colour's red, green and blue, 0…1.
std::array<double, 3> rgbDeck(int i);

// "m:ss" of whole seconds, the minutes not wrapped at an hour; negative and
// non-finite inputs read as 0.
QString reloj(double segundos);
// "m:ss.d" with tenths, truncated; negative and non-finite inputs read as 0.
QString relojFino(double segundos);

}  // namespace travia
