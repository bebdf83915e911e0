#pragma once
// Lists of object codes as the operator types them: "1,5,10-12".
#include <QString>
#include <cstdint>
#include <vector>

// No list grows beyond this many codes: a typo such as 1-999999999 is refused, not expanded.
constexpr int kMaxListedObjects = 65536;

// Digits build a number, "," ends an item, "-" after a number starts a range, every other
// character is ignored. A range whose end is below its start gives nothing. A number beyond
// the 32-bit range, or a range that would take the list past kMaxListedObjects, is left out
// and described in *error (the rest of the list is kept).
std::vector<int32_t> ParseObjectList(const QString& text, QString* error = nullptr);
