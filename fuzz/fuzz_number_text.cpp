// Reading texts as numbers: any text either reads or fails with NumberError; a text that reads as
// an exact decimal shows again as a text that reads back to the same value.
#include "numbers/number_error.h"
#include "numbers/number_text.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* separator : {".", ","}) {
        try {
            (void)numbers::readFieldReal(text, separator);
        } catch (const numbers::NumberError&) {
        }
        try {
            const numbers::Decimal d = numbers::readFieldDecimal(text, separator);
            const std::string shown = numbers::fieldText(d, separator);
            if (numbers::readFieldDecimal(shown, separator) != d)
                std::abort();
        } catch (const numbers::NumberError&) {
        }
    }
    try {
        const numbers::Real r = numbers::readFileReal(text);
        (void)numbers::fileText(r);
    } catch (const numbers::NumberError&) {
    }
    return 0;
}
