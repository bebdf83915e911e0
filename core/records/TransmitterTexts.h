#pragma once
// The event texts of the maker's transmitters, codes 0..254 (255 has none): the standard
// message catalogue of a new database and the list of the test transmitter.
#include <QString>

constexpr int kTransmitterTextCount = 255;
// Empty outside 0..254.
QString TransmitterText(int code);
