/*
 * Reads a CR LF text file into rows of comma-separated cells and turns the middle block of a
 * report into numbers, so that tests can compare sizes and values. A file that cannot be opened
 * gives no rows, which a caller sees as a wrong size.
 */
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace simtest {

// The lines of a run file (CR LF line ends), split at commas; quotes are kept.
inline std::vector<std::vector<std::string>> readCsv(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        // A last line without CR LF runs to the end of the text; start then passes the size and
        // the loop ends.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        std::vector<std::string> cells;
        std::size_t from = 0;
        // An empty line becomes a row without cells, not a row with one empty cell; reportData
        // stops at such a row.
        if (!line.empty()) {
            for (;;) {
                std::size_t comma = line.find(',', from);
                // Without a further comma the count is huge and substr cuts it to the rest of the
                // line. "a,,b" gives "a", "" and "b".
                cells.push_back(line.substr(from, comma - from));
                if (comma == std::string::npos)
                    break;
                from = comma + 1;
            }
        }
        rows.push_back(cells);
        start = end + 2;
    }
    return rows;
}

// Text that does not begin with a number gives 0, and so does a quoted cell such as "1500" with
// its quotes kept.
inline double number(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

// The data rows of save.csv: between the header row and the empty row.
inline std::vector<std::vector<double>> reportData(const std::string& path) {
    std::vector<std::vector<double>> data;
    auto rows = readCsv(path);
    for (std::size_t i = 1; i < rows.size() && !rows[i].empty(); ++i) {
        std::vector<double> values;
        for (const std::string& cell : rows[i])
            values.push_back(number(cell));
        data.push_back(values);
    }
    return data;
}

} // namespace simtest
