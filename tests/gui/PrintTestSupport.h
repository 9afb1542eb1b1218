// Reading back what the printing path drew: pages of a PDF file and the lines and texts of an
// SVG drawing in millimetres on the paper.
#pragma once

#include <QFile>
#include <QPointF>
#include <QRegularExpression>
#include <QStringList>
#include <QTransform>
#include <QXmlStreamReader>
#include <vector>

namespace vesk::gui::test {

inline int PdfPageCount(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  static const QRegularExpression page("/Type\\s*/Page[^s]");
  int n = 0;
  for (auto it = page.globalMatch(QString::fromLatin1(f.readAll())); it.hasNext(); it.next()) ++n;
  return n;
}

struct TSvgText {
  QPointF At;  // mm
  QString Text;
};

// The polylines, paths and texts of an SVG drawing, in millimetres from the paper's top-left
// corner (the drawing's width attribute in mm over its view box).
struct TSvgDrawing {
  double WidthMM = 0, HeightMM = 0;
  std::vector<std::vector<QPointF>> Lines;
  std::vector<TSvgText> Texts;

  // Vertical lines (x equal at both ends) of at least `minLengthMM`, as x and length.
  std::vector<std::pair<double, double>> VerticalLines(double minLengthMM = 0) const {
    std::vector<std::pair<double, double>> out;
    for (const auto& line : Lines)
      if (line.size() == 2 && std::abs(line[0].x() - line[1].x()) < 1e-6) {
        double length = std::abs(line[0].y() - line[1].y());
        if (length >= minLengthMM) out.push_back({line[0].x(), length});
      }
    return out;
  }
  std::vector<std::pair<double, double>> HorizontalLines(double minLengthMM = 0) const {
    std::vector<std::pair<double, double>> out;  // y and length
    for (const auto& line : Lines)
      if (line.size() == 2 && std::abs(line[0].y() - line[1].y()) < 1e-6) {
        double length = std::abs(line[0].x() - line[1].x());
        if (length >= minLengthMM) out.push_back({line[0].y(), length});
      }
    return out;
  }
};

inline std::vector<QPointF> SvgPoints(const QString& text) {
  std::vector<QPointF> points;
  static const QRegularExpression number("-?[0-9]*\\.?[0-9]+(?:e-?[0-9]+)?");
  std::vector<double> values;
  auto it = number.globalMatch(text);
  while (it.hasNext()) values.push_back(it.next().captured(0).toDouble());
  for (size_t i = 0; i + 1 < values.size(); i += 2) points.emplace_back(values[i], values[i + 1]);
  return points;
}

inline TSvgDrawing ReadSvgDrawing(const QString& file) {
  TSvgDrawing d;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return d;
  QXmlStreamReader xml(&f);
  std::vector<QTransform> stack{QTransform()};
  double scale = 1;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      auto a = xml.attributes();
      QTransform t = stack.back();
      if (a.hasAttribute("transform")) {
        std::vector<QPointF> m = SvgPoints(a.value("transform").toString());
        if (m.size() == 3)
          t = QTransform(m[0].x(), m[0].y(), m[1].x(), m[1].y(), m[2].x(), m[2].y()) * t;
      }
      stack.push_back(t);
      QStringView name = xml.name();
      if (name == u"svg") {
        d.WidthMM = a.value("width").toString().remove("mm").toDouble();
        d.HeightMM = a.value("height").toString().remove("mm").toDouble();
        QStringList box = a.value("viewBox").toString().split(' ');
        if (box.size() == 4 && box[2].toDouble() > 0) scale = d.WidthMM / box[2].toDouble();
      } else if (name == u"polyline" || name == u"polygon") {
        std::vector<QPointF> pts = SvgPoints(a.value("points").toString());
        for (QPointF& p : pts) p = t.map(p) * scale;
        d.Lines.push_back(pts);
      } else if (name == u"text") {
        QPointF at(a.value("x").toDouble(), a.value("y").toDouble());
        d.Texts.push_back({t.map(at) * scale, xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed()});
        stack.pop_back();
      }
    } else if (xml.isEndElement()) {
      stack.pop_back();
    }
  }
  return d;
}

}  // namespace vesk::gui::test
