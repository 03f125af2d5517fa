#pragma once
// The curves of an SVG picture as QSvgGenerator writes them: every polyline of more than a few
// points, with the stroke of the group that draws it (colour, opacity, width, dash pattern), and
// every text. Short polylines (ticks, grid lines, legend icons) are left out.

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace plottest {

struct SvgCurve {
    std::string stroke;     // "#1f77b4"
    double opacity = 1;
    double width = 1;
    std::string dashes;     // "" for a solid line
    std::vector<std::pair<double, double>> points;
};

struct SvgPicture {
    std::vector<SvgCurve> curves;
    std::vector<std::string> texts;
};

// The value of name="..." in an element's attributes, the name at the start or after white
// space. Plain scanning: a regex over a long points list runs libstdc++'s recursive matcher out
// of stack.
inline std::string svgAttribute(const std::string& attributes, const std::string& name) {
    const std::string key = name + "=\"";
    for (std::size_t at = attributes.find(key); at != std::string::npos;
         at = attributes.find(key, at + 1)) {
        if (at > 0 && !std::isspace(static_cast<unsigned char>(attributes[at - 1])))
            continue;
        const std::size_t begin = at + key.size();
        const std::size_t end = attributes.find('"', begin);
        if (end == std::string::npos)
            return {};
        return attributes.substr(begin, end - begin);
    }
    return {};
}

// The text between `open` and `close` from `from` on; npos in `from` when there is none.
inline std::string svgBetween(const std::string& svg, std::size_t& from, const std::string& open,
                              const std::string& close) {
    const std::size_t a = svg.find(open, from);
    if (a == std::string::npos) {
        from = std::string::npos;
        return {};
    }
    const std::size_t b = svg.find(close, a + open.size());
    if (b == std::string::npos) {
        from = std::string::npos;
        return {};
    }
    from = b + close.size();
    return svg.substr(a + open.size(), b - a - open.size());
}

inline SvgPicture parseSvg(const std::string& svg, std::size_t minimumPoints = 12) {
    SvgPicture picture;
    for (std::size_t at = 0; at != std::string::npos;) {
        const std::string attributes = svgBetween(svg, at, "<g ", ">");
        if (at == std::string::npos)
            break;
        const std::string body = svgBetween(svg, at, "", "</g>");
        for (std::size_t p = 0; p != std::string::npos;) {
            const std::string element = svgBetween(body, p, "<polyline", "/>");
            if (p == std::string::npos)
                break;
            const std::string points = svgAttribute(element, "points");
            SvgCurve curve;
            std::istringstream in(points);
            double x = 0, y = 0;
            char comma = 0;
            while (in >> x >> comma >> y)
                curve.points.emplace_back(x, y);
            if (curve.points.size() < minimumPoints)
                continue;
            curve.stroke = svgAttribute(attributes, "stroke");
            const std::string opacity = svgAttribute(attributes, "stroke-opacity");
            curve.opacity = opacity.empty() ? 1 : std::stod(opacity);
            const std::string width = svgAttribute(attributes, "stroke-width");
            curve.width = width.empty() ? 1 : std::stod(width);
            curve.dashes = svgAttribute(attributes, "stroke-dasharray");
            picture.curves.push_back(std::move(curve));
        }
        for (std::size_t t = 0; t != std::string::npos;) {
            std::string element = svgBetween(body, t, "<text", "</text>");
            if (t == std::string::npos)
                break;
            picture.texts.push_back(element.substr(element.find('>') + 1));
        }
    }
    return picture;
}

} // namespace plottest
