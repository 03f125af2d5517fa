#pragma once

#include <string>

namespace device {

// The line settings of a settings text such as "115200,N,8,1": baud rate, parity, data bits and
// stop bits, as a value the serial backend applies when it opens the port.
struct LineSettings {
    enum class Parity { None, Even, Odd, Mark, Space };
    enum class StopBits { One, OneAndHalf, Two };

    int baud = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    StopBits stopBits = StopBits::One;

    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// Reads "BAUD,PARITY,DATA,STOP": BAUD a positive whole number, PARITY one of N E O M S (either
// case), DATA 5 to 8, STOP 1, 1.5 or 2; blanks around the items are allowed. Throws PortError
// quoting the text and saying which item is wrong.
LineSettings parseLineSettings(const std::string& text);

} // namespace device
