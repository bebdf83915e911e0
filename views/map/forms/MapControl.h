#pragma once
// The map control: a widget over TMapView. It draws the map, then lets its owner draw a layer
// over it (SelfDraw), and reports mouse actions with the control's codes (1 left pressed,
// 4 left released, 8 right pressed, 16 moved).
#include <QWidget>

#include "views/map/MapView.h"

class TMapControl : public QWidget {
  Q_OBJECT
 public:
  explicit TMapControl(TMapView& view, QWidget* parent = nullptr);

  // The control's properties and operations.
  bool SetMapName(const QString& path) { return view_.SetMapName(path); }
  QString MapName() const { return view_.MapName(); }
  double CurScale() const { return view_.CurScale(); }
  void SetCurScale(double s) { view_.SetCurScale(s); }
  void CenterOn(double lat, double lon) { view_.CenterOn(lat, lon); }
  TGeoPoint CurrentCenter() const { return view_.CurrentCenter(); }
  bool GeoToScreen(double lat, double lon, QPointF& out) const { return view_.GeoToScreen(lat, lon, out); }
  TGeoText ScreenToGeo(int x, int y) const { return view_.ScreenToGeo(x, y); }
  static int Distance(const double points[4]) { return TMapView::Distance(points); }
  void Redraw() { update(); }
  TMapView& View() { return view_; }

 signals:
  void MouseAction(int code, int x, int y);
  void SelfDraw(QPainter& painter);
  void RenderFailed(const QString& text);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  TMapView& view_;
  QString lastRenderError_;
};
