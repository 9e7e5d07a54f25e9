#pragma once
// Chinese numerals for round numbers: 0..20, anything else empty.

#include <string>

std::string NumberToChinese(int number);
