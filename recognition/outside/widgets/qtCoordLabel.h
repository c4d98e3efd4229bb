#ifndef RECOGNITION_OUTSIDE_QTCOORDLABEL_H
#define RECOGNITION_OUTSIDE_QTCOORDLABEL_H

// A label showing the pixel under the mouse: its position, colour and value.

#include <QLabel>

class QtCoordLabel : public QLabel {
  Q_OBJECT
public:
  QtCoordLabel(const QString &text, QWidget *parent = nullptr, const char *name = nullptr);

public slots:
  void setCoordValue(int x, int y, QRgb colour);
  void setCoordValue(int x, int y, QRgb colour, float value);

private:
  QString m_prefix;
};

#endif
