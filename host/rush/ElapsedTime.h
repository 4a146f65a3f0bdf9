#pragma once

#include <QString>

#include <cstdint>

// The elapsed-time text of a reaction: whole seconds, an apostrophe, four decimal digits and a
// double-quote character, rounded to the nearest ten-thousandth with the carry into the seconds.
// 3.14159 s gives 3'1416", 2.99996 s gives 3'0000".
QString elapsedTimeText(std::int64_t counts, std::int64_t frequency);
