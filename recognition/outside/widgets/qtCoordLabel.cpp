/*
 * Shows a fixed prefix followed by a pixel's position and colour, with its grey value added by the
 * four-argument overload.
 */
#include "recognition/outside/widgets/qtCoordLabel.h"

QtCoordLabel::QtCoordLabel(const QString &text, QWidget *parent, const char *name)
    : QLabel(text, parent), m_prefix(text) {
  if (name)
    setObjectName(name);
}

void QtCoordLabel::setCoordValue(int x, int y, QRgb colour) {
  setText(QString("%1 (%2, %3)  RGB (%4, %5, %6)")
              .arg(m_prefix)
              .arg(x)
              .arg(y)
              .arg(qRed(colour))
              .arg(qGreen(colour))
              .arg(qBlue(colour)));
}

void QtCoordLabel::setCoordValue(int x, int y, QRgb colour, float value) {
  setCoordValue(x, y, colour);
  // Up to six significant digits.
  setText(text() + QString("  value %1").arg(static_cast<double>(value), 0, 'g', 6));
}
