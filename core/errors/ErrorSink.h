#pragma once
// The one place logic reports a failure the operator must see. Reports are queued and shown by
// the window layer on a later turn of the event loop, never from inside the reporting code, so
// a burst of failures neither stacks boxes nor re-enters the caller from a nested event loop.
// The same text is held once while it waits or is on screen. Main thread only.
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <set>

class IErrorSink {
 public:
  virtual ~IErrorSink() = default;
  // source: what failed (a caption such as "Проверка номера ретранслятора"); text: why.
  virtual void ReportError(const QString& source, const QString& text) = 0;
};

class TErrorSink : public IErrorSink {
 public:
  // Every report goes to the internal log. A text that is neither waiting nor on screen is
  // queued and OnQueued is called (the window layer schedules its showing from there).
  void ReportError(const QString& source, const QString& text) override;

  // The text shown for a report.
  static QString Text(const QString& source, const QString& text);

  bool HasPending() const { return !queue_.empty(); }
  // The oldest waiting text; it counts as on screen until Dismiss(text).
  std::optional<QString> TakeNext();
  // The operator closed the text: the same failure is shown again when it recurs.
  void Dismiss(const QString& text);
  // Texts waiting or on screen.
  bool IsOpen(const QString& text) const { return open_.count(text) != 0; }
  int Reports() const { return reports_; }

  std::function<void()> OnQueued;

 private:
  std::deque<QString> queue_;
  std::set<QString> open_;  // waiting or on screen
  int reports_ = 0;
};
