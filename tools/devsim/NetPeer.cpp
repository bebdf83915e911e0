#include "tools/devsim/NetPeer.h"

#include <signal.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <utility>
#include <vector>

#include "core/records/CommaText.h"
#include "platform/codepage/CodePage.h"

namespace devsim {

namespace {

volatile sig_atomic_t stop = 0;
void onStop(int) {
  stop = 1;
  QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

int usage() {
  QTextStream(stderr) << "usage: devsim netpeer --port P [--host H] [--line TEXT]... [--event OBJ:CODE]...\n"
                         "                      [--password PW] [--repeat N] [--wait MS]\n"
                         "       devsim netlisten --port P [--silent]\n";
  return 2;
}

bool echoed(const QString& line) {
  const qsizetype n = SplitCommaText(line).size();
  return n == 5 || n == 8;
}

int runPeer(const QStringList& args) {
  QString host = QStringLiteral("127.0.0.1"), password;
  int port = 0, repeat = 1, waitMs = 5000;
  // In the order given: a raw line, or an event (OBJ:CODE) made into a 5-field line.
  std::vector<std::pair<bool, QString>> lines;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (i + 1 >= args.size()) return usage();
    const QString v = args[++i];
    if (a == QLatin1String("--port")) port = v.toInt();
    else if (a == QLatin1String("--host")) host = v;
    else if (a == QLatin1String("--line")) lines.push_back({false, v});
    else if (a == QLatin1String("--event")) lines.push_back({true, v});
    else if (a == QLatin1String("--password")) password = v;
    else if (a == QLatin1String("--repeat")) repeat = v.toInt();
    else if (a == QLatin1String("--wait")) waitMs = v.toInt();
    else return usage();
  }
  if (port <= 0 || port > 65535) return usage();
  QStringList all;
  const QDateTime now = QDateTime::currentDateTime();
  for (int r = 0; r < repeat; ++r)
    for (const auto& [event, l] : lines) {
      if (!event) {
        all << l;
        continue;
      }
      const QStringList oc = l.split(u':');
      all << QStringLiteral("%1,%2,%3,%4")
                 .arg(oc.value(0), oc.value(1),
                      now.toString(QStringLiteral("dd.MM.yyyy H:mm:ss")), password);
    }
  QStringList waiting;
  for (const QString& l : all)
    if (echoed(l)) waiting << l;

  QTextStream out(stdout);
  QTcpSocket s;
  s.connectToHost(host, quint16(port));
  if (!s.waitForConnected(5000)) {
    QTextStream(stderr) << "cannot connect: " << s.errorString() << Qt::endl;
    return 1;
  }
  QByteArray bytes;
  for (const QString& l : all) bytes += ToWin1251(l) + "\r\n";
  s.write(bytes);
  QObject::connect(&s, &QTcpSocket::readyRead, [&] {
    while (s.canReadLine()) {
      QByteArray raw = s.readLine();
      while (raw.endsWith('\n') || raw.endsWith('\r')) raw.chop(1);
      const QString echo = FromWin1251(raw);
      out << "echo " << echo << Qt::endl;
      waiting.removeOne(echo);
      if (waiting.isEmpty()) QCoreApplication::quit();
    }
  });
  QObject::connect(&s, &QTcpSocket::disconnected, QCoreApplication::instance(), &QCoreApplication::quit);
  QTimer::singleShot(waitMs, QCoreApplication::instance(), &QCoreApplication::quit);
  if (!waiting.isEmpty()) QCoreApplication::exec();
  s.flush();
  s.disconnectFromHost();
  if (s.state() != QAbstractSocket::UnconnectedState) s.waitForDisconnected(1000);
  out << "unechoed " << waiting.size() << Qt::endl;
  return waiting.isEmpty() ? 0 : 1;
}

int runListener(const QStringList& args) {
  int port = 0;
  bool silent = false;
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--silent")) silent = true;
    else if (args[i] == QLatin1String("--port") && i + 1 < args.size()) port = args[++i].toInt();
    else return usage();
  }
  if (port <= 0 || port > 65535) return usage();
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, quint16(port))) {
    QTextStream(stderr) << "cannot listen: " << server.errorString() << Qt::endl;
    return 1;
  }
  QTextStream out(stdout);
  out << "listening " << server.serverPort() << Qt::endl;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* c = server.nextPendingConnection()) {
      QObject::connect(c, &QTcpSocket::readyRead, c, [c, silent, &out] {
        while (c->canReadLine()) {
          const QByteArray raw = c->readLine();
          QByteArray text = raw;
          while (text.endsWith('\n') || text.endsWith('\r')) text.chop(1);
          out << "line " << FromWin1251(text) << Qt::endl;
          if (!silent) c->write(raw);
        }
      });
      QObject::connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
    }
  });
  QCoreApplication::exec();
  return 0;
}

}  // namespace

bool IsNetMode(const QString& device) {
  return device == QLatin1String("netpeer") || device == QLatin1String("netlisten");
}

int RunNetMode(const QStringList& args) {
  struct sigaction sa {};
  sa.sa_handler = onStop;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return args.value(0) == QLatin1String("netpeer") ? runPeer(args.mid(1)) : runListener(args.mid(1));
}

}  // namespace devsim
